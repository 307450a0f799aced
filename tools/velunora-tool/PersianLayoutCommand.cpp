// velunora-tool persian-layout --width W --size S [--weight N]: breaks the text on stdin into visual
// lines no wider than W at font size S with the UI font (Vazirmatn of that weight, default 400).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/velunora-tool/Command.h"
#include "ui/FontAdvances.h"
#include "ui/Fonts.h"
#include "ui/Persian.h"

namespace {

// Accepts a value only when std::stof consumes all of it and the result is above zero: "12px"
// stops after 2 of 4 characters and is refused, as are "0" and "-3".
float Number(const std::string& option, const std::string& value) {
    try {
        std::size_t used = 0;
        const float v = std::stof(value, &used);
        if (used == value.size() && v > 0) return v;
    } catch (const std::exception&) {
    }
    // Reached both when stof throws and when the value fails the test above, so both kinds of bad
    // input give the same message.
    throw tool::UsageError(option + " needs a positive number, got \"" + value + "\"");
}

int Run(const std::vector<std::string>& args) {
    float width = 0, size = 0;
    int weight = 400;
    // Arguments are read in pairs of option and value, hence the step of two; an odd count leaves
    // the last word without a value.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) throw tool::UsageError(args[i] + " needs a value");
        if (args[i] == "--width") {
            width = Number(args[i], args[i + 1]);
        } else if (args[i] == "--size") {
            size = Number(args[i], args[i + 1]);
        } else if (args[i] == "--weight") {
            // The cast drops any fraction, so 450.7 asks for weight 450.
            weight = static_cast<int>(Number(args[i], args[i + 1]));
        } else {
            throw tool::UsageError("unknown option " + args[i]);
        }
    }
    // Number never returns zero, so a zero here can only mean that the option was not given.
    if (width <= 0 || size <= 0) throw tool::UsageError("--width and --size are required");

    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // Removes just the one newline that echo or an editor adds at the end; earlier line breaks
    // stay part of the text to lay out.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const engine::FontPtr font = tutor::Fonts::Weight(weight);
    // A runtime error rather than a usage error, because the arguments were right and the font is
    // what is lacking.
    if (!font) throw std::runtime_error("no font: run scripts/setup to fetch Vazirmatn");
    std::printf("%s\n", tutor::Persian::Layout(text, tutor::FontAdvances(*font, size), width).c_str());
    return 0;
}

const tool::Registration registration{"persian-layout", "--width W --size S [--weight N]",
                                      "break stdin into visual lines at most W wide with the UI font", Run};

}  // namespace
