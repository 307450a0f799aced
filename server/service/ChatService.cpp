#include "server/service/ChatService.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "server/http/HttpError.h"
#include "server/http/ResponseStream.h"
#include "server/service/ChatPricing.h"
#include "server/service/CreditHold.h"
#include "server/service/LearnerService.h"
#include "server/service/Ledger.h"
#include "server/service/Metrics.h"
#include "server/service/StorageLimits.h"
#include "server/service/Store.h"
#include "server/tutor/Scenarios.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {
namespace {

constexpr std::string_view ErrorData = R"({"error":"tutor_unavailable"})";

bool IsKnownScenario(const std::string& id) {
    for (const auto& s : Scenarios())
        if (s.id == id) return true;
    return false;
}

}  // namespace

// One reply on its way out, fed by the tutor from whatever thread it writes on, and the hold that pays
// for it. Sentences are written the moment they arrive unless the previous one went out less than a
// pause ago; the correction and the charge follow the last sentence. It holds nothing of the
// ChatService, so a tutor that finishes late (during shutdown) still finds everything it touches alive.
class ChatService::Delivery final : public TutorReplySink, public std::enable_shared_from_this<Delivery> {
  public:
    Delivery(std::shared_ptr<http::ResponseStream> stream, std::shared_ptr<CreditHold> hold,
             double creditsPerMinute, std::chrono::milliseconds pause, std::int64_t learner,
             std::string learnerText)
        : stream(std::move(stream)),
          hold(std::move(hold)),
          creditsPerMinute(creditsPerMinute),
          pause(pause),
          learner(learner),
          learnerText(std::move(learnerText)) {
        Metrics::Process().StreamOpened();
    }

    // A learner who leaves in the middle of a reply pays for the sentences that reached them.
    ~Delivery() override {
        Metrics::Process().StreamClosed();
        if (!hold || delivered == 0) return;
        try {
            Metrics::Process().CreditsCharged(hold->Settle(DeliveredCost()).Charged);
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("chat: cannot settle a dropped turn: ") + error.what());
        }
    }

    void Sentence(TutorSentence sentence) override {
        {
            std::lock_guard lock(mutex);
            texts.push_back(sentence.text);
            pending.push_back(engine::ToJson(wire::SentenceEvent{sentence.emotion, sentence.text}));
            if (pumping) return;
            pumping = true;
        }
        Pump();
    }

    void Correction(TutorCorrection correction) override {
        std::lock_guard lock(mutex);
        this->correction = engine::ToJson(wire::CorrectionEvent{correction.sentence, correction.tip});
    }

    void End() override {
        {
            std::lock_guard lock(mutex);
            ended = true;
            if (pumping) return;
            pumping = true;
        }
        Pump();
    }

    void Fail(std::string reason) override {
        engine::Log::Warning("chat: tutor failed: " + reason);
        {
            std::lock_guard lock(mutex);
            failed = true;
            if (pumping) return;
            pumping = true;
        }
        Pump();
    }

  private:
    int DeliveredCost() const {
        std::vector<std::string> spoken(texts.begin(),
                                        texts.begin() + static_cast<std::ptrdiff_t>(delivered));
        return CreditsForExchange(EstimatedSpokenMinutes(learnerText, spoken), creditsPerMinute);
    }

    // Writes what is due, then either waits out the pause or stops until the tutor sends more. Only one
    // Pump runs at a time (the `pumping` flag).
    void Pump() {
        std::unique_lock lock(mutex);
        if (stream->IsClosed()) return;  // the learner went away; the destructor settles what they heard
        if (!pending.empty()) {
            std::string data = std::move(pending.front());
            pending.pop_front();
            ++delivered;
            lock.unlock();
            stream->WriteEvent("sentence", data);
            if (pause.count() > 0) {
                // The stream drops this when the learner has gone away, and with it the rest of the turn.
                stream->After(pause, [self = shared_from_this()] { self->Pump(); });
                return;
            }
            Pump();
            return;
        }
        if (failed || (ended && delivered == 0)) {
            lock.unlock();
            if (!failed) engine::Log::Warning("chat: tutor failed: the reply has no sentence");
            hold->Release();
            hold.reset();
            Metrics::Process().Turn("failed");
            stream->WriteEvent("error", ErrorData);
            stream->End();
            return;
        }
        if (!ended) {
            pumping = false;
            return;
        }
        lock.unlock();
        Finish();
    }

    // Correction, charge and "done".
    void Finish() {
        if (!correction.empty()) stream->WriteEvent("correction", correction);
        if (stream->IsClosed()) return;
        std::shared_ptr<CreditHold> settling = std::move(hold);
        try {
            auto settled = settling->Settle(DeliveredCost(), [&](StoreTx& tx, std::int64_t now) {
                LearnerService::RecordPracticeDay(tx, learner, now);
            });
            stream->WriteEvent("done", engine::ToJson(wire::DoneEvent{settled.Charged, settled.Balance}));
            Metrics::Process().Turn("answered");
            Metrics::Process().CreditsCharged(settled.Charged);
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("chat: cannot settle the turn: ") + error.what());
            Metrics::Process().Turn("failed");
            settling->Release();
            stream->WriteEvent("error", ErrorData);
        }
        stream->End();
    }

    std::shared_ptr<http::ResponseStream> stream;
    std::shared_ptr<CreditHold> hold;
    double creditsPerMinute;
    std::chrono::milliseconds pause;
    std::int64_t learner;
    std::string learnerText;

    std::mutex mutex;
    std::deque<std::string> pending;  // "sentence" event data not written yet
    std::vector<std::string> texts;   // every sentence received, in order
    std::size_t delivered = 0;        // sentences written while the learner was still there
    std::string correction;           // "correction" event data, empty when there is none
    bool pumping = false, ended = false, failed = false;
};

