video{{{snippetCounter}}} = new VideoLayer
	width: {{{width}}}
	height: {{{height}}}
	video: "images/{{videoName}}"
