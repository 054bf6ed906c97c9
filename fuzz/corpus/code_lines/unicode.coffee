# Text outside the Basic Multilingual Plane shifts UTF-16 columns against code points.
greeting = "héllo 👋 wörld"
emoji = ["😀", "🎉", "🚀"]
label = "#{greeting} #{emoji.join " "}"; other = emoji.length
café = (naïve) -> naïve + "✓"
print café(label), other
