/*
 * Leads the learner through a fixed list of questions, one per turn, with a short reaction in
 * between. The position is kept in next, which AskNext moves on as it asks, so during a turn the
 * question being answered is next - 1. Turn first handles repeats and whatever Listen recognises,
 * then reacts, then asks or closes. After the closing each turn gets the same final line.
 */
#include "server/tutor/PlacementInterview.h"

#include <stdexcept>

#include "server/tutor/SmallTalk.h"

namespace velunora::server {
// AskNext indexes the list with next and Turn closes at Questions, so a shorter list would be read
// past its end and a longer one never finished.
PlacementInterview::PlacementInterview(const Conversation& c) : ConversationKind(c) {
    if (c.Data().PlacementQuestions().size() != Questions) {
        throw std::runtime_error("dialogue data: the placement needs exactly seven questions");
    }
}

void PlacementInterview::Opening(const LearnerMessage* first, ReplyBuilder& out) {
    const Variety v = c.ForTurn(0);
    out.Say(c.Line("placement_greeting", v), "greeting");
    out.Say(c.Line("placement_explain", v), "explain", Weight::Optional);
    // A learner who starts by introducing themselves has already answered the first question.
    if (first && !first->LearnerName().empty() && !first->Hometown().empty()) {
        out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
        next = 1;
    } else if (first && !first->LearnerName().empty()) {
        out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
        // Stands in for the first question when only the name is known. With next at 1 the reply
        // is handled as the answer to that question.
        out.Say(c.Line("placement_where_from", v), "where_from", Weight::Essential);
        next = 1;
        return;
    }
    AskNext(out);
}

void PlacementInterview::Turn(std::size_t turn, ReplyBuilder& out) {
    const LearnerMessage& m = c.Learner()[turn];
    const Variety v = c.ForTurn(turn);
    if (closed) {
        out.Say(c.Line("placement_done", v), "done", Weight::Essential);
        return;
    }
    // Returns without touching next, so the same question stays open.
    if (RepeatLastQuestion(m, v, out)) return;
    switch (Listen(turn, v, out, true)) {
        case Heard::Done:
            return;
        case Heard::Answered:
            AskAgain(out);
            return;
        case Heard::Declined:
        case Heard::Consoled:
            break;  // the question counts as answered: the next one follows
        case Heard::Nothing:
            ReactToAnswer(turn, v, out);
            break;
    }
    // Tested after the reaction, so the seventh answer still gets its response before the closing.
    // next reaches 7 when the last question is asked, one turn before this holds.
    if (next >= Questions) {
        out.Say(c.Line("placement_closing", v), "closing", Weight::Essential);
        out.Say(c.Line("placement_closing_praise", v), "closing_praise", Weight::Essential);
        closed = true;
        return;
    }
    AskNext(out);
}

// One short sentence about the answer: what the question's reactions find in it, or else a word on
// its length: a gentle thanks for a word or two, praise for a long answer.
void PlacementInterview::ReactToAnswer(std::size_t turn, Variety v, ReplyBuilder& out) {
    const LearnerMessage& m = c.Learner()[turn];
    if (m.IsDontKnow()) {
        out.Say(c.Line("placement_no_answer", v), "no_answer");
        return;
    }
    if (SmallTalk::AnswerAboutTutor(c, m, v, out, nullptr)) return;
    if (next > 0) {
        for (const Reaction& r : c.Data().PlacementQuestions()[next - 1].reactions) {
            if (const auto word = m.FirstKeyword(r.keywords)) {
                // Say fails when no phrasing can be filled; the search then goes on to the next
                // matching reaction.
                if (out.Say(r.say, "reaction", Weight::Normal, {{"word", *word}})) return;
            }
        }
    }
    // A name gets this greeting only while the first question is being answered.
    if (!m.LearnerName().empty() && next <= 1) {
        out.Say(c.Line("nice_to_meet_named", v), "nice_to_meet");
    } else if (m.WordCount() < 4) {
        out.Say(c.Line("placement_short", v), "short");
    } else if (m.WordCount() >= 12) {
        PraiseOrAck(turn, v, out);
    } else {
        out.Say(c.Line("placement_ack", v), "ack");
    }
}

// Needs next below Questions; Turn checks this before calling.
void PlacementInterview::AskNext(ReplyBuilder& out) {
    const PlacementQuestion& question = c.Data().PlacementQuestions()[next];
    out.Say(question.ask, "question", Weight::Essential);
    ++next;
}

}  // namespace velunora::server
