/*
 * Runs the turn loop shared by the conversation kinds and answers the learner lines that need the
 * same treatment in each of them. Reply replays the turns from the opening on, feeding each
 * through Opening or Turn with a fresh ReplyBuilder, and returns the sentences of the last one.
 * Between turns lastQuestion carries the question to repeat, so a turn's rules see what was asked
 * before it. Listen tests the learner's line in a fixed order, says the answer itself and reports
 * through Heard how much is left for the kind to do.
 */
#include "server/tutor/ConversationKind.h"

#include <algorithm>
#include <map>

#include "server/glossary/Glossary.h"
#include "server/tutor/PersianPhrases.h"

namespace velunora::server {
namespace {

// The first sentence of texts (newest first) that holds word as a whole word, for an example.
std::string ExampleOf(const std::string& word, const std::vector<std::string>& texts) {
    const auto isLetter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        std::size_t start = 0;
        const std::string& text = *it;
        while (start < text.size()) {
            std::size_t end = text.find_first_of(".!?;", start);
            // The stop mark stays in the sentence, so the question test below can see it and the
            // example is quoted with its punctuation.
            end = end == std::string::npos ? text.size() : end + 1;
            std::string sentence = text.substr(start, end - start);
            // A piece made of blanks alone gives npos here, and erase then empties it.
            sentence.erase(0, sentence.find_first_not_of(' '));
            // "We have fresh muffins today; would you like one?": the statement before the question.
            if (!sentence.empty() && sentence.back() == ';') sentence.back() = '.';
            std::string lower = sentence;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
                return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
            });
            // word has to be lower case, as it is searched in a lowered copy. Each occurrence is
            // tried, because the first may sit inside a longer word: in "he carried the car" the
            // "car" of "carried" fails and the last one matches.
            for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
                const bool before = at == 0 || !isLetter(lower[at - 1]);
                const std::size_t after = at + word.size();
                // "muffins" shows "muffin" as well as "muffin" does.
                const bool afterOk =
                    after >= lower.size() || !isLetter(lower[after]) ||
                    (lower[after] == 's' && (after + 1 >= lower.size() || !isLetter(lower[after + 1])));
                if (before && afterOk && sentence.find('?') == std::string::npos) return sentence;
            }
            start = end;
        }
    }
    return {};
}

}  // namespace

std::vector<TutorSentence> ConversationKind::Reply() {
    const std::vector<LearnerMessage>& learner = c.Learner();
    // Without learner messages the loop still runs once, and Opening gets a null pointer.
    const std::size_t turns = std::max<std::size_t>(learner.size(), 1);
    std::vector<TutorSentence> reply;
    for (std::size_t t = 0; t < turns; ++t) {
        // Slots are read before the turn's rules run, since those rules may change the state that
        // the next turn starts from. BuiltinTutor makes a new object for each request, so the
        // replay begins with blank state.
        const Slots slots = SlotsFor(t);
        ReplyBuilder out(c.ForTurn(t), slots);
        if (t == 0) {
            Opening(learner.empty() ? nullptr : &learner[0], out);
        } else {
            Turn(t, out);
        }
        const std::vector<TutorSentence> said = out.Build();
        // Searches from the end, so of two questions in one reply the later one is kept. A reply
        // without a question clears lastQuestion, and AskAgain then adds nothing.
        const auto question = std::find_if(said.rbegin(), said.rend(), [](const TutorSentence& s) {
            return !s.text.empty() && s.text.back() == '?';
        });
        lastQuestion = question == said.rend() ? std::string() : question->text;
        if (t + 1 == turns) reply = said;
    }
    return reply;
}

bool ConversationKind::RepeatLastQuestion(const LearnerMessage& m, Variety v, ReplyBuilder& out) const {
    if (!m.AsksToRepeat() || lastQuestion.empty()) return false;
    out.Say(c.Line("repeat", v), "repeat");
    AskAgain(out);
    return true;
}

