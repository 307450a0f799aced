// velunora-tool: the developer's command line, one subcommand per file (see README.md).
//
//   velunora-tool [--data-dir DIR] [--resources DIR] COMMAND [ARGS...]
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/io/DataDir.h"
#include "engine/io/Resources.h"
#include "tools/velunora-tool/Command.h"

namespace {

// One command per entry: its synopsis, then its help indented below, so long synopses stay readable.
void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: velunora-tool [--data-dir DIR] [--resources DIR] COMMAND [ARGS...]\n\ncommands:\n");
    // main answers "help" itself before it consults the registry, so the entry is printed by hand.
    std::fprintf(out, "  help\n      list the commands\n");
    for (const auto& [name, command] : tool::Registry::All()) {
        std::string synopsis = command.usage.empty() ? name : name + " " + command.usage;
        std::fprintf(out, "  %s\n      %s\n", synopsis.c_str(), command.help.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    // Options shared by every subcommand come before its name.
    for (; i < args.size() && args[i].starts_with("--"); i += 2) {
        // Tested before the value check because --help takes no value; i stays on it, so the name
        // test further down prints the help.
        if (args[i] == "--help") break;
        // Options advance in pairs and the value is taken as it stands: "--data-dir --help" sets
        // the folder to "--help".
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "velunora-tool: %s needs a value\n", args[i].c_str());
            return 2;
        }
        if (args[i] == "--data-dir") {
            engine::DataDir::Set(args[i + 1]);
        } else if (args[i] == "--resources") {
            engine::Resources::SetRoot(args[i + 1]);
        } else {
            std::fprintf(stderr, "velunora-tool: unknown option %s (try 'velunora-tool help')\n",
                         args[i].c_str());
            return 2;
        }
    }
    // Running without a command is a usage error, so the help goes to stderr with status 2;
    // requested help goes to stdout with 0.
    if (i >= args.size()) {
        PrintHelp(stderr);
        return 2;
    }
    const std::string name = args[i];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintHelp(stdout);
        return 0;
    }
    const tool::Command* command = tool::Registry::Find(name);
    if (command == nullptr) {
        std::fprintf(stderr, "velunora-tool: unknown command '%s' (try 'velunora-tool help')\n",
                     name.c_str());
        return 2;
    }
    // Handlers are tried in order, so the usage one stands ahead of the general one: bad arguments
    // show the synopsis and exit with 2, other standard exceptions exit with 1.
    try {
        // With "--data-dir d unzip a b", i is 2 and the command receives {a, b}.
        return command->run(std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()));
    } catch (const tool::UsageError& e) {
        std::fprintf(stderr, "velunora-tool %s: %s\nusage: velunora-tool %s %s\n", name.c_str(), e.what(),
                     name.c_str(), command->usage.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velunora-tool %s: %s\n", name.c_str(), e.what());
        return 1;
    }
}
