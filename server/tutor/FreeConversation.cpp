/*
 * Builds the tutor's replies in an open chat by steering between topics and choosing the next
 * question. Opening takes the first topic from the learner's words, their goal or a varied pick;
 * Turn deals with interruptions and special cases before it reacts and hands over to AskNext. The
 * index in topic selects an entry both in the data and in the two per-topic vectors, while depth
 * decides when to move on. Opening and Turn set answering before a question is chosen, because
 * AlreadyTold uses it to limit which messages it searches.
 */
#include "server/tutor/FreeConversation.h"

#include <algorithm>

#include "server/tutor/Lexicon.h"
#include "server/tutor/SmallTalk.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

// Questions per topic before the tutor moves on, so that one topic never wears thin.
constexpr std::size_t kQuestionsPerTopic = 3;

// The learner's goal as the tutor says it: "You told me you're learning English for {goal}".
std::string GoalPhrase(const std::string& goal) {
    // The first hit wins, so a goal holding both "study" and "work" is spoken as "your studies and
    // exams".
    if (goal.find("travel") != std::string::npos) return "travel";
    if (goal.find("study") != std::string::npos || goal.find("exam") != std::string::npos)
        return "your studies and exams";
    if (goal.find("work") != std::string::npos) return "work";
    if (goal.find("daily") != std::string::npos) return "everyday conversation";
    if (goal.find("movie") != std::string::npos || goal.find("music") != std::string::npos)
        return "films and music";
    // Opening calls this only once GoalTopic has found a topic, and both look for the same
    // keywords; a keyword added to one is needed in the other too.
    return {};
}

}  // namespace

// Both vectors run index for index with the data's topic list, so that list must keep its size and
// order while the conversation lives.
FreeConversation::FreeConversation(const Conversation& c)
    : ConversationKind(c),
      followUpsUsed(c.Data().Topics().size(), 0),
      visited(c.Data().Topics().size(), false) {}

void FreeConversation::Opening(const LearnerMessage* first, ReplyBuilder& out) {
    const Variety v = c.ForTurn(0);
    answering = 0;
    if (!c.Introduced(0)) {
        out.Say(c.Line("greeting", v), "greeting");
        out.Say(c.Line("introduce", v), "introduce");
    }
    if (first && !first->LearnerName().empty()) out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
    // No topic is chosen yet, so there is no aboutMe line to pass along.
    if (first && first->AsksTutor() == QuestionToTutor::HowAreYou) {
        SmallTalk::AnswerAboutTutor(c, *first, v, out, nullptr);
    }
    if (first) {
        if (const auto found = TopicOf(*first)) {
            topic = *found;
            visited[topic] = true;
            depth = 1;
            // A follow-up on the learner's own words comes first; the topic's prepared question is
            // used when there is no hook or no line for its pattern.
            if (!(first->Hook() && AskFollowUp(*first->Hook(), v, out))) AskTopicQuestion(first, out);
            return;
        }
    }
    // With nothing to go on, the reason the learner gave for learning English is the first topic.
    if (const auto goal = GoalTopic()) {
        out.Say(c.Line("goal_topic", v), "goal_topic", Weight::Normal, {{"goal", GoalPhrase(c.Goal())}});
        OpenTopic(*goal, out);
        return;
    }
    OpenTopic(NextTopic(v), out);
}