void ConversationKind::AskAgain(ReplyBuilder& out) const {
    if (!lastQuestion.empty()) out.SayText(Emotion::Neutral, lastQuestion, Weight::Essential);
}

void ConversationKind::PraiseOrAck(std::size_t turn, Variety v, ReplyBuilder& out, Weight weight) const {
    if (c.Corrected(turn)) {
        out.Say(c.Line("ack", v), "ack", weight);
    } else {
        out.Say(c.Line("praise", v), "praise", weight);
    }
}

ConversationKind::Heard ConversationKind::Listen(std::size_t turn, Variety v, ReplyBuilder& out,
                                                 bool inRole) const {
    // The first test that matches decides, so the order is a ranking: a rude line that also asks
    // about English gets just the rude answer. Moving a test changes which of two fitting answers
    // the learner hears.
    const LearnerMessage& m = c.Learner()[turn];
    if (m.IsNotEnglish()) {
        const std::string english = persian::InEnglish(m.Text());
        if (!english.empty()) {
            out.Say(c.Line("english_offer", v), "english_offer", Weight::Essential, {{"english", english}});
        } else {
            out.Say(c.Line("english_please", v), "english_please");
        }
        AskAgain(out);
        return Heard::Done;
    }
    // At turn 0 a translation found here is passed over and the later tests run.
    if (const std::string english = m.FinglishInEnglish(); !english.empty() && turn > 0) {
        out.Say(c.Line("english_offer", v), "english_offer", Weight::Essential, {{"english", english}});
        // A farewell ends the talk, so the last question is not asked again.
        if (english.find("goodbye") != std::string::npos) {
            out.Say(c.Line("goodbye", v), "goodbye", Weight::Essential);
        } else {
            AskAgain(out);
        }
        return Heard::Done;
    }
    if (m.WantsToStop()) {
        out.Say(c.Line("stop", v), "stop", Weight::Essential);
        out.Say(c.Line("stop_bye", v), "stop_bye");
        return Heard::Done;
    }
    if (m.IsRude()) {
        out.Say(c.Line("rude", v), "rude", Weight::Essential);
        AskAgain(out);
        return Heard::Done;
    }
    if (m.IsNonsense()) {
        out.Say(c.Line("nonsense", v), "nonsense", Weight::Essential);
        AskAgain(out);
        return Heard::Done;
    }
    if (m.SaysUnanswered()) {
        out.Say(c.Line("unanswered", v), "unanswered", Weight::Essential);
        AskAgain(out);
        return Heard::Done;
    }
    if (AnswerAboutEnglish(turn, v, out)) return Heard::Answered;
    if (m.AsksFavour()) {
        out.Say(c.Line("cant_help", v), "cant_help", Weight::Essential);
        return Heard::Answered;
    }
    if (m.HasSadNews()) {
        out.Say(c.Line("sad_news", v), "sad_news", Weight::Essential);
        // In a role the sympathy is enough and the script goes on; otherwise the offer below takes
        // the place of a question and completes the turn.
        if (inRole) return Heard::Consoled;
        out.Say(c.Line("sad_news_offer", v), "sad_news_offer", Weight::Essential);
        return Heard::Done;
    }
    if (m.IsRefusal()) {
        out.Say(c.Line("refusal", v), "refusal", Weight::Essential);
        return Heard::Declined;
    }
    // In a role a worry falls through to Heard::Nothing, which leaves the answer to the kind's own
    // rules.
    if (m.IsWorried() && !inRole) {
        out.Say(c.Line("worry", v), "worry", Weight::Essential);
        out.Say(c.Line("worry_more", v), "worry_more", Weight::Essential);
        return Heard::Done;
    }
    return Heard::Nothing;
}

