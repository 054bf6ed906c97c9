video = new VideoLayer
	width: {{width}}
	height: {{height}}
	video: "images/{{videoName}}"
