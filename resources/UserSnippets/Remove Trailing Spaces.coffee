# A plug-in gets the whole program as text from `plugin.run` and returns the new text.
# Copy this file, change `run`, and it appears in the toolbar's plug-in menu.
plugin.run = (code) ->
	code.replace /[ \t]+$/gm, ""
