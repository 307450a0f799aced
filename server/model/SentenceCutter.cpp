#include "server/model/SentenceCutter.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velunora::server {
namespace {

constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
constexpr std::size_t MaxTagBytes = 24;

// Words that end with a full stop without ending the sentence.
constexpr std::array<std::string_view, 14> Abbreviations = {"mr",  "mrs", "ms", "dr", "st", "prof", "e.g",
                                                            "i.e", "etc", "vs", "jr", "sr", "no",   "approx"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when text is the first bytes of a longer mark that may still arrive (an ellipsis or curly quote
// split between two pieces of the stream).
bool IsPartialMark(std::string_view text) {
    if (text.empty() || text.size() >= 3) return false;
    return Ellipsis.starts_with(text) || std::string_view("\xE2\x80\x9D").starts_with(text);
}

// Closing marks that belong to the sentence before them: quotes (straight and curly) and brackets.
std::size_t ClosingMarkBytes(std::string_view rest) {
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'' || rest[0] == ')')) return 1;
    if (rest.starts_with("\xE2\x80\x9D") || rest.starts_with("\xE2\x80\x99")) return 3;
    return 0;
}

// The emotion a "[Name]" tag at the start of text names (Neutral for an unknown name), and its length;
// nothing when text does not start with a tag.
std::optional<std::pair<Emotion, std::size_t>> LeadingTag(std::string_view text) {
    if (text.empty() || text[0] != '[') return std::nullopt;
    std::size_t close = text.find(']');
    if (close == std::string_view::npos || close > MaxTagBytes) return std::nullopt;
    std::string_view name = Trim(text.substr(1, close - 1));
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c); }))
        return std::nullopt;
    std::string lower = Lower(name);
    for (int i = 0; i <= static_cast<int>(Emotion::Concerned); ++i) {
        auto emotion = static_cast<Emotion>(i);
        if (Lower(EmotionName(emotion)) == lower) return std::pair{emotion, close + 1};
    }
    return std::pair{Emotion::Neutral, close + 1};
}

// True when the full stop at `dot` follows an abbreviation or a single letter ("J. Smith").
bool EndsAbbreviation(std::string_view text, std::size_t dot) {
    std::size_t start = dot;
    while (start > 0 && (std::isalpha(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.'))
        --start;
    std::string word = Lower(text.substr(start, dot - start));
    if (word.size() == 1 && std::isupper(static_cast<unsigned char>(text[start]))) return true;
    return std::find(Abbreviations.begin(), Abbreviations.end(), word) != Abbreviations.end();
}

}  // namespace

TaggedText SplitEmotionTag(std::string_view sentence) {
    sentence = Trim(sentence);
    auto tag = LeadingTag(sentence);
    if (!tag) return {std::nullopt, std::string(sentence)};
    return {tag->first, std::string(Trim(sentence.substr(tag->second)))};
}

std::optional<TutorSentence> SentenceCutter::Cut(std::size_t length) {
    TaggedText tagged = SplitEmotionTag(std::string_view(pending).substr(0, length));
    pending.erase(0, length);
    scanned = 0;
    if (tagged.text.empty()) {
        if (tagged.emotion) carried = tagged.emotion;
        return std::nullopt;
    }
    Emotion emotion = tagged.emotion.value_or(carried.value_or(Emotion::Neutral));
    carried.reset();
    return TutorSentence{std::string(EmotionName(emotion)), std::move(tagged.text)};
}

std::vector<TutorSentence> SentenceCutter::Feed(std::string_view text) {
    pending.append(text);
    std::vector<TutorSentence> out;
    auto emit = [&](std::size_t length) {
        if (auto sentence = Cut(length)) out.push_back(std::move(*sentence));
    };
    std::size_t i = scanned;
    while (i < pending.size()) {
        if (i >= MaxSentenceBytes) {
            std::size_t blank = std::string_view(pending).substr(0, MaxSentenceBytes + 1).find_last_of(" \t");
            emit(blank != std::string_view::npos && blank > 0 ? blank : i);
            i = 0;
            continue;
        }
        std::string_view rest = std::string_view(pending).substr(i);
        if (IsPartialMark(rest)) break;
        char c = rest[0];
        if (c == '\n') {
            emit(i + 1);
            i = 0;
            continue;
        }
        if (c == '[' && !Trim(std::string_view(pending).substr(0, i)).empty()) {
            // A tag in the middle begins the next sentence; wait until it is whole to tell.
            if (rest.find(']') == std::string_view::npos && rest.size() <= MaxTagBytes) break;
            auto before = LeadingTag(Trim(std::string_view(pending).substr(0, i)));
            bool onlyTagBefore =
                before && Trim(std::string_view(pending).substr(0, i)).size() == before->second;
            if (LeadingTag(rest) && !onlyTagBefore) {
                emit(i);
                i = 0;
                continue;
            }
        }
        std::size_t mark = 0;
        if (c == '.' || c == '!' || c == '?')
            mark = 1;
        else if (rest.starts_with(Ellipsis))
            mark = Ellipsis.size();
        if (mark > 0) {
            std::size_t end = i + mark;
            // Runs of marks and closing quotes belong to the sentence: "Really?!", "…said 'yes.'"
            while (end < pending.size()) {
                std::string_view tail = std::string_view(pending).substr(end);
                if (tail[0] == '.' || tail[0] == '!' || tail[0] == '?')
                    ++end;
                else if (tail.starts_with(Ellipsis))
                    end += Ellipsis.size();
                else if (std::size_t q = ClosingMarkBytes(tail))
                    end += q;
                else
                    break;
            }
            std::string_view after = std::string_view(pending).substr(end);
            if (after.empty() || IsPartialMark(after)) break;  // the blank that ends it has not arrived yet
            if (IsBlank(pending[end]) &&
                !(c == '.' && mark == 1 && end == i + 1 && EndsAbbreviation(pending, i))) {
                emit(end);
                i = 0;
                continue;
            }
            i = end;
            continue;
        }
        ++i;
    }
    scanned = std::min(i, pending.size());
    return out;
}

std::optional<TutorSentence> SentenceCutter::Finish() {
    auto sentence = Cut(pending.size());
    carried.reset();
    return sentence;
}

}  // namespace velunora::server
