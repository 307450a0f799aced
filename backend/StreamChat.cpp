// ApiClient::StreamChat: the streamed tutor reply, framed by SseHandler as the bytes arrive.
#include <memory>

#include "backend/ApiClient.h"
#include "backend/FailureCause.h"
#include "backend/SseHandler.h"
#include "engine/core/Log.h"

namespace tutor {
namespace {

// Reads one event's data; a body that is not a record is skipped with a warning so the rest of the
// reply still arrives.
template <typename Event>
std::optional<Event> ReadEvent(const std::string& name, const std::string& data) {
    try {
        return engine::FromJson<Event>(data);
    } catch (const engine::JsonError&) {
        engine::Log::Warning("chat: bad event data: " + name);
        return std::nullopt;
    }
}

}  // namespace

engine::Task<void> ApiClient::StreamChat(ChatRequest body,
                                         std::function<void(const SentenceEvent&)> onSentence,
                                         std::function<void(const CorrectionEvent&)> onCorrection,
                                         std::function<void(const DoneEvent&)> onDone,
                                         engine::CancellationToken ct) {
    engine::HttpRequest request = Build("POST", "/chat/stream", engine::ToJson(body));
    bool serverError = false;
    auto dispatch = [&](const std::string& name, const std::string& data) {
        if (name == "sentence") {
            if (auto e = ReadEvent<SentenceEvent>(name, data)) onSentence(*e);
        } else if (name == "correction") {
            if (!onCorrection) return;
            if (auto e = ReadEvent<CorrectionEvent>(name, data)) onCorrection(*e);
        } else if (name == "done") {
            if (auto e = ReadEvent<DoneEvent>(name, data)) onDone(*e);
        } else if (name == "error") {
            serverError = true;
        }
    };
    // The handler refers to this frame's locals: the request is aborted or finished before they go away,
    // and an aborted request delivers nothing more.
    auto events = std::make_shared<SseHandler>(dispatch);
    request.SetReceiveHandler(events);
    request.Send();

    // Resumes as soon as the stream ends (or aborts it when ct is cancelled), not at the next frame.
    co_await request.WaitAsync(ct);

    if (request.StatusCode() == 402) throw InsufficientCreditsException();
    if (!events->Error().empty())
        throw HttpStatusError(request.StatusCode(), "chat failed (" + std::to_string(request.StatusCode()) +
                                                        "): " + events->Error());
    if (!request.Succeeded())
        throw RequestFailure(
            request, "chat failed (" + std::to_string(request.StatusCode()) + "): " + request.ErrorText());
    if (serverError) throw TutorUnavailableException();
}

}  // namespace tutor
