#include "server/tutor/ScenarioConversation.h"

#include <algorithm>
#include <utility>

#include "server/tutor/SmallTalk.h"

namespace velunora::server {
namespace {

std::string TitleCase(std::string text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        if ((k == 0 || text[k - 1] == ' ') && text[k] >= 'a' && text[k] <= 'z')
            text[k] = static_cast<char>(text[k] - 'a' + 'A');
    }
    return text;
}

}  // namespace

ScenarioConversation::ScenarioConversation(const Conversation& c, const ScenarioScript& script)
    : ConversationKind(c), script(script), memory(script.slotDefaults) {
    if (!script.motions.empty()) {
        memory["motion"] = script.motions[c.Seed().With("motion").Pick(script.motions.size())].text;
    }
}

Slots ScenarioConversation::SlotsFor(std::size_t turn) const {
    Slots slots = memory;
    for (auto& [key, value] : c.BaseSlots(turn))
        slots[key] = value;
    return slots;
}

// The script's memory, plus the next argument against the learner's side of the motion ({counter});
// against the motion when the learner has not taken a side.
Slots ScenarioConversation::Extra() const {
    Slots extra = memory;  // what this very turn taught is already in use for the next question
    if (script.motions.empty()) return extra;
    const auto motion = std::find_if(script.motions.begin(), script.motions.end(),
                                     [this](const DebateMotion& m) { return m.text == memory.at("motion"); });
    const auto stance = memory.find("stance");
    const bool learnerAgainst = stance != memory.end() && stance->second == "against";
    const std::vector<std::string>& arguments = learnerAgainst ? motion->forSide : motion->againstSide;
    extra["counter"] = arguments[argumentsUsed % arguments.size()];
    return extra;
}

void ScenarioConversation::Opening(const LearnerMessage* first, ReplyBuilder& out) {
    out.Say(script.opening, "opening");
    out.Say(script.intro, "intro");
    // A learner who opens with the answer ("Hi, a latte please") has answered the first question.
    if (first && ReactToStep(*first, out)) {
        Advance(out);
        return;
    }
    Ask(out);
}

void ScenarioConversation::Turn(std::size_t turn, ReplyBuilder& out) {
    const LearnerMessage& m = c.Learner()[turn];
    answering = &m;
    const Variety v = c.ForTurn(turn);
    if (closed) {
        AfterClosing(m, v, out);
        return;
    }
    if (m.IsGoodbye()) {
        out.Say(script.closing, "closing", Weight::Essential);
        closed = true;
        return;
    }
    if (RepeatLastQuestion(m, v, out)) return;
    switch (Listen(turn, v, out, true)) {
        case Heard::Done:
            return;
        case Heard::Declined:
            Advance(out);
            return;
        case Heard::Answered:
            Ask(out);
            return;
        case Heard::Consoled:
            // The answer may still hold what the step asks ("I missed my flight to Istanbul"): taken in
            // quietly, since a cheerful reaction would not fit.
            if (ReactToStep(m, out, false)) {
                Advance(out);
            } else {
                Ask(out);
            }
            return;
        case Heard::Nothing:
            break;
    }
    const ScriptStep& current = script.steps[step];
    // "What's the salary?" asks; "Can I have a latte?" answers. A wh-question goes to the role's
    // answers first, any other message to the step's reactions first.
    static constexpr std::string_view kWh[] = {"what",  "where", "when",   "why",     "who",  "how",
                                               "which", "whose", "what's", "where's", "how's"};
    const bool whQuestion = m.IsQuestion() && !m.Words().empty() &&
                            std::find(std::begin(kWh), std::end(kWh), m.Words()[0]) != std::end(kWh);
    const Reaction* answer = nullptr;
    std::string answerWord;
    if (m.IsQuestion()) {
        for (const Reaction& r : script.answers) {
            if (const auto word = m.FirstKeyword(r.keywords)) {
                answer = &r;
                answerWord = *word;
                break;
            }
        }
    }
    if (!(whQuestion && answer) && ReactToStep(m, out)) {
        Advance(out);
        return;
    }
    if (m.IsQuestion()) {
        bool answered = answer && out.Say(answer->say, "answer", Weight::Normal, {{"word", answerWord}});
        // A step that invites questions ("Do you have any questions?") is answered by asking one.
        if (answered && StepMatches(m)) {
            Advance(out);
            return;
        }
        if (!answered) answered = SmallTalk::AnswerAboutTutor(c, m, v, out, nullptr);
        if (!answered) out.Say(c.Line("cant_answer", v), "cant_answer");
        if (stayed) {
            Advance(out);
        } else {
            stayed = true;
            out.Say(c.Line("back_to_step", v), "back_to_step", Weight::Optional);
            Ask(out);
        }
        return;
    }
    if (m.IsYes() && !current.yes.Empty()) {
        out.Say(current.yes, "yes");
        Advance(out);
        return;
    }
    if (m.IsNo() && !current.no.Empty()) {
        out.Say(current.no, "no");
        Advance(out);
        return;
    }
    // A bare "yes" or "ok" to a question that wants more is a short answer too.
    const bool bareYesNo = (m.IsYes() || m.IsNo()) && m.WordCount() <= 2;
    if ((m.IsShort() || m.IsDontKnow() || bareYesNo) && !stayed) {
        stayed = true;
        if (m.IsDontKnow()) out.Say(c.Line("dont_know", v), "dont_know");
        out.Say(current.shortAnswer, "short", Weight::Essential, Extra());
        return;
    }
    if (!SmallTalk::React(c, m, v, out)) {
        const bool praise = m.WordCount() >= 10 && !c.Corrected(turn);
        out.Say(praise ? c.Line("praise", v) : current.fallback, "fallback", Weight::Normal, Extra());
    }
    Advance(out);
}

