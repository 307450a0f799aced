// velunora-tool persian-visual: each line of stdin in the visual order a left-to-right renderer draws.
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/velunora-tool/Command.h"
#include "ui/Persian.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (!args.empty()) throw tool::UsageError("takes no arguments; reads stdin");
    for (std::string line; std::getline(std::cin, line);) {
        std::printf("%s\n", tutor::Persian::ToVisual(line).c_str());
    }
    return 0;
}

const tool::Registration registration{
    "persian-visual", "", "shape and reorder each line of stdin for a left-to-right renderer", Run};

}  // namespace
