#include "server/service/ChatService.h"

#include <tuple>

#include <memory>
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
#include "server/service/Storage.h"
#include "server/service/StorageLimits.h"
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

// One reply on its way out: the events still to send, and the hold that pays for them.
struct ChatService::Delivery {
    std::shared_ptr<http::ResponseStream> stream;
    std::shared_ptr<CreditHold> hold;
    std::string learnerText;
    std::vector<std::string> sentences;  // "sentence" event data, in speaking order
    std::vector<std::string> texts;      // the sentences' words
    std::size_t delivered = 0;           // sentences written while the learner was still there
    std::string correction;              // "correction" event data, empty when there is none
    double creditsPerMinute = 0;
    std::int64_t learner = 0;

    int DeliveredCost() const {
        std::vector<std::string> spoken(texts.begin(),
                                        texts.begin() + static_cast<std::ptrdiff_t>(delivered));
        return CreditsForExchange(EstimatedSpokenMinutes(learnerText, spoken), creditsPerMinute);
    }

    // A learner who leaves in the middle of a reply pays for the sentences that reached them.
    ~Delivery() {
        if (!hold || delivered == 0) return;
        try {
            hold->Settle(DeliveredCost());
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("chat: cannot settle a dropped turn: ") + error.what());
        }
    }
};

ChatService::ChatService(Storage& storage, ITutor& tutor, Clock clock, double creditsPerMinute,
                         std::chrono::milliseconds sentencePause)
    : storage(storage),
      tutor(tutor),
      clock(std::move(clock)),
      creditsPerMinute(creditsPerMinute),
      sentencePause(sentencePause) {
    storage.Write([](Sql& sql) { Ledger::ReleaseAllHolds(sql); });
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
    std::tie(turn.learnerLevel, turn.learnerGoal) = storage.Read([&](Sql& sql) {
        auto& row = sql.Prepare("SELECT cefr_level, goal FROM learners WHERE id = ?");
        if (!row.BindInt64(1, learner).Step()) throw http::HttpError(404, "no such learner");
        return std::pair{row.Text(0), row.Text(1)};
    });

    std::shared_ptr<CreditHold> hold =
        CreditHold::Take(storage, clock, learner, MostCreditsForTurn(learnerText, creditsPerMinute), "chat");

    auto response = http::Response::Stream(
        200, "text/event-stream; charset=utf-8",
        [this, learner, hold, turn = std::move(turn)](std::shared_ptr<http::ResponseStream> stream) {
            // NOTE: the built-in tutor answers in microseconds, so it runs on the io thread; a tutor that
            // waits on a model server must not, and will need a worker of its own.
            TutorReply reply;
            try {
                reply = tutor.Reply(turn);
                if (reply.sentences.empty()) throw std::runtime_error("the reply has no sentence");
            } catch (const std::exception& error) {
                engine::Log::Warning(std::string("chat: tutor failed: ") + error.what());
                hold->Release();
                stream->WriteEvent("error", ErrorData);
                stream->End();
                return;
            }
            auto delivery = std::make_shared<Delivery>();
            delivery->stream = std::move(stream);
            delivery->hold = hold;
            delivery->learnerText = turn.messages.back().content;
            delivery->creditsPerMinute = creditsPerMinute;
            delivery->learner = learner;
            for (const auto& s : reply.sentences) {
                delivery->sentences.push_back(engine::ToJson(wire::SentenceEvent{s.emotion, s.text}));
                delivery->texts.push_back(s.text);
            }
            if (reply.correction)
                delivery->correction =
                    engine::ToJson(wire::CorrectionEvent{reply.correction->sentence, reply.correction->tip});
            Send(delivery, 0);
        });
    response.SetHeader("Cache-Control", "no-store");
    return response;
}

void ChatService::Send(const std::shared_ptr<Delivery>& delivery, std::size_t next) {
    if (delivery->stream->IsClosed()) return;
    delivery->stream->WriteEvent("sentence", delivery->sentences[next]);
    ++delivery->delivered;
    if (next + 1 == delivery->sentences.size()) {
        Finish(delivery);
        return;
    }
    // The stream drops this when the learner has gone away; the delivery then settles what was sent.
    delivery->stream->After(sentencePause, [this, delivery, next] { Send(delivery, next + 1); });
}

void ChatService::Finish(const std::shared_ptr<Delivery>& delivery) {
    auto& stream = *delivery->stream;
    if (!delivery->correction.empty()) stream.WriteEvent("correction", delivery->correction);
    if (stream.IsClosed()) return;
    std::shared_ptr<CreditHold> hold = std::move(delivery->hold);
    try {
        auto settled = hold->Settle(delivery->DeliveredCost(), [&](Sql& sql, std::int64_t now) {
            LearnerService::RecordPracticeDay(sql, delivery->learner, now);
        });
        stream.WriteEvent("done", engine::ToJson(wire::DoneEvent{settled.Charged, settled.Balance}));
    } catch (const std::exception& error) {
        engine::Log::Warning(std::string("chat: cannot settle the turn: ") + error.what());
        hold->Release();
        stream.WriteEvent("error", ErrorData);
    }
    stream.End();
}

}  // namespace velunora::server
