// The model tutor under load, against a scripted OpenAI-compatible model server in this process and a
// real velunora-server started with --tutor model:
//   1. our own latency from the model's token that ends the first sentence to the "sentence" event at
//      the app, beside the same token read straight from the model server (the difference is ours);
//   2. many model-backed streams at once, the model writing at a given token rate.
// Prints p50/p99; asserts nothing. Run it on a release build:
//
//   build/release/bench/model_tutor_load [--turns 50] [--streams 200] [--tokens-per-second 25]
//                                        [--tokens 24] [--server PATH]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "engine/io/Sha256.h"
#include "engine/io/Sqlite.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/ScriptedModelServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using velunora::testing::RawHttpClient;
using velunora::testing::ScriptedModelServer;

// Defaults for a run, which main overwrites from the flags. The turns count drives only the first
// part of Run, while streams, tokensPerSecond and tokens drive only the second.
struct Settings {
    int turns = 50;
    int streams = 200;
    int tokensPerSecond = 25;
    int tokens = 24;
    std::filesystem::path server = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";
};

// Converts to floating-point milliseconds, so the fraction survives; a whole-millisecond cast
// would flatten latencies below 1 ms to zero.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its values by copy, because it sorts them and the caller's order must stay as it was. The
// index is p times the count, cut to a whole number and capped at the last element: with 50
// values, p 0.5 picks index 25 and p 0.99 picks 49 (from 49.5), which is the largest. An empty
// list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// An empty list prints zeros with n=0, so n tells a row without samples from a fast one. The check
// before max_element is needed because its result on an empty range can't be dereferenced.
void Report(const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms   (n=%zu)\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Builds the whole request as one string. Connection: close asks the server to end the connection
// after its answer, and StreamClient takes that end as the end of the reply. An empty token leaves
// the Authorization header out, as the sign-in calls and the direct calls to the model server
// need.
std::string PostRequest(const std::string& path, const std::string& body, const std::string& token) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Signs a learner in by one-time code and returns the bearer token. It reads the code from
// dev_code in the answer, so the server must run with --dev, and db must be that same server's
// database. Give each learner on a server a different n, since n makes the phone number.
std::string Learner(std::uint16_t port, engine::Database& db, int n) {
    auto post = [&](const std::string& path, const nlohmann::json& body) {
        RawHttpClient client(port);
        return nlohmann::json::parse(client.Exchange(PostRequest(path, body.dump(), "")).Body);
    };
    // Adding 1000000 keeps the number at eleven digits: n = 3 gives 09361000003.
    std::string phone = "0936" + std::to_string(1000000 + n);
    auto code = post("/auth/request-otp", {{"phone", phone}})["dev_code"];
    std::string token = post("/auth/verify-otp", {{"phone", phone}, {"code", code}})["token"];
    // The sessions table is searched by the SHA-256 hex of the token, not by the token itself, so
    // the token is hashed before it is bound. Writing the balance straight into the table spares
    // the run any purchase calls.
    db.Prepare(
          "UPDATE learners SET balance = 100000000 WHERE id = (SELECT learner_id FROM sessions WHERE "
          "token_hash = ?)")
        .BindText(1, engine::Sha256::Hex(token))
        .Run();
    return token;
}

// The last colon in the URL is the one before the port, and stoi stops at the slash: "5000/v1"
// gives 5000.
std::uint16_t ModelPort(const ScriptedModelServer& model) {
    std::string url = model.BaseUrl();  // http://127.0.0.1:PORT/v1
    return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// Waits until the model server has received `count` reply requests and the writer reached its gate.
void AwaitReplyRequest(const ScriptedModelServer& model, std::size_t count) {
    // The count is a running total over the model server's life, so a caller has to pass the
    // number of all reply requests so far, not 1 for each new one.
    while (model.ReplyRequests() < count)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // A counted request only shows that it arrived. The pause gives the writer time to send the
    // chunks before the gate, so that their delivery doesn't fall into the time measured from
    // opening it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The learner's line holds the mistake "goed", which the correction scripted in Run answers. The
// text is built once and sent unchanged by the turns and by both /chat/stream bursts, so their
// figures rest on the same input.
const std::string ChatBody = nlohmann::json{
    {"messages",
     {{{"role", "assistant"}, {"content", "Hi! What did you do at the weekend?"}},
      {{"role", "user"}, {"content", "Yesterday I goed to the park with my friend."}}}},
    {"character", {{"name", "Vela"}, {"persona", "Warm."}}},
    {"scenario_id", ""},
    {"placement", false}}.dump();

// One streamed request read asynchronously: time until `firstMarker` has arrived and until the end,
// and whether `doneMarker` came.
class StreamClient : public std::enable_shared_from_this<StreamClient> {
  public:
    // Only stores its arguments. Connecting waits for Start, because shared_from_this needs a
    // shared_ptr that already owns the object, and none does during construction.
    StreamClient(asio::io_context& io, tcp::endpoint at, std::string request, std::string firstMarker,
                 std::string doneMarker)
        : socket(io),
          at(at),
          request(std::move(request)),
          firstMarker(std::move(firstMarker)),
          doneMarker(std::move(doneMarker)) {}
    // Call it once, on an object held by a shared_ptr. t0 is the common start of the burst, so the
    // times include connecting and any wait behind other clients.
    void Start(Clock::time_point t0) {
        begin = t0;
        // Each handler holds a shared_ptr to the client, which keeps the socket and the buffers
        // alive while an operation is pending. A failed connect or write starts nothing further,
        // so FirstMs stays -1, Done stays false and Concurrent counts the client as incomplete.
        socket.async_connect(at, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec) return;
            // The buffer only points at the text, so the request has to be a member that lives
            // until the write completes.
            asio::async_write(self->socket, asio::buffer(self->request),
                              [self](boost::system::error_code ec, std::size_t) {
                                  if (!ec) self->Read();
                              });
        });
    }
    // -1 means not reached. TotalMs is set however the reading ends, so it is the time of a whole
    // reply only when Done is true.
    double FirstMs = -1, TotalMs = -1;
    bool Done = false;

  private:
    // Keeps one read pending at a time and starts the next from its own handler, until a read
    // reports an error. The server closing the connection arrives here as such an error and is the
    // normal end.
    void Read() {
        socket.async_read_some(
            asio::buffer(chunk), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                self->received.append(self->chunk.data(), n);
                // Searches all the text so far rather than the new piece, so a marker split over
                // two reads is still found. The test on FirstMs keeps the first arrival when the
                // marker comes again in later events.
                if (self->FirstMs < 0 && self->received.find(self->firstMarker) != std::string::npos)
                    self->FirstMs = Ms(Clock::now() - self->begin);
                if (ec) {
                    self->TotalMs = Ms(Clock::now() - self->begin);
                    // A closed connection alone doesn't show that the reply was finished, so the
                    // end marker decides between a whole reply and one cut short.
                    self->Done = self->received.find(self->doneMarker) != std::string::npos;
                    return;
                }
                self->Read();
            });
    }
    tcp::socket socket;
    tcp::endpoint at;
    std::string request, firstMarker, doneMarker, received;
    // One buffer is enough, since the next read starts only after the last one's bytes were
    // appended to received.
    std::array<char, 4096> chunk{};
    Clock::time_point begin;
};

