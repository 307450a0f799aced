// The streamed chat against a scripted server: order of callbacks, the errors that end a stream, and
// cancellation while the reply is still on its way.
#include <chrono>

#include "backend/SseHandler.h"
#include "engine/core/Log.h"
#include "tests/backend/ApiClientFixture.h"

using namespace tutor;
using tutor::testing::ApiClientTest;
using namespace std::chrono_literals;

namespace {

// Chat replies are scripted event by event, and each callback StreamChat makes is written down as
// one line of text, so comparing a single vector checks both content and order. Event frames one
// server event with its closing blank line; Recorder starts the stream with a fixed message and
// keeps the lines. The tests then look at how the task ended: without error, with an exception or
// cancelled. The callbacks point back at the Recorder, so it must outlive the stream.
std::string Event(const std::string& name, const std::string& data) {
    return "event: " + name + "\ndata: " + data + "\n\n";
}

struct Recorder {
    std::vector<std::string> calls;
    // The body is local and gone once this returns, while the task may still be running, so
    // StreamChat must have taken what it needs by then. Repeated calls add to the same list.
    engine::Task<void> Stream(ApiClient& api, engine::CancellationToken ct = {}) {
        ChatRequest body;
        body.messages.push_back({"user", "I goed to school"});
        return api.StreamChat(
            body, [this](const SentenceEvent& e) { calls.push_back("sentence " + e.emotion + " " + e.text); },
            [this](const CorrectionEvent& e) { calls.push_back("correction " + e.sentence); },
            [this](const DoneEvent& e) { calls.push_back("done " + std::to_string(e.balance)); }, ct);
    }
};

}  // namespace

TEST_F(ApiClientTest, StreamDeliversEventsInOrderAndSendsTheRequestBody) {
    // The chunks do not line up with the events: the second holds two events, and the last one is
    // split in the middle of its JSON.
    server.Script("POST", "/chat/stream",
                  Reply{.Chunks = {Event("sentence", R"({"emotion":"Happy","text":"Hi!"})"),
                                   Event("correction", R"({"sentence":"I went to school","tip":"…"})") +
                                       Event("sentence", R"({"emotion":"Thinking","text":"Why?"})"),
                                   "event: done\ndata: {\"credits_charged\":2,", "\"balance\":78}\n\n"},
                        .Pause = 5ms});
    ApiClient api = Client();
    api.Token = "tok";
    Recorder r;
    EXPECT_EQ(FailureOf(r.Stream(api)), "");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sentence Happy Hi!", "correction I went to school",
                                                 "sentence Thinking Why?", "done 78"}));
    auto sent = *server.LastRequest("/chat/stream");
    // Only the message was set by the Recorder; the name Vela, the empty persona and the remaining
    // fields are defaults that are sent all the same.
    EXPECT_EQ(
        sent.Body,
        R"({"messages":[{"role":"user","content":"I goed to school"}],"character":{"name":"Vela","persona":""},"scenario_id":"","placement":false})");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Header("Authorization"), "Bearer tok");
    EXPECT_FALSE(sent.Header("Accept").has_value());
}

TEST_F(ApiClientTest, ErrorEventStillDeliversTheRestThenFails) {
    server.Script(
        "POST", "/chat/stream",
        Reply{.Body = Event("sentence", R"({"text":"One."})") + Event("sentence", R"({"text":"Two."})") +
                      Event("error", "{}") + Event("done", R"({"balance":5})")});
    ApiClient api = Client();
    Recorder r;
    auto task = r.Stream(api);
    engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    // The error event does not stop the reading: the exception comes with the task's end, after
    // the done event behind it has been delivered.
    EXPECT_THROW(task.Result(), TutorUnavailableException);
    // The two spaces come from the missing emotion: "sentence ", an empty string, then " One.".
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sentence  One.", "sentence  Two.", "done 5"}));
}

