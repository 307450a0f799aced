/*
 * Judges a learner's English by gathering evidence from their turns, turning it into a score and
 * mapping that to a level. Each user message is read word by word for vocabulary and grammar
 * structures, then once as a whole by the corrector. The totals run across all messages, so the
 * level is worked out only after the last one. Range raises the score, errors per answer lower it,
 * and caps then limit the level whatever the score. The most frequent error kinds become the weak
 * points and the end of the summary.
 */
#include "server/tutor/Placement.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>

#include "server/glossary/Glossary.h"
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
    // answers counts only messages that hold a word, so it is at least 1 whenever tokens is, and
    // LevelFor can divide by both once it has checked tokens.
    std::size_t answers = 0, tokens = 0, longWords = 0, rareWords = 0, errors = 0;
    std::set<std::string> types;
    std::set<std::string> basic;     // past, future, conditional, modal, linking
    std::set<std::string> advanced;  // perfect, concession, relative clause, passive, inversion
    // Ordered by error kind, which also settles the order of equally frequent kinds in the weak
    // points.
    std::map<GrammarError, std::size_t> errorKinds;

    void Read(std::string_view message) {
        const WordList words(message);
        if (words.Size() == 0) return;
        ++answers;
        const Glossary& glossary = Glossary::Builtin();
        for (std::size_t i = 0; i < words.Size(); ++i) {
            const std::string& w = words.Lower(i);
            ++tokens;
            types.insert(w);
            // The size is in bytes and includes an apostrophe, so "weekend" (7) just counts.
            if (w.size() >= 7) ++longWords;
            // Words beyond the everyday list, names and places aside.
            if (w.size() >= 5 && glossary.Lemma(w).empty() && !lexicon::IsKnownPlace(w) &&
                !words.IsCapitalisedInside(i) && !lexicon::VerbByWrongPast(w)) {
                ++rareWords;
            }
            Structures(words, i);
        }
        for (const GrammarFinding& f : Corrector::Check(message).findings) {
            if (f.kind == GrammarError::CapitalI) continue;  // a matter of typing, not of English
            ++errors;
            ++errorKinds[f.kind];
        }
    }

    // Records which structures word i gives evidence of. The results go into sets, so using the
    // past tense ten times counts once. It also runs for the last word, so WordList has to accept
    // an index past the end.
    void Structures(const WordList& words, std::size_t i) {
        const std::string& w = words.Lower(i);
        const std::string& next = words.Lower(i + 1);
        // A wrong past such as "goed" still shows that the learner is reaching for the past tense;
        // the mistake itself is left to the corrector. A verb whose past equals its base, like
        // "put", proves nothing about tense and is passed over.
        if (OneOf(w, {"was", "were", "did", "didn't"}) || lexicon::VerbByWrongPast(w)) {
            basic.insert("past");
        } else if (const lexicon::VerbForms* v = lexicon::VerbByPast(w); v && v->past != v->base) {
            basic.insert("past");
        }
        if (OneOf(w, {"will", "won't", "gonna"}) || w.ends_with("'ll") || (w == "going" && next == "to")) {
            basic.insert("future");
        }
        // "unless" is also in the concession list below, so one use adds both a basic and an
        // advanced structure.
        if (OneOf(w, {"would", "wouldn't", "if", "unless"}) || w.ends_with("'d")) basic.insert("conditional");
        if (OneOf(w, {"should", "might", "must", "could", "may", "shouldn't", "can't", "couldn't"}))
            basic.insert("modal");
        // The first word of a message has nothing before it to link to.
        if (OneOf(w, {"because", "but", "so", "when", "since"}) && i > 0) basic.insert("linking");
        // The participle must differ from the base form: "have eaten" counts, while "have cut"
        // does not, because "cut" could be either form.
        if (OneOf(w,
                  {"have", "has", "had", "haven't", "hasn't", "i've", "you've", "we've", "they've", "i'd"}) &&
            (next == "been" ||
             (lexicon::VerbByParticiple(next) && lexicon::VerbByParticiple(next)->participle == next &&
              lexicon::VerbByParticiple(next)->base != next))) {
            advanced.insert("perfect");
        }
        if (OneOf(w, {"although", "though", "whereas", "despite", "however", "unless", "provided", "whether",
                      "therefore", "nevertheless", "whilst"}) ||
            (w == "while" && words.StartsClause(i)) || (w == "even" && next == "though")) {
            advanced.insert("concession");
        }
        // "a novel I'd been reading", "Lisbon, which seems", "Tehran, where I lecture"
        if (i > 0 && OneOf(w, {"which", "whose", "whom"}) && !words.StartsSentence(i))
            advanced.insert("relative");
        if (i > 0 && w == "where" && !words.StartsSentence(i) &&
            words.Before(i).find(',') != std::string::npos)
            advanced.insert("relative");
        // Only irregular participles count, since many regular ones double as adjectives ("is
        // tired"). "gone" is left out because "he is gone" describes a state.
        if (OneOf(w, {"is", "are", "was", "were", "be", "been"}) && lexicon::VerbByParticiple(next) &&
            lexicon::VerbByParticiple(next)->participle == next &&
            lexicon::VerbByParticiple(next)->irregular && next != "gone") {
            advanced.insert("passive");
        }
        if (OneOf(w, {"were", "had", "should"}) && words.StartsSentence(i) && i + 1 < words.Size() &&
            OneOf(next, {"i", "we", "you", "he", "she", "they", "it"}) && !words.After(i + 1).empty() &&
            words.Before(i + 2).find(',') == std::string::npos) {
            advanced.insert("inversion");
        }
    }
};

