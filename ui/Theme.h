// The current theme: the token file of "dark" (the default), "light" or "kids", its colours parsed once
// into a name → colour map, and look-ups by token name, text style, radius and size. Widgets take their
// colours when they are built; whoever switches the theme rebuilds the interface. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/Color.h"
#include "ui/TokenFile.h"

namespace engine {
class SettingsStore;
}

namespace tutor {

enum class TextStyle : std::int32_t { Title = 0, Heading = 1, Body = 2, Caption = 3, Button = 4 };

class Theme {
  public:
    // Settings key holding the last theme passed to Set.
    static constexpr std::string_view SettingKey = "theme";

    // The settings store that Set writes and lazy loading reads (the app's own; kept, not owned). Until
    // one is given, lazy loading uses "dark".
    static void UseSettings(engine::SettingsStore* store);

    // Loads "Tokens/tokens." + name, or the dark file when that is missing. Throws InvalidOperation
    // ("design tokens are missing from Resources/Tokens") when the dark file is missing too. Leaves the
    // settings alone.
    static void Load(std::string_view name);
    // Stores name under "theme", saves the store, then Load (name). Throws InvalidOperation without a
    // store.
    static void Set(std::string_view name);
    // Forgets the loaded theme: the next look-up loads the persisted one again.
    static void Unload();

    // The loaded theme's own name (its file's "theme" field); "" before anything is loaded.
    static const std::string& Name() { return name; }
    static bool Kids() { return name == "kids"; }

    // The following load the persisted theme first when nothing is loaded yet.
    static const TokenFile& Tokens();
    static const TokenRadius& Radius() { return Tokens().radius; }
    static const TokenSize& Size() { return Tokens().size; }
    // Colour of a token; opaque magenta for a name that is not one of the 20 tokens.
    static engine::Color C(std::string_view token);
    // Title, Heading, Caption and Button map to their styles; every other value to body.
    static const TokenType& Type(TextStyle style);

  private:
    static void EnsureLoaded();

    static inline std::optional<TokenFile> t;
    static inline std::map<std::string, engine::Color, std::less<>> colors;
    static inline std::string name;
    static inline engine::SettingsStore* settings = nullptr;
};

}  // namespace tutor
