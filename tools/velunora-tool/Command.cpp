#include "tools/velunora-tool/Command.h"

namespace tool {

namespace {
// Function-local so that registrations in other files' static initialisers find it constructed.
std::map<std::string, Command>& Table() {
    static std::map<std::string, Command> table;
    return table;
}
}  // namespace

void Registry::Add(Command command) {
    std::string name = command.name;
    if (!Table().emplace(name, std::move(command)).second)
        throw std::logic_error("velunora-tool: subcommand registered twice: " + name);
}

const std::map<std::string, Command>& Registry::All() {
    return Table();
}

const Command* Registry::Find(const std::string& name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace tool
