/*
 * Keeps the current theme in static state shared by the whole program. Load parses a token file
 * into t and rebuilds the colour map from it; Tokens, C and Type go through EnsureLoaded, so the
 * first of them after the start or after Unload loads the stored choice. UseSettings has to come
 * before Set, which throws without a store.
 */
#include "ui/Theme.h"

#include "engine/core/Errors.h"
#include "engine/io/Resources.h"
#include "engine/io/SettingsStore.h"

namespace tutor {

void Theme::UseSettings(engine::SettingsStore* store) {
    settings = store;
}

void Theme::Load(std::string_view themeName) {
    std::optional<std::string> text =
        engine::Resources::TryLoadText("Tokens/tokens." + std::string(themeName));
    if (!text) text = engine::Resources::TryLoadText("Tokens/tokens.dark");
    if (!text) throw engine::InvalidOperation("design tokens are missing from Resources/Tokens");

    t = engine::FromJson<TokenFile>(*text);
    name = t->theme;
    colors.clear();
    std::apply(
        [](const auto&... field) {
            // A colour that does not parse shows as magenta, like a token that does not exist.
            ((colors[field.name] =
                  engine::Color::ParseHtml(t->color.*(field.member)).value_or(engine::Color::Magenta())),
             ...);
        },
        TokenColors::JsonFields());
}

void Theme::Set(std::string_view themeName) {
    if (settings == nullptr) throw engine::InvalidOperation("theme: no settings store to keep the choice in");
    // The choice is saved before it is loaded, so a name without a token file is kept too: it
    // shows the dark colours, and Name() then gives the dark file's own name.
    settings->SetText(SettingKey, themeName);
    settings->Save();
    Load(themeName);
}

void Theme::Unload() {
    // References from Tokens() and Type() point into t and must not be kept across this call.
    t.reset();
    colors.clear();
    name.clear();
}

void Theme::EnsureLoaded() {
    if (!t) Load(settings != nullptr ? settings->GetText(SettingKey, "dark") : "dark");
}

const TokenFile& Theme::Tokens() {
    EnsureLoaded();
    return *t;
}

engine::Color Theme::C(std::string_view token) {
    EnsureLoaded();
    const auto it = colors.find(token);
    return it != colors.end() ? it->second : engine::Color::Magenta();
}

const TokenType& Theme::Type(TextStyle style) {
    const TokenTypes& types = Tokens().type;
    switch (style) {
        case TextStyle::Title:
            return types.title;
        case TextStyle::Heading:
            return types.heading;
        case TextStyle::Caption:
            return types.caption;
        case TextStyle::Button:
            return types.button;
        default:
            return types.body;
    }
}

}  // namespace tutor
