#include "server/tutor/Placement.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>

#include "server/tutor/Corrector.h"
#include "server/tutor/Lexicon.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

bool OneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// What the learner's side of the conversation shows, summed over all their messages.
struct Evidence {
    std::size_t tokens = 0, sentences = 0, longWords = 0, errors = 0;
    std::set<std::string> types;
    std::set<std::string> structures;  // past, future, conditional, perfect, linking, modal
    std::map<GrammarError, std::size_t> errorKinds;

    void Read(std::string_view message) {
        const WordList words(message);
        if (words.Size() == 0) return;
        std::size_t sentencesHere = 1;
        for (std::size_t i = 0; i < words.Size(); ++i) {
            const std::string& w = words.Lower(i);
            if (i > 0 && words.StartsSentence(i)) ++sentencesHere;
            ++tokens;
            types.insert(w);
            if (w.size() >= 7) ++longWords;
            Structures(words, i);
        }
        sentences += sentencesHere;
        for (const GrammarFinding& f : Corrector::Check(message).findings) {
            if (f.kind == GrammarError::CapitalI) continue;  // a matter of typing, not of English
            ++errors;
            ++errorKinds[f.kind];
        }
    }

    void Structures(const WordList& words, std::size_t i) {
        const std::string& w = words.Lower(i);
        const std::string& next = words.Lower(i + 1);
        if (OneOf(w, {"was", "were", "did", "didn't"}) || lexicon::VerbByWrongPast(w)) {
            structures.insert("past");
        } else if (const lexicon::VerbForms* v = lexicon::VerbByPast(w); v && v->past != v->base) {
            structures.insert("past");
        }
        if (OneOf(w, {"will", "won't", "gonna"}) || w.ends_with("'ll") || (w == "going" && next == "to")) {
            structures.insert("future");
        }
        if (OneOf(w, {"would", "wouldn't", "if", "unless"}) || w.ends_with("'d"))
            structures.insert("conditional");
        if (OneOf(w, {"have", "has", "haven't", "hasn't", "i've", "you've", "we've", "they've"}) &&
            (next == "been" || lexicon::VerbByParticiple(next))) {
            structures.insert("perfect");
        }
        if (OneOf(w, {"because", "although", "though", "while", "which", "whereas", "however", "therefore",
                      "since", "whether", "whose", "unless", "despite"})) {
            structures.insert("linking");
        }
        if (OneOf(w, {"should", "might", "must", "could", "may"})) structures.insert("modal");
    }
};

int LengthScore(double wordsPerSentence) {
    if (wordsPerSentence < 5) return 0;
    if (wordsPerSentence < 8) return 1;
    if (wordsPerSentence < 11) return 2;
    if (wordsPerSentence < 15) return 3;
    return 4;
}

// Guiraud's index, types over the square root of tokens, is far less tied to the length of the
// transcript than the plain type/token ratio.
int VarietyScore(double guiraud) {
    if (guiraud < 4.0) return 0;
    if (guiraud < 5.0) return 1;
    if (guiraud < 6.5) return 2;
    if (guiraud < 8.0) return 3;
    return 4;
}

std::string LevelFor(const Evidence& e, double errorRate) {
    if (e.tokens < 12) return "A1";
    const double wordsPerSentence =
        static_cast<double>(e.tokens) / static_cast<double>(std::max<std::size_t>(e.sentences, 1));
    const double guiraud = static_cast<double>(e.types.size()) / std::sqrt(static_cast<double>(e.tokens));
    double score = LengthScore(wordsPerSentence) + VarietyScore(guiraud);
    score += 0.8 * static_cast<double>(std::min<std::size_t>(e.structures.size(), 5));
    if (static_cast<double>(e.longWords) / static_cast<double>(e.tokens) >= 0.12) score += 1;
    score -= std::min(3.0, 3.0 * errorRate);
    if (score < 3.5) return "A1";
    if (score < 6.0) return "A2";
    if (score < 8.5) return "B1";
    if (score < 11.0 || errorRate > 0.15 || e.tokens < 80) return "B2";
    return "C1";
}

std::string SummaryFor(const std::string& level) {
    if (level == "A1")
        return "شروع خیلی خوبی بود! با جمله‌های کوتاه و ساده "
               "منظورت "
               "را "
               "می‌رسانی "
               "و "
               "با "
               "تمرین "
               "هر "
               "روزه "
               "زود "
               "پیشرفت می‌کنی.";
    if (level == "A2")
        return "آفرین! درباره‌ی کار‌های روزمره‌ات راحت حرف می‌زنی "
               "و "
               "حالا "
               "وقت "
               "آن "
               "است "
               "که "
               "جمله‌های "
               "بلندتری بسازی.";
    if (level == "B1")
        return "خیلی خوب بود! نظرت را با دلیل توضیح می‌دهی و از "
               "زمان‌های "
               "مختلف "
               "استفاده "
               "می‌کنی؛ "
               "با "
               "تمرین بیشتر روان‌تر هم می‌شوی.";
    if (level == "B2")
        return "عالی بود! جمله‌های بلند و دقیق می‌سازی و درباره‌ی "
               "موقعیت‌های "
               "فرضی "
               "هم "
               "راحت "
               "حرف "
               "می‌زنی.";
    return "فوق‌العاده بود! انگلیسی‌ات روان، دقیق و پرواژه است "
           "و "
           "تقریباً "
           "هر "
           "موضوعی "
           "را "
           "به‌خوبی "
           "توضیح "
           "می‌دهی.";
}

}  // namespace

PlacementResult AssessPlacement(const std::vector<ChatTurn>& transcript) {
    Evidence e;
    for (const ChatTurn& turn : transcript) {
        if (turn.role == "user") e.Read(turn.content);
    }
    if (e.tokens == 0) {
        return {"A1",
                "هنوز جوابی نشنیده‌ام؛ هر وقت آماده بودی دوباره با "
                "هم "
                "گفت‌وگو "
                "می‌کنیم "
                "تا "
                "سطحت "
                "را "
                "دقیق‌تر مشخص کنیم.",
                {}};
    }
    const double errorRate =
        static_cast<double>(e.errors) / static_cast<double>(std::max<std::size_t>(e.sentences, 1));

    PlacementResult result;
    result.cefr_level = LevelFor(e, errorRate);
    std::vector<std::pair<GrammarError, std::size_t>> kinds(e.errorKinds.begin(), e.errorKinds.end());
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < kinds.size() && i < 3; ++i)
        result.weak_points.push_back(WeakPointName(kinds[i].first));

    result.summary_fa = SummaryFor(result.cefr_level);
    if (!result.weak_points.empty()) {
        std::string topics = result.weak_points[0];
        if (result.weak_points.size() > 1) topics += " و " + result.weak_points[1];
        result.summary_fa +=
            " در تمرین‌های بعدی بیشتر روی " + topics + " کار می‌کنیم.";
    }
    return result;
}

}  // namespace velunora::server
