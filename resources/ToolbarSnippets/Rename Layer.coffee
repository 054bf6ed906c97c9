# Renames the variable of the first layer made in the code ("name = new Layer") to "layerA", or,
# when that name is taken, to the first free "layerA1", "layerA2", …, everywhere it is used.
plugin.run = (code) ->
	match = code.match /^[ \t]*([A-Za-z_$][\w$]*)[ \t]*=[ \t]*new[ \t]+Layer\b/m
	return code unless match
	old = match[1]
	taken = (name) -> new RegExp("(^|[^\\w$.])#{name}(?![\\w$])").test(code)
	name = "layerA"
	n = 1
	while name isnt old and taken(name)
		name = "layerA#{n}"
		n += 1
	return code if name is old
	code.replace new RegExp("(^|[^\\w$.])#{old}(?![\\w$])", "g"), (whole, before) -> before + name
