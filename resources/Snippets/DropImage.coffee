image = new Layer
	width: {{width}}
	height: {{height}}
	image: "images/{{imageName}}"