void FreeConversation::Turn(std::size_t turn, ReplyBuilder& out) {
    const LearnerMessage& m = c.Learner()[turn];
    const Variety v = c.ForTurn(turn);
    answering = turn;
    if (RepeatLastQuestion(m, v, out)) return;
    switch (Listen(turn, v, out, false)) {
        case Heard::Done:
            return;
        case Heard::Declined:
            OpenTopic(NextTopic(v), out);
            return;
        case Heard::Answered:
        case Heard::Consoled:
            // A question asked here leaves depth as it is, since only AskNext counts the questions
            // that follow an opener.
            if (!AskTopicQuestion(&m, out)) OpenTopic(NextTopic(v), out);
            return;
        case Heard::Nothing:
            break;
    }
    if (m.IsGoodbye()) {
        out.Say(c.Line("goodbye", v), "goodbye");
        return;
    }
    // A name given later in the talk is greeted once, like one given at the start.
    const bool namedBefore =
        std::any_of(c.Learner().begin(), c.Learner().begin() + static_cast<std::ptrdiff_t>(turn),
                    [](const LearnerMessage& said) { return !said.LearnerName().empty(); });
    // The line is tried only for the first message with a name, and greeted is true only if Say
    // accepted it. That flag later keeps a second reaction out of the same reply.
    const bool greeted =
        !m.LearnerName().empty() && !namedBefore && out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
    if (m.IsDontKnow()) {
        out.Say(c.Line("dont_know", v), "dont_know");
        OpenTopic(NextTopic(v), out);
        return;
    }
    // The learner has changed the subject, so no opener is said and depth starts at 0. That leaves
    // room for three questions, where a topic opened by the tutor gets its opener plus two.
    if (const auto mentioned = TopicOf(m); mentioned && *mentioned != topic) {
        topic = *mentioned;
        visited[topic] = true;
        depth = 0;
    }
    const FreeTopic& current = c.Data().Topics()[topic];
    // After a name greeting React isn't called at all, but a question put to the tutor is still
    // answered.
    bool reacted = greeted || SmallTalk::React(c, m, v, out);
    const bool answered = SmallTalk::AnswerAboutTutor(c, m, v, out, &current.aboutMe);
    if (!reacted && !answered) {
        for (const Reaction& r : current.reactions) {
            if (const auto word = m.FirstKeyword(r.keywords)) {
                reacted = out.Say(r.say, "reaction", Weight::Normal, {{"word", *word}});
                // Only the first reaction with a matching keyword is tried, even if Say turns it
                // down.
                break;
            }
        }
    }
    // Short answers and bare yes or no get no acknowledgement here, because the two checks below
    // give them a reply of their own.
    if (!reacted && !answered) {
        if (m.WordCount() >= 10) {
            PraiseOrAck(turn, v, out, Weight::Optional);
        } else if (!m.IsShort() && !(m.WordCount() <= 2 && (m.IsYes() || m.IsNo()))) {
            out.Say(c.Line("ack", v), "ack", Weight::Optional);
        }
    }
    // The reply ends with this line instead of a new question, so depth stays put and the topic
    // stays open for a fuller answer.
    if (!answered && m.IsShort()) {
        out.Say(c.Line("short_answer", v), "short_answer", Weight::Essential);
        return;
    }
    if (!answered && m.WordCount() <= 2 && (m.IsYes() || m.IsNo())) {
        out.Say(c.Line(m.IsYes() ? "yes_more" : "no_why", v), "yes_no", Weight::Essential);
        return;
    }
    AskNext(m, v, out);
}

void FreeConversation::AskNext(const LearnerMessage& m, Variety v, ReplyBuilder& out) {
    // With a limit of 3, an opener sets depth to 1 and two more questions bring it to 3; the next
    // call then changes topic. Running out of usable questions falls through to the same change
    // earlier.
    if (depth < kQuestionsPerTopic) {
        if (m.Hook() && AskFollowUp(*m.Hook(), v, out)) {
            ++depth;
            return;
        }
        if (AskTopicQuestion(&m, out)) {
            ++depth;
            return;
        }
    }
    out.Say(c.Line("new_topic", v), "new_topic", Weight::Optional);
    OpenTopic(NextTopic(v), out);
}

bool FreeConversation::AskFollowUp(const FollowUpHook& hook, Variety v, ReplyBuilder& out) {
    const std::string name = "follow_up_" + hook.pattern;
    // A pattern without a line in the data returns false, which lets the caller fall back to a
    // prepared question.
    if (!c.Data().HasLine(name)) return false;
    const std::string firstWord = hook.thing.substr(0, hook.thing.find(' '));
    Slots extra{{"verb", hook.verb}, {"thing", hook.thing}, {"extra", hook.extra}};
    // The article has to suit the word right after it: for "old car" it is chosen by "old", not
    // "car". A thing of one word has no space, so substr keeps it whole.
    extra["a_thing"] = std::string(lexicon::Article(firstWord)) + " " + hook.thing;
    return out.Say(c.Line(name, v), "follow_up", Weight::Essential, extra);
}

