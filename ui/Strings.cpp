/*
 * T looks a text up in a table that is filled on the first call, then puts the arguments in. Load
 * fetches the resource and LoadText replaces the table with the pairs found in it. Numbers are
 * first written as ASCII decimals and get their Persian digits last.
 */
#include "ui/Strings.h"

#include "engine/io/Regex.h"
#include "engine/io/Resources.h"
#include "engine/io/StringUtil.h"
#include "ui/Persian.h"

namespace tutor {

namespace {

constexpr std::string_view kResource = "Strings/strings.fa";
constexpr std::string_view kThousands = "\u066C";

}  // namespace

std::string Strings::Arg::Text() const {
    // An Arg with neither number nor text gives "", which removes its placeholder.
    if (number) return Persian::Digits(std::to_string(*number));
    return text.value_or("");
}

std::string Strings::T(std::string_view key, std::initializer_list<std::pair<std::string_view, Arg>> args) {
    if (!map) Load();
    const auto it = map->find(key);
    if (it == map->end()) return std::string(key);
    std::string text = it->second;
    for (const auto& [name, value] : args) {
        // Replacements run in turn over the whole text, so later names are also replaced inside
        // values already put in.
        text = engine::ReplaceAll(std::move(text), "{" + std::string(name) + "}", value.Text());
    }
    text = engine::ReplaceAll(std::move(text), "{tutor}", Tutor);
    return text;
}

std::string Strings::Fa(std::int64_t n) {
    return Persian::Digits(std::to_string(n));
}

std::string Strings::Money(std::int64_t n) {
    // Prices are never negative, but a sign must not be taken for a digit of the first group.
    const std::string digits =
        std::to_string(n < 0 ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    std::string grouped = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right: 1250000 has 6 digits left at i = 1 and 3 at i = 4, giving
        // 1٬250٬000. The i > 0 test keeps a separator from leading a six-digit number.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += kThousands;
        grouped += digits[i];
    }
    return Persian::Digits(grouped);
}

std::string Strings::LevelName(std::string_view cefr) {
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"A1", "مقدماتی"},         {"A2", "پایه"},    {"B1", "متوسط"},
        {"B2", "بالاتر از متوسط"}, {"C1", "پیشرفته"}, {"C2", "تسلط"}};
    for (const auto& [level, name] : names) {
        if (level == cefr) return std::string(name);
    }
    return "";
}

void Strings::Load() {
    if (std::optional<std::string> text = engine::Resources::TryLoadText(kResource)) {
        LoadText(*text);
    } else {
        // An empty table counts as loaded, so T does not try the resource again on each call.
        map.emplace();
    }
}

void Strings::LoadText(std::string_view text) {
    // The value part takes a backslash together with the character after it, so an escaped quote
    // does not end the value.
    static const engine::Regex pair(R"re("([^"]+)"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    map.emplace();
    for (const engine::RegexMatch& m : pair.Matches(text)) {
        (*map)[m.Group(1).Value] = engine::Regex::Unescape(m.Group(2).Value);
    }
}

}  // namespace tutor
