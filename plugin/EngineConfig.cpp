/*
 * Loads a model directory's engine.json and gives checked access to its settings. Load settles the
 * form of the file and the engine's name, while single settings are checked when they are asked
 * for, so a bad one throws at its first use. File builds on Text and adds the path checks.
 */
#include "plugin/EngineConfig.h"

#include <fstream>
#include <stdexcept>

namespace tutor::plugin {

EngineConfig EngineConfig::Load(const std::filesystem::path& dir) {
    // The error code overload does not throw, so a path that cannot be examined ends in the same
    // message as a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw std::runtime_error("model directory " + dir.string() + " does not exist");
    auto file = dir / "engine.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("model directory " + dir.string() + " has no engine.json");
    EngineConfig config;
    config.dir = dir;
    // With exceptions off, a syntax error yields a discarded value, which the next test turns into
    // an error naming the file.
    config.json = nlohmann::json::parse(in, nullptr, false);
    if (config.json.is_discarded() || !config.json.is_object())
        throw std::runtime_error(file.string() + " is not a JSON object");
    auto it = config.json.find("engine");
    if (it == config.json.end() || !it->is_string())
        throw std::runtime_error(file.string() + " does not name its engine");
    config.engine = it->get<std::string>();
    return config;
}

void EngineConfig::RequireEngine(std::string_view expected) const {
    if (engine != expected)
        throw std::runtime_error("model directory " + dir.string() + " is served by '" + engine + "', not '" +
                                 std::string(expected) + "'");
}

std::string EngineConfig::Text(const char* key) const {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::runtime_error((dir / "engine.json").string() + ": missing text setting \"" + key + "\"");
    return it->get<std::string>();
}

double EngineConfig::Number(const char* key, double fallback) const {
    auto it = json.find(key);
    if (it == json.end()) return fallback;
    if (!it->is_number())
        throw std::runtime_error((dir / "engine.json").string() + ": setting \"" + key +
                                 "\" is not a number");
    return it->get<double>();
}

std::filesystem::path EngineConfig::File(const char* key) const {
    std::filesystem::path relative(Text(key));
    // Lexical on purpose: the check is about what the config says, and packs never hold links.
    auto root = dir.lexically_normal();
    auto target = (root / relative).lexically_normal();
    // "data/" normalises to a path with an empty last part; dropping it makes it equal to "data".
    if (!target.has_filename()) target = target.parent_path();
    // For root "packs/fa", the setting "../en/x" becomes "packs/en/x", which is "../en/x" relative
    // to the root and is refused, while "a/../data" becomes "data" and passes.
    auto inside = target.lexically_relative(root);
    if (relative.is_absolute() || inside.empty() || *inside.begin() == "..")
        throw std::runtime_error((dir / "engine.json").string() + ": \"" + key + "\" points outside " +
                                 dir.string());
    std::error_code ec;
    if (!std::filesystem::exists(target, ec))
        throw std::runtime_error("model directory " + dir.string() + " lacks " + relative.string());
    return target;
}

}  // namespace tutor::plugin
