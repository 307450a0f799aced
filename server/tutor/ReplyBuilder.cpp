/*
 * Builds a reply out of dialogue lines. Say and SayVariant fill the placeholders of a phrasing and
 * pass the text to SayText, which tidies it and stores it with its emotion and weight. Nothing is
 * dropped for length until Build, so callers can add sentences freely in the order they should be
 * heard.
 */
#include "server/tutor/ReplyBuilder.h"
#include "engine/io/StringUtil.h"

#include <optional>

namespace velunora::server {
namespace {

// Every sentence starts with a capital and ends with . ! or ?, also when a placeholder opens it or the
// learner's corrected words close it.
std::string Finish(std::string text) {
    text = std::string(engine::Trim(text));
    // front and back below need at least one character.
    if (text.empty()) return {};
    if (text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') text += '.';
    return text;
}

}  // namespace

std::optional<std::string> ReplyBuilder::Fill(std::string_view pattern, const Slots& slots,
                                              const Slots& extra) {
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t open = pattern.find('{', i);
        if (open == std::string_view::npos) {
            out += pattern.substr(i);
            break;
        }
        const std::size_t close = pattern.find('}', open);
        // An opening brace without its partner makes the whole pattern unusable.
        if (close == std::string_view::npos) return std::nullopt;
        out += pattern.substr(i, open - i);
        std::string key(pattern.substr(open + 1, close - open - 1));
        // {Word} is {word} with each word capitalised, for places and names the learner wrote in lower case.
        const bool titleCase = !key.empty() && key.front() >= 'A' && key.front() <= 'Z';
        if (titleCase) key.front() = static_cast<char>(key.front() - 'A' + 'a');
        std::string value;
        // extra wins over slots, and an empty value counts as missing in both.
        if (const auto found = extra.find(key); found != extra.end() && !found->second.empty()) {
            value = found->second;
        } else if (const auto slot = slots.find(key); slot != slots.end() && !slot->second.empty()) {
            value = slot->second;
        } else {
            return std::nullopt;
        }
        if (titleCase) {
            for (std::size_t k = 0; k < value.size(); ++k) {
                if ((k == 0 || value[k - 1] == ' ') && value[k] >= 'a' && value[k] <= 'z') {
                    value[k] = static_cast<char>(value[k] - 'a' + 'A');
                }
            }
        }
        out += value;
        // Continues after the placeholder in the pattern, so braces inside a filled-in value are
        // never expanded.
        i = close + 1;
    }
    return out;
}

bool ReplyBuilder::Say(const DialogueLine& line, std::string_view key, Weight weight, const Slots& extra) {
    std::vector<std::string> filled;
    for (const std::string& variant : line.variants) {
        // Phrasings that cannot be filled are removed before the choice, so one missing slot does
        // not silence a line that has other variants.
        if (auto text = Fill(variant, slots, extra)) filled.push_back(std::move(*text));
    }
    if (filled.empty()) return false;
    SayText(line.emotion, std::move(filled[variety.With(key).Pick(filled.size())]), weight);
    return true;
}

bool ReplyBuilder::SayVariant(const DialogueLine& line, std::size_t index, Weight weight,
                              const Slots& extra) {
    // Unlike Say, this does not fall back to another phrasing.
    if (index >= line.variants.size()) return false;
    auto text = Fill(line.variants[index], slots, extra);
    if (!text) return false;
    SayText(line.emotion, std::move(*text), weight);
    return true;
}

void ReplyBuilder::SayText(Emotion emotion, std::string text, Weight weight) {
    text = Finish(std::move(text));
    // Blank text is dropped so that it takes up none of the limited places.
    if (!text.empty()) sentences.push_back({emotion, std::move(text), weight});
}

std::vector<TutorSentence> ReplyBuilder::Build() const {
    std::vector<Entry> kept = sentences;
    // Optional sentences go first, then Normal ones, each from the end and only while there are
    // too many. Six sentences with two Optional lose just those two. Walking backwards keeps the
    // remaining indices valid after an erase.
    for (Weight drop : {Weight::Optional, Weight::Normal}) {
        for (std::size_t i = kept.size(); i-- > 0 && kept.size() > MaxSentences;) {
            if (kept[i].weight == drop) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Only more than four Essential sentences can still be too many here; those after the fourth
    // are cut.
    if (kept.size() > MaxSentences) kept.resize(MaxSentences);
    std::vector<TutorSentence> out;
    for (const Entry& e : kept)
        out.push_back({std::string(EmotionName(e.emotion)), e.text});
    return out;
}

}  // namespace velunora::server
