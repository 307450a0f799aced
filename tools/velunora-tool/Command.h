// The subcommand registry of velunora-tool. Each subcommand lives in its own <Name>Command.cpp and
// registers itself with a namespace-scope `tool::Registration`; main() finds it by name.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// Runs a subcommand with its own arguments (the words after its name); returns the process exit code.
using Run = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string name;
    std::string usage;  // the arguments, e.g. "FILE..." (may be empty)
    std::string help;   // one line
    Run run;
};

// Thrown by a subcommand for bad arguments: main prints the message and the command's usage, exit 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Registry {
  public:
    static void Add(Command command);
    // Every subcommand, sorted by name.
    static const std::map<std::string, Command>& All();
    static const Command* Find(const std::string& name);
};

// `static const tool::Registration reg{"name", "ARGS", "what it does", &Run};` in a command's file.
struct Registration {
    Registration(std::string name, std::string usage, std::string help, Run run) {
        Registry::Add({std::move(name), std::move(usage), std::move(help), std::move(run)});
    }
};

}  // namespace tool
