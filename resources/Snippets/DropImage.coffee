image{{{snippetCounter}}} = new Layer
	width: {{{width}}}
	height: {{{height}}}
	image: "images/{{imageName}}"
