# Sorts the lines of the program alphabetically.
plugin.run = (code) ->
	code.split("\n").sort().join("\n")