bool ConversationKind::AnswerAboutEnglish(std::size_t turn, Variety v, ReplyBuilder& out) const {
    const LearnerMessage& m = c.Learner()[turn];
    switch (m.AsksAboutEnglish()) {
        case LanguageQuestion::None:
            return false;
        case LanguageQuestion::HowWasMyEnglish:
            SummariseSession(turn, v, out);
            return true;
        case LanguageQuestion::MakeOrDo:
            out.Say(c.Line("make_do_make", v), "make_do_make", Weight::Essential);
            out.Say(c.Line("make_do_do", v), "make_do_do", Weight::Essential);
            return true;
        case LanguageQuestion::SinceOrFor:
            out.Say(c.Line("since_for_for", v), "since_for_for", Weight::Essential);
            out.Say(c.Line("since_for_since", v), "since_for_since", Weight::Essential);
            return true;
        case LanguageQuestion::Meaning:
            break;
    }
    const std::string word = m.AskedWord();
    const Glossary& glossary = Glossary::Builtin();
    std::string headword = word;
    std::string meaning = glossary.Lookup(word);
    // When just the last word of a phrase is known, headword changes with it, so the meaning and
    // the example both speak of that word. If that look-up fails too, the learner hears the whole
    // phrase back.
    if (meaning.empty() && word.find(' ') != std::string::npos) {
        headword = word.substr(word.rfind(' ') + 1);  // "fishing rod": at least "rod"
        meaning = glossary.Lookup(headword);
    }
    if (meaning.empty()) {
        out.Say(c.Line("meaning_unknown", v), "meaning_unknown", Weight::Essential, {{"word", word}});
        return true;
    }
    out.Say(c.Line("meaning", v), "meaning", Weight::Essential, {{"word", headword}, {"meaning", meaning}});
    // ExampleOf reads from the back, so the learner's own earlier lines are tried first, newest
    // first, and the tutor's lines after them. The current turn is left out, since it is the one
    // asking for the word.
    std::vector<std::string> texts = c.TutorSaid();
    for (std::size_t t = 0; t < turn; ++t)
        texts.push_back(c.Learner()[t].Text());
    const std::string example = ExampleOf(headword, texts);
    if (!example.empty())
        out.Say(c.Line("meaning_example", v), "meaning_example", Weight::Normal, {{"example", example}});
    return true;
}

// An honest word on this session: the corrections it made, by kind, or that there were none.
void ConversationKind::SummariseSession(std::size_t turn, Variety v, ReplyBuilder& out) const {
    std::map<GrammarError, int> kinds;
    int corrected = 0;
    for (std::size_t t = 0; t < turn; ++t) {
        if (!c.Corrected(t)) continue;
        // Counts messages, while kinds counts single mistakes: one message with two article slips
        // adds 1 here and 2 to its kind.
        ++corrected;
        for (const GrammarFinding& f : c.Findings(t)) {
            if (f.kind != GrammarError::CapitalI) ++kinds[f.kind];
        }
    }
    if (corrected == 0) {
        out.Say(c.Line("english_summary_clean", v), "english_summary", Weight::Essential);
        return;
    }
    // CapitalI was kept out of the count, so an empty ranking here means that nothing else was
    // wrong, and it is named after all. Ties keep the enum order of the map, which makes the
    // chosen topics repeatable.
    std::vector<std::pair<GrammarError, int>> ranked(kinds.begin(), kinds.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string topics = ranked.empty() ? EnglishName(GrammarError::CapitalI) : EnglishName(ranked[0].first);
    if (ranked.size() > 1) topics += " and " + EnglishName(ranked[1].first);
    // turn is zero-based and so equals the number of earlier messages: at index 5 the summary
    // covers messages 0 to 4.
    const Slots extra{
        {"corrected", std::to_string(corrected)}, {"turns", std::to_string(turn)}, {"kinds", topics}};
    out.Say(c.Line(corrected == 1 ? "english_summary_one" : "english_summary", v), "english_summary",
            Weight::Essential, extra);
    out.Say(c.Line("english_summary_close", v), "english_summary_close");
}

}  // namespace velunora::server
