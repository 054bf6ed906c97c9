# Page: swipe sideways through five pages.
Screen.backgroundColor = "#1D1D1F"

pages = new PageComponent
	width: Screen.width
	height: Screen.height
pages.scrollVertical = false

colors = ["#28AFFA", "#7ED321", "#F5A623", "#BD10E0", "#D0021B"]
for color, index in colors
	page = new Layer
		width: pages.width
		height: pages.height
		backgroundColor: color
	page.html = "Page #{index + 1}"
	pages.addPage page, "right"