TEST_F(ApiClientTest, BadEventDataIsSkippedWithAWarning) {
    server.Script(
        "POST", "/chat/stream",
        Reply{.Body = Event("sentence", "{not json") + Event("sentence", R"({"text":"Fine."})") +
                      "event: done\ndata: {\"balance\":1}\n"});  // no final blank line: never dispatched
    ApiClient api = Client();
    Recorder r;
    // The capture is in place before the stream starts, so the warning cannot be missed.
    engine::LogCapture log;
    EXPECT_EQ(FailureOf(r.Stream(api)), "");
    // No done line is recorded, yet the task ended without error: a stream that closes without a
    // done event is not a failure.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sentence  Fine."}));
    EXPECT_TRUE(log.Contains("chat: bad event data: sentence"));
}

TEST_F(ApiClientTest, StreamFailuresByStatus) {
    server.Script("POST", "/chat/stream", Json(402, R"({"error":"insufficient_credits"})"));
    ApiClient api = Client();
    Recorder r;
    auto task = r.Stream(api);
    engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    EXPECT_THROW(task.Result(), InsufficientCreditsException);

    server.Script("POST", "/chat/stream", Json(500, "boom"));
    // The server's text "boom" is left out; after the colon comes only the reason given by the
    // stream or the connection, which is empty here.
    EXPECT_EQ(FailureOf(r.Stream(api)), "chat failed (500): ");

    const std::string refused =
        "http://127.0.0.1:" + std::to_string(velunora::testing::ServerProcess::FreePort());
    ApiClient offline = Client(refused);
    std::string message = FailureOf(r.Stream(offline));
    // The wording of a refused connection is not fixed here, so only the prefix is compared, and
    // the length shows that some reason follows it.
    EXPECT_TRUE(message.starts_with("chat failed (0): ")) << message;
    EXPECT_GT(message.size(), std::string("chat failed (0): ").size());
    // The same recorder was used for all three failures, so this covers each of them.
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(ApiClientTest, AnOverlongEventEndsTheStreamWithItsReason) {
    server.Script("POST", "/chat/stream",
                  Reply{.Body = Event("sentence", R"({"text":"One."})") + "event: sentence\ndata: " +
                                std::string(SseHandler::MaxEventBytes + 10, 'x')});
    ApiClient api = Client();
    Recorder r;
    // The status stays 200 because the reply itself began well; the reason comes from the event
    // handler, which stopped reading.
    EXPECT_EQ(FailureOf(r.Stream(api)), "chat failed (200): an event is larger than " +
                                            std::to_string(SseHandler::MaxEventBytes) + " bytes");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"sentence  One."}));
}

TEST_F(ApiClientTest, CancellingWhileWaitingForTheFirstSentenceAbortsAndCallsNothing) {
    // The 400 ms pause leaves time to cancel before the first sentence is handled.
    server.Script(
        "POST", "/chat/stream",
        Reply{.Chunks = {Event("sentence", R"({"text":"Too late."})"), Event("done", "{}")}, .Pause = 400ms});
    ApiClient api = Client();
    Recorder r;
    engine::CancellationSource cts;
    auto task = r.Stream(api, cts.Token());
    // A few frames let the task get under way, so that the cancellation meets a stream already
    // waiting.
    for (int i = 0; i < 5; ++i)
        engine::Scheduler::Main().RunFrame();
    // Waiting for the reply asks for no frames: the host may sleep until data comes.
    EXPECT_FALSE(engine::Scheduler::Main().HasNextFrameWaiters());
    cts.Cancel();
    engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    EXPECT_TRUE(task.IsCanceled());
    // Frames keep running for a second, longer than the 400 ms pause, so a sentence that still got
    // through after the cancellation would be recorded and fail the check below.
    const auto deadline = std::chrono::steady_clock::now() + 1s;  // past the server's pause
    while (std::chrono::steady_clock::now() < deadline)
        engine::Scheduler::Main().RunFrame();
    EXPECT_TRUE(r.calls.empty());
}
