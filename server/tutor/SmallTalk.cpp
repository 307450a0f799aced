/*
 * Turns what the message's own checks found into the name of a dialogue line, asks the
 * conversation for that line with the given variety, and hands it to the reply builder. Neither
 * method keeps state, so what has been said lives in the builder alone.
 */
#include "server/tutor/SmallTalk.h"

namespace velunora::server {

bool SmallTalk::React(const Conversation& c, const LearnerMessage& m, Variety v, ReplyBuilder& out) {
    // The first match wins, so a message with both good news and a problem gets only the good-news
    // line.
    const char* line = nullptr;
    // "Fine, thanks" is about the learner's day, not thanks for a favour.
    if (m.IsThanks() && m.Feeling() == Mood::None) {
        line = "thanks_reply";
    } else if (m.HasGoodNews()) {
        line = "good_news";
    } else if (m.HasProblem()) {
        line = "problem";
    } else if (m.Feeling() == Mood::Good) {
        line = "feeling_good";
    } else if (m.Feeling() == Mood::Bad) {
        line = "feeling_bad";
    } else if (m.IsGreeting()) {
        line = "greeting_again";
    }
    // With no match line is null, and the short circuit keeps it from reaching c.Line.
    return line && out.Say(c.Line(line, v), line);
}

bool SmallTalk::AnswerAboutTutor(const Conversation& c, const LearnerMessage& m, Variety v, ReplyBuilder& out,
                                 const DialogueLine* aboutMe) {
    switch (m.AsksTutor()) {
        case QuestionToTutor::None:
            return false;
        case QuestionToTutor::HowAreYou:
            return out.Say(c.Line("how_are_you_reply", v), "how_are_you_reply");
        case QuestionToTutor::WhoAreYou:
            out.Say(c.Line("who_are_you", v), "who_are_you");
            // An extra whose result is ignored: the question counts as answered either way.
            out.Say(c.Line("persona", v), "persona", Weight::Optional);
            return true;
        case QuestionToTutor::WhereFrom:
            return out.Say(c.Line("where_from", v), "where_from");
        case QuestionToTutor::HowOld:
            return out.Say(c.Line("how_old", v), "how_old");
        case QuestionToTutor::AreYouReal:
            return out.Say(c.Line("are_you_real", v), "are_you_real");
        case QuestionToTutor::Help:
            return out.Say(c.Line("help_offer", v), "help_offer");
        case QuestionToTutor::AboutYou:
            // Without a topic line, or when Say returns false for it, the general answer is tried.
            if (aboutMe && out.Say(*aboutMe, "about_me")) return true;
            return out.Say(c.Line("about_you", v), "about_you");
        case QuestionToTutor::Other:
            return out.Say(c.Line("cant_answer", v), "cant_answer");
    }
    return false;
}

}  // namespace velunora::server
