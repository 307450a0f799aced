#include "server/tutor/BuiltinTutor.h"

#include <stdexcept>

#include "server/tutor/Conversation.h"
#include "server/tutor/Corrector.h"
#include "server/tutor/FreeConversation.h"
#include "server/tutor/PlacementInterview.h"
#include "server/tutor/ScenarioConversation.h"

namespace velunora::server {
namespace {

// Corrections short enough to say back are recast aloud ("Good try, we'd say: I went home."); longer
// ones are only pointed at.
constexpr std::size_t kMaxRecastWords = 12;

bool IsOneShortSentence(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if ((ch == '.' || ch == '!' || ch == '?') &&
            text.find_first_not_of(" .!?\"'", i + 1) != std::string::npos) {
            return false;
        }
    }
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++words;
    }
    return words <= kMaxRecastWords;
}

}  // namespace

TutorReply BuiltinTutor::Reply(const TutorRequest& request) {
    const Conversation c(request, data);
    TutorReply reply;
    if (!request.messages.empty() && request.messages.back().role == "user") {
        reply.correction = Corrector::Correct(request.messages.back().content);
    }

    std::vector<TutorSentence> sentences;
    const ScenarioScript* script = request.scenarioId.empty() ? nullptr : data.Scenario(request.scenarioId);
    if (request.placement) {
        sentences = PlacementInterview(c).Reply();
    } else if (script) {
        sentences = ScenarioConversation(c, *script).Reply();
    } else {
        sentences = FreeConversation(c).Reply();
    }

    // The spoken encouragement goes first, except on the first turn where the greeting does; the
    // placement keeps its rhythm of one reaction and one question.
    if (reply.correction && !request.placement && c.Learner().size() > 1 &&
        sentences.size() < ReplyBuilder::MaxSentences) {
        const Slots slots{{"corrected", reply.correction->sentence}};
        ReplyBuilder note(c.ForTurn(c.Learner().size()).With("correction"), slots);
        const bool recast = IsOneShortSentence(reply.correction->sentence);
        note.Say(c.Line(recast ? "correction_recast" : "correction_note", c.ForTurn(c.Learner().size())),
                 "note");
        std::vector<TutorSentence> spoken = note.Build();
        sentences.insert(sentences.begin(), spoken.begin(), spoken.end());
    }
    if (sentences.empty()) throw std::runtime_error("tutor: no reply could be written");
    reply.sentences = std::move(sentences);
    return reply;
}

std::unique_ptr<ITutor> MakeBuiltinTutor() {
    return std::make_unique<BuiltinTutor>();
}

}  // namespace velunora::server
