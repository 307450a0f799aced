#include "server/tutor/FreeConversation.h"

#include <algorithm>

#include "server/tutor/Lexicon.h"
#include "server/tutor/SmallTalk.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

// Questions per topic before the tutor moves on, so that one topic never wears thin.
constexpr std::size_t kQuestionsPerTopic = 3;

bool SharesContentWord(std::string_view question, const LearnerMessage& said) {
    static constexpr std::string_view kCommon[] = {
        "what", "your", "have",  "like",    "with",  "this", "that",      "there",   "about",
        "does", "when", "where", "which",   "would", "they", "them",      "their",   "from",
        "most", "more", "some",  "much",    "many",  "make", "very",      "really",  "been",
        "were", "want", "think", "usually", "best",  "ever", "favourite", "favorite"};
    const WordList q(question);
    for (std::size_t i = 0; i < q.Size(); ++i) {
        const std::string& w = q.Lower(i);
        if (w.size() < 4 || std::find(std::begin(kCommon), std::end(kCommon), w) != std::end(kCommon))
            continue;
        const std::string bare = w.ends_with("'s") ? w.substr(0, w.size() - 2) : w;
        if (said.Has(bare)) return true;
    }
    return false;
}

}  // namespace

FreeConversation::FreeConversation(const Conversation& c)
    : ConversationKind(c),
      followUpsUsed(c.Data().Topics().size(), 0),
      visited(c.Data().Topics().size(), false) {}

void FreeConversation::Opening(const LearnerMessage* first, ReplyBuilder& out) {
    const Variety v = c.ForTurn(0);
    out.Say(c.Line("greeting", v), "greeting");
    out.Say(c.Line("introduce", v), "introduce");
    if (first && !first->LearnerName().empty()) out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
    if (first && first->AsksTutor() == QuestionToTutor::HowAreYou) {
        SmallTalk::AnswerAboutTutor(c, *first, v, out, nullptr);
    }
    if (first) {
        if (const auto found = TopicOf(*first)) {
            topic = *found;
            visited[topic] = true;
            depth = 1;
            if (!(first->Hook() && AskFollowUp(*first->Hook(), v, out))) AskTopicQuestion(first, out);
            return;
        }
    }
    OpenTopic(NextTopic(v), out);
}

void FreeConversation::Turn(std::size_t turn, ReplyBuilder& out) {
    const LearnerMessage& m = c.Learner()[turn];
    const Variety v = c.ForTurn(turn);
    if (m.IsGoodbye()) {
        out.Say(c.Line("goodbye", v), "goodbye");
        return;
    }
    if (RepeatLastQuestion(m, v, out)) return;
    if (m.IsNotEnglish()) {
        out.Say(c.Line("english_please", v), "english_please");
        if (!lastQuestion.empty()) out.SayText(Emotion::Neutral, lastQuestion, Weight::Essential);
        return;
    }
    if (m.IsDontKnow()) {
        out.Say(c.Line("dont_know", v), "dont_know");
        OpenTopic(NextTopic(v), out);
        return;
    }
    if (const auto mentioned = TopicOf(m); mentioned && *mentioned != topic) {
        topic = *mentioned;
        visited[topic] = true;
        depth = 0;
    }
    const FreeTopic& current = c.Data().Topics()[topic];
    bool reacted = SmallTalk::React(c, m, v, out);
    const bool answered = SmallTalk::AnswerAboutTutor(c, m, v, out, &current.aboutMe);
    if (!reacted && !answered) {
        for (const Reaction& r : current.reactions) {
            if (const auto word = m.FirstKeyword(r.keywords)) {
                reacted = out.Say(r.say, "reaction", Weight::Normal, {{"word", *word}});
                break;
            }
        }
    }
    if (!reacted && !answered) {
        if (m.WordCount() >= 10) {
            out.Say(c.Line("praise", v), "praise", Weight::Optional);
        } else if (!m.IsShort() && !(m.WordCount() <= 2 && (m.IsYes() || m.IsNo()))) {
            out.Say(c.Line("ack", v), "ack", Weight::Optional);
        }
    }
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
    if (!c.Data().HasLine(name)) return false;
    const std::string firstWord = hook.thing.substr(0, hook.thing.find(' '));
    Slots extra{{"verb", hook.verb}, {"thing", hook.thing}, {"extra", hook.extra}};
    extra["a_thing"] = std::string(lexicon::Article(firstWord)) + " " + hook.thing;
    return out.Say(c.Line(name, v), "follow_up", Weight::Essential, extra);
}

bool FreeConversation::AskTopicQuestion(const LearnerMessage* said, ReplyBuilder& out) {
    const DialogueLine& questions = c.Data().Topics()[topic].followUps;
    std::size_t& used = followUpsUsed[topic];
    // A question about what the learner has just told ("his name is Max" → not "What's your pet's
    // name?") is passed over.
    while (used < questions.variants.size() && said && SharesContentWord(questions.variants[used], *said))
        ++used;
    if (used >= questions.variants.size()) return false;
    return out.SayVariant(questions, used++, Weight::Essential);
}

void FreeConversation::OpenTopic(std::size_t next, ReplyBuilder& out) {
    topic = next;
    visited[topic] = true;
    depth = 1;
    const FreeTopic& t = c.Data().Topics()[topic];
    if (followUpsUsed[topic] >= t.followUps.variants.size())
        followUpsUsed[topic] = 0;  // back for a second round
    out.Say(c.EasyEnglish() ? t.openerEasy : t.opener, "opener", Weight::Essential);
}

std::size_t FreeConversation::NextTopic(Variety v) const {
    const std::size_t n = c.Data().Topics().size();
    const std::size_t start = v.With("next_topic").Pick(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t candidate = (start + k) % n;
        if (!visited[candidate]) return candidate;
    }
    return (topic + 1) % n;  // every topic visited: go round again
}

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
