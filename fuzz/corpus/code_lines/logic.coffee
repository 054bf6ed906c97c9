square = (x) -> x * x
cube = (x) -> square(x) * x
numbers = [1, 2, 3, 4]
squares = (square n for n in numbers)
total = numbers.reduce ((sum, n) -> sum + n), 0
text = "#{total} items"
upper = text.toUpperCase()
flags = {enabled: yes, hidden: no, maybe: null}
{enabled: isOn, hidden} = flags
[head, rest...] = numbers

describe = (value) ->
  switch typeof value
    when "number" then "a number"
    when "string", "symbol" then "text"
    else
      try
        JSON.stringify value
      catch error
        "unknown: #{error.message}"

counter = 0
while counter < 3
  counter++
  continue if counter is 1
  break

until counter is 0
  counter -= 1

value = if total > 5 then "big" else "small"
value ?= "none"
matches = /ab+c/i.test?("abbc")
obj = nested: {deep: {deeper: [1, 2, {x: 3}]}}
obj.nested.deep.deeper[2].x
range = [1..10]
slice = numbers[1..2]
exists = obj?.nested?.deep?
doubled = numbers.map (n) => n * 2
Utils.delay 1, -> print "later"
self = this
@property = 5
