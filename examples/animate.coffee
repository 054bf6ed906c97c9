# Animate: tap the square to spin and grow it, tap again to bring it back.
Screen.backgroundColor = "#1D1D1F"

square = new Layer
	width: 160
	height: 160
	backgroundColor: "#28AFFA"
	borderRadius: 24
square.center()

expanded = false
square.on Events.Click, ->
	expanded = not expanded
	square.animate
		properties:
			scale: if expanded then 1.5 else 1
			rotation: if expanded then 180 else 0
		curve: "spring(250, 20, 0)"
