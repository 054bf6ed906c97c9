# An example plug-in. A plug-in sets plugin.run to a function that receives the whole program as
# a string and returns the new program as a string. Copy this file to start your own.
# This one writes every comment line in capitals.
plugin.run = (code) ->
	code.replace /^([ \t]*#)(.*)$/gm, (whole, marker, text) -> marker + text.toUpperCase()
