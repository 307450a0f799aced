#include "server/service/ChatService.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "server/http/HttpError.h"
#include "server/http/ResponseStream.h"
#include "server/service/ChatPricing.h"
#include "server/service/LearnerService.h"
#include "server/service/Ledger.h"
#include "server/service/Storage.h"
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

// One reply on its way out: the events still to send and what the turn costs once they are sent.
struct ChatService::Delivery {
    std::shared_ptr<http::ResponseStream> stream;
    std::vector<std::string> sentences;  // "sentence" event data, in speaking order
    std::string correction;              // "correction" event data, empty when there is none
    int credits = 0;
    std::int64_t learner = 0;
};

ChatService::ChatService(Storage& storage, ITutor& tutor, Clock clock, double creditsPerMinute,
                         std::chrono::milliseconds sentencePause)
    : storage(storage),
      tutor(tutor),
      clock(std::move(clock)),
      creditsPerMinute(creditsPerMinute),
      sentencePause(sentencePause) {}

http::Response ChatService::Stream(std::int64_t learner, const wire::ChatRequest& request) {
    if (request.messages.empty() || request.messages.back().role != "user")
        throw http::HttpError(400, "invalid messages: the conversation must end with the learner's message");

    TutorRequest turn;
    for (const auto& m : request.messages)
        turn.messages.push_back({m.role, m.content});
    turn.characterName = request.character.name.empty() ? "Vela" : request.character.name;
    turn.persona = request.character.persona;
    // A topic this server does not know (an old deep link, say) is talked about freely.
    if (IsKnownScenario(request.scenario_id)) turn.scenarioId = request.scenario_id;
    turn.placement = request.placement;

    auto [balance, level] = storage.Read([&](Sql& sql) {
        auto& row = sql.Prepare("SELECT balance, cefr_level FROM learners WHERE id = ?");
        if (!row.BindInt64(1, learner).Step()) throw http::HttpError(404, "no such learner");
        return std::pair{row.Int(0), row.Text(1)};
    });
    if (balance <= 0) throw http::HttpError(402, "insufficient_credits");
    turn.learnerLevel = level;

    auto response = http::Response::Stream(
        200, "text/event-stream; charset=utf-8",
        [this, learner, turn = std::move(turn)](std::shared_ptr<http::ResponseStream> stream) {
            // NOTE: the built-in tutor answers in microseconds, so it runs on the io thread; a tutor that
            // waits on a model server must not, and will need a worker of its own.
            TutorReply reply;
            try {
                reply = tutor.Reply(turn);
                if (reply.sentences.empty()) throw std::runtime_error("the reply has no sentence");
            } catch (const std::exception& error) {
                engine::Log::Warning(std::string("chat: tutor failed: ") + error.what());
                stream->WriteEvent("error", ErrorData);
                stream->End();
                return;
            }
            auto delivery = std::make_shared<Delivery>();
            delivery->stream = std::move(stream);
            delivery->learner = learner;
            std::vector<std::string> texts;
            for (const auto& s : reply.sentences) {
                delivery->sentences.push_back(engine::ToJson(wire::SentenceEvent{s.emotion, s.text}));
                texts.push_back(s.text);
            }
            if (reply.correction)
                delivery->correction =
                    engine::ToJson(wire::CorrectionEvent{reply.correction->sentence, reply.correction->tip});
            delivery->credits = CreditsForExchange(
                EstimatedSpokenMinutes(turn.messages.back().content, texts), creditsPerMinute);
            Send(delivery, 0);
        });
    response.SetHeader("Cache-Control", "no-store");
    return response;
}

void ChatService::Send(const std::shared_ptr<Delivery>& delivery, std::size_t next) {
    delivery->stream->WriteEvent("sentence", delivery->sentences[next]);
    if (next + 1 == delivery->sentences.size()) {
        Finish(delivery);
        return;
    }
    // The stream drops this when the learner has gone away, and with it the charge.
    delivery->stream->After(sentencePause, [this, delivery, next] { Send(delivery, next + 1); });
}

void ChatService::Finish(const std::shared_ptr<Delivery>& delivery) {
    auto& stream = *delivery->stream;
    if (!delivery->correction.empty()) stream.WriteEvent("correction", delivery->correction);
    if (stream.IsClosed()) return;
    try {
        std::int64_t now = clock();
        wire::DoneEvent done = storage.Write([&](Sql& sql) {
            int charged = Ledger::Charge(sql, delivery->learner, delivery->credits, "chat", "", now);
            LearnerService::RecordPracticeDay(sql, delivery->learner, now);
            return wire::DoneEvent{charged, Ledger::Balance(sql, delivery->learner)};
        });
        stream.WriteEvent("done", engine::ToJson(done));
    } catch (const std::exception& error) {
        engine::Log::Warning(std::string("chat: cannot settle the turn: ") + error.what());
        stream.WriteEvent("error", ErrorData);
    }
    stream.End();
}

}  // namespace velunora::server
