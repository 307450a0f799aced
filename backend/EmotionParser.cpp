/*
 * Maps a text tag to an Emotion by comparing it with a fixed table of names.
 */
#include "backend/EmotionParser.h"

#include <cctype>

namespace tutor {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so the bytes are cast to
        // unsigned char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

Emotion EmotionParser::Parse(std::string_view text) {
    static constexpr struct {
        std::string_view name;
        Emotion emotion;
    } kNames[] = {{"Neutral", Emotion::Neutral},         {"Happy", Emotion::Happy},
                  {"Encouraging", Emotion::Encouraging}, {"Thinking", Emotion::Thinking},
                  {"Surprised", Emotion::Surprised},     {"Concerned", Emotion::Concerned}};
    for (const auto& n : kNames) {
        // The whole text must match: "HAPPY" gives Happy, but "happy " with a trailing blank
        // differs in length and ends as Neutral.
        if (EqualsIgnoringCase(text, n.name)) return n.emotion;
    }
    return Emotion::Neutral;
}

}  // namespace tutor
