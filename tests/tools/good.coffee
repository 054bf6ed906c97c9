square = (x) -> x * x
print square 3
