// The UI string table: Persian texts by key from the resource "Strings/strings.fa", with named
// placeholders ({n}, {tutor}), plus numbers in Persian digits and the names of language levels.
// Read on first use. UI thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tutor {

class Strings {
  public:
    // A placeholder's value: none, an integer (written in Persian digits) or text (written as it is).
    class Arg {
      public:
        Arg() = default;
        Arg(std::nullopt_t) {}
        Arg(int v) : number(v) {}
        Arg(std::int64_t v) : number(v) {}
        Arg(std::string v) : text(std::move(v)) {}
        Arg(const char* v) : text(v ? std::optional<std::string>(v) : std::nullopt) {}

        std::string Text() const;

      private:
        std::optional<std::int64_t> number;
        std::optional<std::string> text;
    };

    // Display name of the active tutor character, put in for "{tutor}".
    static inline std::string Tutor = "Vela";

    // The text for key with every "{name}" replaced by its value and then "{tutor}" by Tutor; the key
    // itself (no substitution) when the table has no such key.
    static std::string T(std::string_view key,
                         std::initializer_list<std::pair<std::string_view, Arg>> args = {});
    // Decimal text of n in Persian digits.
    static std::string Fa(std::int64_t n);
    // Decimal text of n grouped by threes with U+066C, in Persian digits (۱٬۲۵۰٬۰۰۰).
    static std::string Money(std::int64_t n);
    // The Persian name of a CEFR level ("B1" → "متوسط"); "" for anything else.
    static std::string LevelName(std::string_view cefr);

    // (Re)reads the table from the resource; a missing resource leaves it empty, so every look-up
    // returns its key.
    static void Load();
    // (Re)builds the table from the text of a string-table file: every "key": "value" pair, in file
    // order (a later duplicate wins), values unescaped. Nothing else in the text matters.
    static void LoadText(std::string_view text);

  private:
    static inline std::optional<std::map<std::string, std::string, std::less<>>> map;
};

}  // namespace tutor
