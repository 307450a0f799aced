// EngineConfig: the engine.json of a model directory, which says which on-device engine serves the
// directory and with what settings. Model directories come from downloaded packs, so every file the
// config names is resolved strictly inside its directory.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tutor::plugin {

class EngineConfig {
  public:
    // Reads dir/engine.json. Throws std::runtime_error naming the directory when the directory or its
    // engine.json is missing, or when the file is not a JSON object with a text field "engine".
    static EngineConfig Load(const std::filesystem::path& dir);

    const std::filesystem::path& Dir() const { return dir; }
    // The engine's name ("pocketsphinx", "flite", "espeak-ng", "energy-vad").
    const std::string& Engine() const { return engine; }
    const nlohmann::json& Json() const { return json; }

    // Throws unless the engine is `expected` (the directory holds another kind of model).
    void RequireEngine(std::string_view expected) const;
    // A text setting; throws when it is absent or not text.
    std::string Text(const char* key) const;
    // A number setting, `fallback` when absent; throws when present but not a number.
    double Number(const char* key, double fallback) const;
    // A path setting resolved inside Dir(); throws when absent, absolute, climbing out, or not existing.
    std::filesystem::path File(const char* key) const;

  private:
    std::filesystem::path dir;
    std::string engine;
    nlohmann::json json;
};

}  // namespace tutor::plugin
