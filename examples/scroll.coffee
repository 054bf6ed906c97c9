# Scroll: a list of rows in a scroll component that only moves vertically.
Screen.backgroundColor = "#FFFFFF"

scroll = new ScrollComponent
	width: Screen.width
	height: Screen.height
scroll.scrollHorizontal = false

for index in [0...20]
	row = new Layer
		superLayer: scroll.content
		x: 16
		y: 16 + index * 88
		width: Screen.width - 32
		height: 72
		borderRadius: 8
		backgroundColor: if index % 2 is 0 then "#28AFFA" else "#92D9FF"
	row.html = "Row #{index + 1}"

scroll.updateContent()
