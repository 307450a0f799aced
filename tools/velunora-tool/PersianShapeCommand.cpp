// velunora-tool persian-shape: each line of stdin in contextual presentation forms, logical order kept.
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/velunora-tool/Command.h"
#include "ui/Persian.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (!args.empty()) throw tool::UsageError("takes no arguments; reads stdin");
    for (std::string line; std::getline(std::cin, line);)
        std::printf("%s\n", tutor::Persian::Shape(line).c_str());
    return 0;
}

const tool::Registration registration{"persian-shape", "",
                                      "shape each line of stdin (presentation forms, logical order)", Run};

}  // namespace
