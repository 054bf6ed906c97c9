scroll = new ScrollComponent
  width: Screen.width
  height: Screen.height
  scrollHorizontal: false

rows = []
for i in [0..20]
  row = new Layer
    parent: scroll.content
    y: i * 90
    width: Screen.width
    height: 80
    backgroundColor: Utils.randomColor(0.5)
  row.name = "Row #{i}"
  rows.push row

scroll.content.frame = {x: 0, y: 0, width: Screen.width, height: rows.length * 90}

page = new PageComponent
  width: 300, height: 200
  scrollVertical: no

page.addPage new Layer(width: 300, height: 200), "right"
current = page.currentPage
current.backgroundColor = new Color("red").darken(10)

slider = new SliderComponent
  min: 0
  max: 100
  value: 50
slider.on "change:value", ->
  scroll.scrollY = slider.value * 10

###
Block comment: notes about the prototype.
###
label = (text) ->
  layer = new Layer html: text
  layer.style = {"font-size": "24px"}
  return layer

title = label "Title"
title.centerX()