ChatService::ChatService(Store& store, ITutor& tutor, Clock clock, double creditsPerMinute,
                         std::chrono::milliseconds sentencePause)
    : store(store),
      tutor(tutor),
      clock(std::move(clock)),
      creditsPerMinute(creditsPerMinute),
      sentencePause(sentencePause) {
    store.Write([this](StoreTx& tx) { Ledger::ReleaseStaleHolds(tx, this->clock()); });
}

http::Response ChatService::Stream(std::int64_t learner, const wire::ChatRequest& request) {
    if (request.messages.empty() || request.messages.back().role != "user")
        throw http::HttpError(400, "invalid messages: the conversation must end with the learner's message");
    std::size_t conversationBytes = 0;
    for (const auto& m : request.messages)
        conversationBytes += m.content.size();
    if (request.messages.size() > MaxConversationTurns || conversationBytes > MaxConversationBytes)
        throw http::HttpError(413, "conversation_too_long",
                              "a conversation may have at most " + std::to_string(MaxConversationTurns) +
                                  " turns and " + std::to_string(MaxConversationBytes) + " bytes");
    const std::string& learnerText = request.messages.back().content;
    if (learnerText.size() > MaxLearnerTurnBytes)
        throw http::HttpError(413, "turn_too_long",
                              "a message may have at most " + std::to_string(MaxLearnerTurnBytes) + " bytes");

    TutorRequest turn;
    for (const auto& m : request.messages)
        turn.messages.push_back({m.role, m.content});
    turn.characterName = request.character.name.empty() ? "Vela" : request.character.name;
    turn.persona = request.character.persona;
    // A topic this server does not know (an old deep link, say) is talked about freely.
    if (IsKnownScenario(request.scenario_id)) turn.scenarioId = request.scenario_id;
    turn.placement = request.placement;
    auto profile = store.Read([&](StoreTx& tx) { return tx.Profile(learner); });
    if (!profile) throw http::HttpError(404, "no such learner");
    turn.learnerLevel = profile->CefrLevel;
    turn.learnerGoal = profile->Goal;

    std::shared_ptr<CreditHold> hold =
        CreditHold::Take(store, clock, learner, MostCreditsForTurn(learnerText, creditsPerMinute), "chat");

    auto response = http::Response::Stream(
        200, "text/event-stream; charset=utf-8",
        [this, learner, hold, turn = std::move(turn)](std::shared_ptr<http::ResponseStream> stream) {
            auto delivery = std::make_shared<Delivery>(std::move(stream), hold, creditsPerMinute,
                                                       sentencePause, learner, turn.messages.back().content);
            tutor.Stream(turn, std::move(delivery));
        });
    response.SetHeader("Cache-Control", "no-store");
    return response;
}

}  // namespace velunora::server
