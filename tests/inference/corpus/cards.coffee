# A stack of cards that can be swiped away.
background = new BackgroundLayer
  backgroundColor: "#1d1d1f"

class Card extends Layer
  constructor: (options = {}) ->
    options.width ?= 300
    options.height ?= 400
    options.borderRadius ?= 12
    super options
    @title = new Layer
      parent: this
      width: @width
      height: 60
      backgroundColor: "rgba(0,0,0,0.2)"
    @draggable.enabled = true

  flip: (animated = true) ->
    @animate
      properties: {rotationY: @rotationY + 180}
      time: if animated then 0.4 else 0

  @make: (index) -> new Card(x: index * 10, y: index * 10)

cards = (Card.make(i) for i in [0...5])
first = cards[0]
first.flip()

for card, index in cards
  card.onClick -> @flip()
  card.on Events.DragEnd, (event, layer) ->
    if Math.abs(layer.x - Screen.width / 2) > 100
      layer.animate
        properties:
          x: if layer.x > 0 then Screen.width * 2 else -Screen.width
          opacity: 0
        curve: "spring(200, 20, 0)"
    else
      layer.animate properties: {x: 10 * index}
