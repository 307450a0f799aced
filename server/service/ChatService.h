// One conversation turn, streamed as server-sent events: a "sentence" event per sentence of the tutor's
// reply as soon as the tutor has written it (never closer together than the sentence pause), a
// "correction" when the learner's message was changed, then "done" with the credits charged and the new
// balance; "error" when the tutor cannot answer (nothing charged).
//
// The most the turn can cost is held before anything is streamed, whatever the tutor; the hold is settled
// to what was delivered when the reply ends or the learner goes away, and freed when the turn fails.
#pragma once

#include <chrono>
#include <cstdint>

#include "server/http/Response.h"
#include "server/service/Clock.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class ITutor;
class Store;

class ChatService {
  public:
    // Frees the holds of turns that a previous run of the server left unfinished.
    ChatService(Store& store, ITutor& tutor, Clock clock, double creditsPerMinute,
                std::chrono::milliseconds sentencePause);

    // HttpError 400 for a request without a learner message at its end, 413 for a learner message longer
    // than MaxLearnerTurnBytes, 402 (before anything is streamed) when the turn cannot be paid for.
    http::Response Stream(std::int64_t learner, const wire::ChatRequest& request);

  private:
    class Delivery;

    Store& store;
    ITutor& tutor;
    Clock clock;
    double creditsPerMinute;
    std::chrono::milliseconds sentencePause;
};

}  // namespace velunora::server