// Runs `streams` clients at once; prints the first-marker and whole-reply figures.
void Concurrent(const char* what, int streams,
                const std::function<std::shared_ptr<StreamClient>(asio::io_context&, int)>& make) {
    // Only this thread runs the context, so handlers never overlap and the clients need no locks.
    // It is declared before the clients, so their sockets are destroyed before the context they
    // belong to.
    asio::io_context io;
    std::vector<std::shared_ptr<StreamClient>> clients;
    // Taken once before the first client is made, so a later client's figures include the time
    // spent building and starting the earlier ones.
    auto t0 = Clock::now();
    for (int i = 0; i < streams; ++i) {
        clients.push_back(make(io, i));
        clients.back()->Start(t0);
    }
    // Returns when no operation is pending, that is, when each client has read to the end or
    // failed. The results may be read only after that.
    io.run();
    std::vector<double> first, total;
    int incomplete = 0;
    for (const auto& c : clients) {
        // A stream that brought its first marker and then broke off counts here but not among the
        // totals, so the two rows can show different n.
        if (c->FirstMs >= 0) first.push_back(c->FirstMs);
        if (c->Done)
            total.push_back(c->TotalMs);
        else
            ++incomplete;
    }
    std::printf("  %s: %d incomplete\n", what, incomplete);
    Report("first sentence", first);
    Report("whole reply", total);
}

}  // namespace

int Run(const Settings& s);

int main(int argc, char** argv) {
    Settings s;
    // Flags are read as pairs of name and value, hence the step of two.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        // The rate is held at 1 or more because Run divides by it.
        if (flag == "--turns")
            s.turns = std::stoi(value);
        else if (flag == "--streams")
            s.streams = std::stoi(value);
        else if (flag == "--tokens-per-second")
            s.tokensPerSecond = std::max(1, std::stoi(value));
        else if (flag == "--tokens")
            s.tokens = std::max(4, std::stoi(value));
        else if (flag == "--server")
            s.server = value;
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }

    // An exception from Run becomes one line on stderr and exit status 1, apart from the 2 of an
    // unknown flag.
    try {
        return Run(s);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "model_tutor_load: %s\n", error.what());
        return 1;
    }
}

