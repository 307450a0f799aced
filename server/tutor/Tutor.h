// The tutor behind /chat/stream: given the conversation so far, it writes the next reply as short
// sentences, each with the emotion the avatar shows, plus a correction of the learner's last message.
// The built-in tutor is offline and rule-based; other tutors (a real language model) implement ITutor.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velunora::server {

// One message of the conversation, oldest first.
struct ChatTurn {
    std::string role;  // "user" | "assistant"; other roles are ignored
    std::string content;
};

struct TutorRequest {
    std::vector<ChatTurn> messages;  // ends with the learner's latest message
    std::string characterName;       // the tutor's display name ("Vela" when empty)
    std::string persona;             // free persona text, e.g. "Warm, patient and a little humorous."
    std::string scenarioId;          // one of Scenarios()' ids, or empty for free conversation
    bool placement = false;          // the placement conversation: seven questions, then a warm close
    std::string learnerLevel;        // "A1".."C1", or empty when unknown
    std::string learnerGoal;         // why the learner studies, as the profile says ("travel", "work" …)
};

// One sentence, spoken as a unit. emotion is one of the six names: Neutral Happy Encouraging Thinking
// Surprised Concerned.
struct TutorSentence {
    std::string emotion, text;
};

// The learner's last message rewritten, with a short explanation in Persian.
struct TutorCorrection {
    std::string sentence, tip;
};

struct TutorReply {
    std::vector<TutorSentence> sentences;       // 1..4, in speaking order
    std::optional<TutorCorrection> correction;  // only when the corrector changed something
};

// Receives a reply while it is being written. Calls come one at a time, from any thread: sentences in
// speaking order, at most one correction, then exactly one End or Fail.
class TutorReplySink {
  public:
    virtual ~TutorReplySink() = default;
    virtual void Sentence(TutorSentence sentence) = 0;
    virtual void Correction(TutorCorrection correction) = 0;
    // The reply is complete.
    virtual void End() = 0;
    // No reply could be produced; nothing more follows.
    virtual void Fail(std::string reason) = 0;
};

struct PlacementResult;

class ITutor {
  public:
    virtual ~ITutor() = default;
    // Writes the reply to the request's last learner message. Throws std::runtime_error when no reply
    // can be produced; may be called from any thread.
    virtual TutorReply Reply(const TutorRequest& request) = 0;

    // Streams the reply into sink. The default writes the whole Reply at once, before returning; a tutor
    // that waits on a model server returns at once and calls sink later from a thread of its own.
    virtual void Stream(const TutorRequest& request, std::shared_ptr<TutorReplySink> sink) {
        TutorReply reply;
        try {
            reply = Reply(request);
            if (reply.sentences.empty()) throw std::runtime_error("the reply has no sentence");
        } catch (const std::exception& error) {
            sink->Fail(error.what());
            return;
        }
        for (auto& sentence : reply.sentences)
            sink->Sentence(std::move(sentence));
        if (reply.correction) sink->Correction(std::move(*reply.correction));
        sink->End();
    }

    // Judges the placement interview into result; false leaves it to the rule-based assessment (the
    // default). May block for a bounded time; may be called from any thread.
    virtual bool AssessPlacement(const std::vector<ChatTurn>& transcript, PlacementResult& result) {
        (void)transcript;
        (void)result;
        return false;
    }
};

// The offline tutor: scenario scripts, the placement questions, free conversation and grammar rules.
// Deterministic: the same request always gets the same reply.
std::unique_ptr<ITutor> MakeBuiltinTutor();

}  // namespace velunora::server
