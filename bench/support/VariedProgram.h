/*
 * Builds CoffeeScript source text by appending small blocks to one string until it has enough
 * lines. Each pass takes a numbered name, draws a noun and a number, then draws one of ten
 * templates and fills its gaps with further draws. One generator serves the whole call, so each
 * draw shifts those after it: adding, removing or moving one changes the rest of the program for a
 * given seed. Nothing is kept between calls.
 */
#pragma once
// Realistic prototype programs of any length for the benchmarks: blocks of many kinds (layers
// with options, animations, classes, handlers, loops, conditionals, data, string work) with names,
// numbers and texts drawn from a seeded generator, so no two blocks are alike and the compiler
// cannot profit from repetition.

#include <algorithm>
#include <random>
#include <string>

namespace benchsupport {

// `lines` is a minimum: the text stops at the end of a block, up to 8 lines over, since the
// longest template has 9. Zero or less gives an empty string.
inline std::string variedProgram(int lines, unsigned seed = 7)
{
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so n must be positive. The bounds passed below repeat the array lengths by
    // hand (12, 5, 4, 5) and must change with them.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* nouns[] = { "card", "header", "menu", "photo", "avatar", "button", "panel", "list", "row", "badge", "toast", "sheet" };
    const char* colors[] = { "\"#28affa\"", "\"red\"", "\"rgba(0,0,0,0.5)\"", "\"#fff\"", "\"hsl(200, 50%, 50%)\"" };
    const char* curves[] = { "\"ease-in-out\"", "\"spring(250, 25, 0)\"", "\"linear\"", "\"bezier-curve(0.2, 0.8, 0.2, 1)\"" };
    const char* events[] = { "Events.Click", "Events.DragEnd", "Events.MouseOver", "Events.AnimationEnd", "Events.TouchStart" };
    std::string code;
    int block = 0;
    // Rescans the whole text; every template must therefore end in a newline and add at least one,
    // or the loop would miscount or never finish.
    auto count = [&] { return static_cast<int>(std::count(code.begin(), code.end(), '\n')); };
    while (count() < lines) {
        // Names repeat now and then, as in a real prototype that reassigns and reuses them.
        const std::string n = std::to_string(block++ % 150);
        const std::string noun = std::string(nouns[pick(12)]) + n;
        // Drawn even for the templates that don't use it, so it takes its place in the sequence
        // whichever kind follows.
        const std::string number = std::to_string(pick(400));
        switch (pick(10)) {
        case 0:
            code += noun + " = new Layer\n  x: " + number + "\n  y: " + std::to_string(pick(800)) + "\n  width: " + std::to_string(40 + pick(300))
                + "\n  height: " + std::to_string(20 + pick(200)) + "\n  backgroundColor: " + colors[pick(5)] + "\n  borderRadius: "
                + std::to_string(pick(20)) + "\n";
            break;
        case 1:
            code += noun + " = new Layer width: " + number + ", opacity: 0." + std::to_string(pick(9)) + "\n" + noun + ".animate\n  properties:\n    x: "
                + std::to_string(pick(300)) + "\n    rotation: " + std::to_string(pick(360)) + "\n  curve: " + curves[pick(4)] + "\n  time: "
                + std::to_string(1 + pick(3)) + "\n";
            break;
        // The capital in front turns a name such as card12 into a class name such as Ccard12. The
        // divisor starts at 1, so it is never zero.
        case 2:
            code += "class " + std::string(1, static_cast<char>('A' + pick(26))) + noun + " extends Layer\n  constructor: (options = {}) ->\n"
                "    options.width ?= " + number + "\n    super options\n    @count = 0\n  bump: (step = 1) ->\n    @count += step\n"
                "    @opacity = Math.min(1, @count / " + std::to_string(1 + pick(9)) + ")\n";
            break;
        // The #{...} parts are plain characters to C++; they are interpolated when the generated
        // program runs.
        case 3:
            code += noun + " = new Layer\n" + noun + ".on " + events[pick(5)] + ", (event, layer) ->\n  layer.scale = " + std::to_string(1 + pick(2))
                + "\n  print \"" + noun + " #{event.type} at #{layer.x}\"\n";
            break;
        case 4:
            code += "for item, index in [" + number + ", " + std::to_string(pick(99)) + ", " + std::to_string(pick(99)) + "]\n  " + noun
                + " = new Layer\n    y: index * " + std::to_string(10 + pick(90)) + "\n    html: \"#{item}\"\n  " + noun + ".x = item * 2 if item > "
                + std::to_string(pick(50)) + "\n";
            break;
        // Defines a function without calling it; the summing loop is its branch for a < b.
        case 5:
            code += "compute" + n + " = (a, b) ->\n  if a > b\n    a - b\n  else if a is b\n    0\n  else\n    total = 0\n    total += i for i in [a..b]\n"
                "    total\n";
            break;
        case 6:
            code += noun + "Data =\n  title: \"" + noun + " title\"\n  count: " + number + "\n  tags: [\"a" + n + "\", \"b\", \"c\"]\n  nested:\n"
                "    flag: " + (pick(2) ? "yes" : "no") + "\n    ratio: " + std::to_string(pick(100)) + " / 100\n";
            break;
        // The threshold is at most 4, so "lorem" and "ipsum", with 5 letters each, always pass the
        // filter.
        case 7:
            code += "words" + n + " = \"" + noun + " lorem ipsum " + number + "\".split(\" \")\nupper" + n + " = (w.toUpperCase() for w in words" + n
                + " when w.length > " + std::to_string(pick(5)) + ")\n";
            break;
        case 8:
            code += "switch " + noun + "State = \"s" + std::to_string(pick(3)) + "\"\n  when \"s0\" then print \"zero\"\n  when \"s1\", \"s2\"\n"
                "    Utils.delay " + std::to_string(1 + pick(4)) + ", -> print \"" + noun + "\"\n  else\n    print \"other\"\n";
            break;
        // Takes the remaining draw, 9; a new case needs a larger bound in the switch.
        default:
            code += "scroll" + n + " = new ScrollComponent\n  width: Screen.width\n  height: Screen.height - " + number + "\n  scrollHorizontal: false\n"
                "scroll" + n + ".content.backgroundColor = " + colors[pick(5)] + "\n";
            break;
        }
    }
    return code;
}

} // namespace benchsupport