// Works through the topic's questions in order and returns false once none is left. The counter is
// a reference, so skipped questions stay used up: if 0 and 1 are passed over, 2 is asked and the
// counter ends at 3.
bool FreeConversation::AskTopicQuestion(const LearnerMessage* said, ReplyBuilder& out) {
    const DialogueLine& questions = c.Data().Topics()[topic].followUps;
    std::size_t& used = followUpsUsed[topic];
    // A question about what the learner has just told ("his name is Max" → not "What's your pet's
    // name?") is passed over.
    while (used < questions.variants.size() &&
           ((said && said->SharesContentWordWith(questions.variants[used])) ||
            AlreadyTold(questions.variants[used])))
        ++used;
    if (used >= questions.variants.size()) return false;
    return out.SayVariant(questions, used++, Weight::Essential);
}

// Every later lookup uses next as an index, so it must be a valid topic. The opener itself counts
// as the first question.
void FreeConversation::OpenTopic(std::size_t next, ReplyBuilder& out) {
    topic = next;
    visited[topic] = true;
    depth = 1;
    const FreeTopic& t = c.Data().Topics()[topic];
    if (followUpsUsed[topic] >= t.followUps.variants.size())
        followUpsUsed[topic] = 0;  // back for a second round
    out.Say(c.EasyEnglish() ? t.openerEasy : t.opener, "opener", Weight::Essential);
}

// Scans from a varied start and wraps round: with 4 topics and start 2 it tries 2, 3, 0, 1. The
// data needs at least one topic, as the remainder by n is undefined for zero.
std::size_t FreeConversation::NextTopic(Variety v) const {
    const std::size_t n = c.Data().Topics().size();
    const std::size_t start = v.With("next_topic").Pick(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t candidate = (start + k) % n;
        if (!visited[candidate]) return candidate;
    }
    return (topic + 1) % n;  // every topic visited: go round again
}

// A known goal rules out questions about learning English. Otherwise only messages before the one
// being answered are searched; AskTopicQuestion checks the current one itself through said.
bool FreeConversation::AlreadyTold(std::string_view question) const {
    const std::string q(question);
    if (!c.Goal().empty() &&
        (q.find("improve your English") != std::string::npos ||
         q.find("learning English") != std::string::npos || q.find("learn English") != std::string::npos)) {
        return true;
    }
    for (std::size_t t = 0; t < answering && t < c.Learner().size(); ++t) {
        const LearnerMessage& said = c.Learner()[t];
        if (q.find("your name") != std::string::npos && !said.LearnerName().empty()) return true;
        if (q.find("where are you from") != std::string::npos && !said.Hometown().empty()) return true;
        if (said.SharesContentWordWith(question)) return true;
    }
    return false;
}

// Returns nothing when there is no goal or no topic has the chosen id, and Opening then falls back
// to NextTopic.
std::optional<std::size_t> FreeConversation::GoalTopic() const {
    const std::string& goal = c.Goal();
    if (goal.empty()) return std::nullopt;
    std::string_view id;
    if (goal.find("travel") != std::string::npos) {
        id = "travel";
    } else if (goal.find("work") != std::string::npos || goal.find("study") != std::string::npos ||
               goal.find("exam") != std::string::npos) {
        id = "work_study";
    } else if (goal.find("movie") != std::string::npos || goal.find("music") != std::string::npos) {
        id = "movies";
    } else if (goal.find("daily") != std::string::npos) {
        id = "hobbies";
    }
    const std::vector<FreeTopic>& topics = c.Data().Topics();
    for (std::size_t i = 0; i < topics.size(); ++i) {
        if (topics[i].id == id) return i;
    }
    return std::nullopt;
}

// The current topic is returned as soon as it matches, even if an earlier one matched too;
// otherwise the first match in data order wins.
std::optional<std::size_t> FreeConversation::TopicOf(const LearnerMessage& m) const {
    const std::vector<FreeTopic>& topics = c.Data().Topics();
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        if (m.FirstKeyword(topics[i].keywords)) {
            if (i == topic) return i;  // staying on the current topic wins ties
            if (!best) best = i;
        }
    }
    return best;
}

}  // namespace velunora::server