// Each measure in steps: the thresholds are where the levels' answers differ.
int Steps(double value, std::initializer_list<double> thresholds) {
    // Counts the thresholds reached, a value equal to one included: 12 words per answer against
    // {6, 10, 15, 20, 24} gives 2.
    int step = 0;
    for (const double t : thresholds) {
        if (value >= t) ++step;
    }
    return step;
}

// Range (how long and how varied the answers are, how rich the words, how many structures) and
// accuracy (the corrector's findings per answer) together: a learner with wide range and many
// mistakes is B1 at most, one with few words and no mistakes is not a beginner for it.
std::string LevelFor(const Evidence& e) {
    // Also keeps the divisions below away from zero.
    if (e.tokens == 0) return "A1";
    const double tokens = static_cast<double>(e.tokens);
    const double wordsPerAnswer = tokens / static_cast<double>(e.answers);
    // Distinct words over the square root of all words, because a plain ratio would fall as the
    // transcript grows. 60 different words out of 100 give 6.0, which is one step below.
    const double guiraud = static_cast<double>(e.types.size()) / std::sqrt(tokens);
    const double longShare = static_cast<double>(e.longWords) / tokens;
    const double rareShare = static_cast<double>(e.rareWords) / tokens;
    const double errorsPerAnswer = static_cast<double>(e.errors) / static_cast<double>(e.answers);

    double range = Steps(wordsPerAnswer, {6, 10, 15, 20, 24});
    range += Steps(longShare, {0.08, 0.13, 0.17, 0.21, 0.26});
    range += Steps(guiraud, {5, 6.5, 8, 9});
    range += Steps(rareShare, {0.03, 0.06});
    // All five basic structures together add 3 points.
    range += 0.6 * static_cast<double>(std::min<std::size_t>(e.basic.size(), 5));
    // Five advanced structures can be found but four already give the full 4 points, so a learner
    // may lack one without loss.
    range += 1.0 * static_cast<double>(std::min<std::size_t>(e.advanced.size(), 4));
    // Very few words say little about range either way: short answers count as half as long.
    if (e.tokens < 40) range *= 0.7;
    // Seven answers with two errors lose about 1.7 points: a range of 12 becomes about 10.3, which
    // passes 3 and 9.5 and gives level 2, B1.
    const double score = range - 6.0 * errorsPerAnswer;

    // Four thresholds give 0 to 4, the indices of kLevels, so the two lists must change together.
    // A negative score gives 0.
    int level = Steps(score, {3, 9.5, 15.5, 20.5});
    // The caps only lower the level, so their order does not matter. More than 0.45 errors per
    // answer allows A2 at most, more than 0.25 allows B1, and C1 needs no counted error and at
    // least 120 words.
    if (errorsPerAnswer > 0.45) level = std::min(level, 1);
    if (errorsPerAnswer > 0.25) level = std::min(level, 2);
    if (e.errors > 0 || e.tokens < 120) level = std::min(level, 3);
    static constexpr const char* kLevels[] = {"A1", "A2", "B1", "B2", "C1"};
    return kLevels[level];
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
    // Reached for C1, the one level not tested above.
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
    // Also true when there were user turns but none held a word. Returning here keeps the praise
    // of the A1 summary from a learner who has not answered.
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
    PlacementResult result;
    result.cefr_level = LevelFor(e);
    // A map cannot be sorted by its counts, so the pairs are copied out first.
    std::vector<std::pair<GrammarError, std::size_t>> kinds(e.errorKinds.begin(), e.errorKinds.end());
    // Stable, so kinds with equal counts keep the map's order and the same transcript gives the
    // same list.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < kinds.size() && i < 3; ++i)
        result.weak_points.push_back(WeakPointName(kinds[i].first));

    result.summary_fa = SummaryFor(result.cefr_level);
    if (!result.weak_points.empty()) {
        // The summary names at most two topics, although weak_points may hold three.
        std::string topics = result.weak_points[0];
        if (result.weak_points.size() > 1) topics += " و " + result.weak_points[1];
        result.summary_fa +=
            " در تمرین‌های بعدی بیشتر روی " + topics + " کار می‌کنیم.";
    }
    return result;
}

}  // namespace velunora::server
