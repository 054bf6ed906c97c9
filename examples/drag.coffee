# Drag: move the card around; let go and it springs back to the middle.
Screen.backgroundColor = "#1D1D1F"

card = new Layer
	width: 200
	height: 280
	backgroundColor: "#FFFFFF"
	borderRadius: 12
	shadowY: 4
	shadowBlur: 16
	shadowColor: "rgba(0, 0, 0, 0.4)"
card.center()
card.draggable = true

card.on Events.DragStart, ->
	card.animate
		properties: { scale: 1.05 }
		time: 0.15

card.on Events.DragEnd, ->
	card.animate
		properties:
			x: (Screen.width - card.width) / 2
			y: (Screen.height - card.height) / 2
			scale: 1
		curve: "spring(300, 25, 0)"