// The order of the setup matters: the model server comes first because its URL goes into the
// server's arguments, and the learners come last because signing in needs the running server and
// its open database.
int Run(const Settings& s) {
    ScriptedModelServer model;
    model.ScriptAnswer(
        R"({"corrected": "Yesterday I went to the park with my friend.", "tip_fa": "گذشتهٔ go می‌شود went."})");
    // Declared before the server and the database, so it is destroyed after both.
    velunora::testing::TempDir dir;
    // The reply delay is 0 so that no set pause between sentences enters the latencies. The
    // one-time-code limits are raised because all the learners sign in from one address, and the
    // connection limit leaves room for the streams of a burst.
    velunora::testing::ServerProcess server(s.server, {"--dev",
                                                       "--data",
                                                       (dir / "data").string(),
                                                       "--sms-spool",
                                                       (dir / "sms").string(),
                                                       "--reply-delay-ms",
                                                       "0",
                                                       "--tutor",
                                                       "model",
                                                       "--model-url",
                                                       model.BaseUrl(),
                                                       "--model-name",
                                                       "bench",
                                                       "--model-timeout-ms",
                                                       "30000",
                                                       "--otp-requests-per-address",
                                                       "1000",
                                                       "--otp-checks-per-address",
                                                       "1000",
                                                       "--max-connections",
                                                       "4096"});
    // This is the file in the server's own --data folder, so the balances Learner writes are the
    // ones the running server reads.
    engine::Database db((dir / "data/velunora.db").string());
    std::vector<std::string> tokens;
    // Twenty learners share the streams in turn: with 200 streams, each has ten open at once.
    for (int i = 0; i < 20; ++i)
        tokens.push_back(Learner(server.Port(), db, i));
    std::printf("velunora-server %s, %u hardware threads\n", s.server.string().c_str(),
                std::thread::hardware_concurrency());

    // 1. The token that ends the first sentence, through us and straight from the model.
    {
        std::vector<double> ours, direct;
        // Counts the requests of both paths, since both end at the same model server: the first
        // turn waits for totals 1 and 2, the second for 3 and 4.
        std::size_t replies = 0;
        for (int i = 0; i < s.turns; ++i) {
            // The two paths take turns within each round, so a slow spell of the machine touches
            // both figures and not just one.
            for (bool throughUs : {true, false}) {
                // The gate stands after the first chunk, so "[Happy] Hello" goes out and " there!
                // ", which ends the sentence, is held back. The reply has to be scripted before
                // the request that will receive it.
                model.ScriptReply({.Chunks = {ScriptedModelServer::Delta("[Happy] Hello"),
                                              ScriptedModelServer::Delta(" there! "),
                                              ScriptedModelServer::Delta("[Thinking] And you?"),
                                              ScriptedModelServer::Done()},
                                   .GateAfter = 1});
                std::unique_ptr<RawHttpClient> client;
                if (throughUs) {
                    client = std::make_unique<RawHttpClient>(server.Port());
                    client->Send(PostRequest("/chat/stream", ChatBody, tokens[0]));
                } else {
                    client = std::make_unique<RawHttpClient>(ModelPort(model));
                    // The message list can stay empty, as the reply is the one scripted above.
                    nlohmann::json ask = {
                        {"model", "bench"}, {"stream", true}, {"messages", nlohmann::json::array()}};
                    client->Send(PostRequest("/v1/chat/completions", ask.dump(), ""));
                }
                AwaitReplyRequest(model, ++replies);
                // The clock starts before the gate opens, so the cost of opening it is in both
                // figures and largely drops out of their difference.
                auto t0 = Clock::now();
                model.OpenGate();
                // Through the server the wait is for the end of the sentence event's JSON, where
                // the full sentence is closed by a quote and a brace; straight from the model it
                // is for the raw token.
                std::string got = client->ReadUntil(throughUs ? "Hello there!\"}" : " there! ");
                (throughUs ? ours : direct).push_back(Ms(Clock::now() - t0));
                const char* end = throughUs ? "event: done" : "[DONE]";
                // Reads the rest so that the reply is over before the next one is scripted. The
                // end may already have come along with the sentence, and waiting for it again
                // would then wait for text that has been read.
                if (got.find(end) == std::string::npos) client->ReadUntil(end);
            }
        }
        std::printf("first sentence after its last token, %d turns:\n", s.turns);
        Report("through velunora-server", ours);
        Report("straight from the model server", direct);
        // This is the difference of the two medians, not the median of the differences turn by
        // turn.
        std::printf("  our overhead (p50 difference)      %8.3f ms\n",
                    Percentile(ours, 0.5) - Percentile(direct, 0.5));
    }

    // 2. Many streams at once, the model writing at its token rate.
    {
        std::vector<std::string> chunks;
        // The first sentence ends at " lovely!", the fifth word. The mood tag after it is the
        // marker that the direct burst waits for.
        const char* words[] = {" I",          " see,",    " that", " sounds", " lovely!",
                               " [Thinking]", " What",    " did",  " you",    " do",
                               " there?",     " [Happy]", " Tell", " me",     " more."};
        chunks.push_back(ScriptedModelServer::Delta("[Happy]"));
        // Starts over after the fifteen entries: the default 24 tokens run through the list once
        // and then up to " you", so the reply may stop in the middle of a sentence.
        for (int i = 0; i < s.tokens; ++i)
            chunks.push_back(ScriptedModelServer::Delta(words[i % std::size(words)]));
        chunks.push_back(ScriptedModelServer::Done());
        // Whole-number division sets the pause: 25 tokens/s give 40 ms, 30 give 33, and more than
        // 1000 give no pause. This one script serves the streams of both bursts that reach the
        // model.
        model.ScriptReply({.Chunks = chunks, .PauseMs = 1000 / s.tokensPerSecond});
        // Kept as a fraction for the printed figures. At 40 ms the first sentence takes 7 chunks,
        // counting the opening tag and the tag after the sentence, so 280 ms; the whole reply
        // takes tokens + 2 chunks, counting the opening tag and the end mark, so 26 and 1040 ms.
        double ideal = 1000.0 / s.tokensPerSecond;
        std::printf(
            "%d concurrent streams, %d tokens at %d tokens/s (the model needs %.0f ms for the first "
            "sentence, %.0f ms for all):\n",
            s.streams, s.tokens + 1, s.tokensPerSecond, ideal * 7, ideal * (s.tokens + 2));
        auto address = asio::ip::make_address("127.0.0.1");
        Concurrent("POST /chat/stream through velunora-server", s.streams, [&](asio::io_context& io, int i) {
            return std::make_shared<StreamClient>(
                io, tcp::endpoint(address, server.Port()),
                PostRequest("/chat/stream", ChatBody, tokens[static_cast<std::size_t>(i) % tokens.size()]),
                "event: sentence", "event: done");
        });
        // The same burst answered by the built-in tutor: what the turn costs without any model.
        velunora::testing::TempDir builtinDir;
        // Gets the same limits and reply delay as the first server but no tutor or model options.
        // It has a data folder of its own, so the two servers share no database.
        velunora::testing::ServerProcess builtin(
            s.server, {"--dev", "--data", (builtinDir / "data").string(), "--sms-spool",
                       (builtinDir / "sms").string(), "--reply-delay-ms", "0", "--otp-requests-per-address",
                       "1000", "--otp-checks-per-address", "1000", "--max-connections", "4096"});
        // The first server's tokens belong to sessions in the other database, so this server needs
        // learners and balances of its own.
        engine::Database builtinDb((builtinDir / "data/velunora.db").string());
        std::vector<std::string> builtinTokens;
        for (int i = 0; i < 20; ++i)
            builtinTokens.push_back(Learner(builtin.Port(), builtinDb, i));
        Concurrent("POST /chat/stream answered by the built-in tutor", s.streams,
                   [&](asio::io_context& io, int i) {
                       return std::make_shared<StreamClient>(
                           io, tcp::endpoint(address, builtin.Port()),
                           PostRequest("/chat/stream", ChatBody,
                                       builtinTokens[static_cast<std::size_t>(i) % builtinTokens.size()]),
                           "event: sentence", "event: done");
                   });
        nlohmann::json ask = {{"model", "bench"}, {"stream", true}, {"messages", nlohmann::json::array()}};
        // The raw stream has no sentence events, so the tag that follows the first sentence stands
        // in for one. This first figure therefore includes one more chunk than the sentence
        // itself.
        Concurrent(
            "the same completions straight from the model server", s.streams, [&](asio::io_context& io, int) {
                return std::make_shared<StreamClient>(io, tcp::endpoint(address, ModelPort(model)),
                                                      PostRequest("/v1/chat/completions", ask.dump(), ""),
                                                      "[Thinking]", "[DONE]");
            });
    }
    return 0;
}
