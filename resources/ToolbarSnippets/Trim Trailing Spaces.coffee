# Removes the spaces and tabs at the end of every line.
plugin.run = (code) ->
	code.replace /[ \t]+$/gm, ""
