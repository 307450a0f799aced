// FriBidi as the reference peer for Persian shaping: Debian's Persian word list (package myspell-fa) and
// FriBidi's Arabic joining and shaping of one word. Shared by the cross-check test and the benchmark.
#pragma once

#include <fribidi.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tutor::fribidi_peer {

// Where myspell-fa installs the list (Debian moved it between releases).
inline std::optional<std::string> WordListPath() {
    for (const char* path : {"/usr/share/hunspell/fa_IR.dic", "/usr/share/myspell/dicts/fa_IR.dic"}) {
        if (std::ifstream(path).good()) return std::string(path);
    }
    return std::nullopt;
}

// One word per line after the count on the first line; affix flags (after '/') are dropped.
inline std::vector<std::u32string> LoadWords(const std::string& path) {
    std::vector<std::u32string> words;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (std::size_t slash = line.find('/'); slash != std::string::npos) line.resize(slash);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty()) continue;
        std::u32string word(line.size(), U'\0');
        FriBidiStrIndex n = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, line.data(),
                                                       static_cast<FriBidiStrIndex>(line.size()),
                                                       reinterpret_cast<FriBidiChar*>(word.data()));
        word.resize(static_cast<std::size_t>(n));
        words.push_back(std::move(word));
    }
    return words;
}

// The list's words are all in the Basic Multilingual Plane, so this is a plain narrowing.
inline std::u16string ToUtf16(const std::u32string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char32_t c : s)
        out.push_back(static_cast<char16_t>(c));
    return out;
}

// FriBidi's presentation forms in logical order for a right-to-left paragraph. The second half of each
// lam-alef ligature comes back as a filler character, which is removed so that lengths compare.
inline std::u32string Shape(const std::u32string& word) {
    const auto n = static_cast<FriBidiStrIndex>(word.size());
    std::vector<FriBidiCharType> types(word.size());
    std::vector<FriBidiBracketType> brackets(word.size());
    std::vector<FriBidiLevel> levels(word.size());
    std::vector<FriBidiArabicProp> joining(word.size());
    std::u32string out = word;
    auto* str = reinterpret_cast<FriBidiChar*>(out.data());

    fribidi_get_bidi_types(str, n, types.data());
    fribidi_get_bracket_types(str, n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
        throw std::runtime_error("fribidi: embedding levels failed");
    }
    fribidi_get_joining_types(str, n, joining.data());
    fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAGS_ARABIC, levels.data(), n, joining.data(), str);

    std::erase(out, static_cast<char32_t>(FRIBIDI_CHAR_FILL));
    return out;
}

// FriBidi's visual order of one line of a right-to-left paragraph, with mirrored characters in the
// right-to-left runs; no Arabic shaping (callers pass text already shaped).
inline std::u16string Visual(const std::u16string& line) {
    const auto n = static_cast<FriBidiStrIndex>(line.size());
    std::vector<FriBidiChar> str(line.begin(), line.end());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    fribidi_get_bidi_types(str.data(), n, types.data());
    fribidi_get_bracket_types(str.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) {
        throw std::runtime_error("fribidi: embedding levels failed");
    }
    fribidi_shape_mirroring(levels.data(), n, str.data());
    if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), str.data(),
                             nullptr) == 0) {
        throw std::runtime_error("fribidi: reordering failed");
    }
    return std::u16string(str.begin(), str.end());
}

}  // namespace tutor::fribidi_peer
