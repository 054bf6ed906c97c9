# Replaces every tab at the start of a line with two spaces.
plugin.run = (code) ->
	code.replace /^\t+/gm, (tabs) -> Array(tabs.length + 1).join("  ")