bool ScenarioConversation::StepMatches(const LearnerMessage& m) const {
    for (const Reaction& r : script.steps[step].reactions) {
        if (m.FirstKeyword(r.keywords)) return true;
    }
    return false;
}

bool ScenarioConversation::ReactToStep(const LearnerMessage& m, ReplyBuilder& out, bool speak) {
    for (const Reaction& r : script.steps[step].reactions) {
        const auto word = m.FirstKeyword(r.keywords);
        if (!word) continue;
        if (!r.slot.empty())
            memory[r.slot] = r.value.empty() ? (r.title ? TitleCase(*word) : *word) : r.value;
        Slots extra = Extra();
        extra["word"] = *word;
        if (!r.slot.empty()) extra[r.slot] = memory[r.slot];
        if (speak && !r.say.Empty()) out.Say(r.say, "reaction", Weight::Normal, extra);
        return true;
    }
    return false;
}

void ScenarioConversation::Ask(ReplyBuilder& out) {
    const DialogueLine& ask = script.steps[step].ask;
    const Slots extra = Extra();
    out.Say(ask, "ask", Weight::Essential, extra);
    // A learner below the topic's level hears how an answer could start, before trying.
    if (c.LevelBelow(script.info.min_level))
        out.Say(script.steps[step].shortAnswer, "hint", Weight::Optional, extra);
    for (const std::string& variant : ask.variants) {
        if (variant.find("{counter}") != std::string::npos) {
            ++argumentsUsed;
            break;
        }
    }
}

void ScenarioConversation::Advance(ReplyBuilder& out) {
    stayed = false;
    if (++step >= script.steps.size()) {
        out.Say(script.closing, "closing", Weight::Essential, Extra());
        closed = true;
        return;
    }
    // The answer just given may already answer the next question too ("No, I don't take any medicine"
    // before "Are you taking any medicine?"): the question is not asked, the answer is taken for it.
    // Only a word of the next question that the question just answered did not hold counts.
    const ScriptStep& next = script.steps[step];
    const ScriptStep& answered = script.steps[step - 1];
    const LearnerMessage* said = std::exchange(answering, nullptr);
    const auto mentions = [said](const DialogueLine& ask) {
        return std::any_of(ask.variants.begin(), ask.variants.end(),
                           [said](const std::string& q) { return said->SharesContentWordWith(q); });
    };
    if (said && mentions(next.ask) && !mentions(answered.ask) &&
        (ReactToStep(*said, out, false) || (said->IsNo() && out.Say(next.no, "no")) ||
         (said->IsYes() && out.Say(next.yes, "yes")))) {
        Advance(out);
        return;
    }
    Ask(out);
}

void ScenarioConversation::AfterClosing(const LearnerMessage& m, Variety v, ReplyBuilder& out) {
    if (m.IsGoodbye()) {
        out.Say(c.Line("goodbye", v), "goodbye");
        return;
    }
    bool said = SmallTalk::React(c, m, v, out);
    if (m.IsQuestion()) {
        for (const Reaction& r : script.answers) {
            if (const auto word = m.FirstKeyword(r.keywords)) {
                said = out.Say(r.say, "answer", Weight::Normal, {{"word", *word}}) || said;
                break;
            }
        }
    }
    if (!said && m.WordCount() > 2) out.Say(c.Line("ack", v), "ack", Weight::Optional);
    // Once the scene is over the tutor keeps it going with a few more questions in role.
    const std::vector<std::string>& after = script.after.variants;
    out.SayVariant(script.after, afterAsked++ % after.size(), Weight::Essential);
}

}  // namespace velunora::server
