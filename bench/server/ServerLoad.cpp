// Load on real velunora-server processes: requests per second of GET /wallet over keep-alive
// connections, and the first-event latency of /chat/stream with many streams open at once, spread over
// one or more servers on one database. Prints the figures with their p50/p99; asserts nothing. Run it on
// a release build (bench/server/store-matrix runs it over the stores and server counts):
//
//   build/release/bench/server_load [--connections 64] [--seconds 5] [--streams 200[,400…]] [--rounds 3]
//                                   [--reply-delay-ms 120] [--server PATH] [--instances 1]
//                                   [--database sqlite:FILE|postgresql://…] [--sqlite-readers N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "tests/support/RawHttpClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using velunora::testing::RawHttpClient;

// Defaults for a run, which main overwrites from the flags. A seconds value of 0 leaves out the
// wallet part, and each entry in streams gets a chat measurement of its own.
struct Settings {
    int connections = 64;
    double seconds = 5;
    std::vector<int> streams{200};
    int instances = 1;
    std::string database;  // empty: the first server's --data folder
    // Kept as text because it is only handed on; when empty, the option is left off and the server
    // uses its own default.
    std::string sqliteReaders;
    int rounds = 3;
    int replyDelayMs = 120;
    std::filesystem::path server = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";
};

// Sorts its own copy and picks the nearest rank between 0 and n - 1, rounding halves up: with 200
// values, p 0.99 gives 197.01 and so index 197, and p 0.5 gives 99.5 and so index 100. An empty
// list gives 0, which also keeps n - 1 from wrapping around.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Keeps the fraction of a millisecond, which the printed two decimals need.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sends one JSON request on a connection of its own and returns just the body of the answer,
// without looking at the status. It carries no token, so it suits the sign-in calls only.
std::string Post(std::uint16_t port, const std::string& path, const nlohmann::json& body) {
    RawHttpClient client(port);
    std::string text = body.dump();
    return client
        .Exchange("POST " + path +
                  " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text)
        .Body;
}

// Signs a learner in and buys them enough credits for the whole run through the development gateway,
// which works on every store.
std::string Learner(std::uint16_t port, int n) {
    // The added million keeps the number at eleven digits, and a different n gives a different
    // learner: n = 3 is 09351000003.
    std::string phone = "0935" + std::to_string(1000000 + n);
    // The code comes back in the answer itself, which is why main starts the servers with --dev.
    auto code = nlohmann::json::parse(Post(port, "/auth/request-otp", {{"phone", phone}}))["dev_code"];
    std::string token =
        nlohmann::json::parse(Post(port, "/auth/verify-otp", {{"phone", phone}, {"code", code}}))["token"];
    // Each pass is a whole purchase: start an order, then call the callback that a payment page
    // would send the buyer to. The credits are added up over five orders.
    for (int i = 0; i < 5; ++i) {
        RawHttpClient client(port);
        std::string body = R"({"product_id":"credits_960"})";
        auto order = nlohmann::json::parse(
            client
                .Exchange("POST /payments/zarinpal/start HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                          token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
                .Body);
        // The order's authority is known only from the payment URL, so it is cut out of there and
        // given back to the callback.
        std::string url = order["payment_url"];
        // The start request asked for its connection to be closed, so the callback needs a new
        // one.
        RawHttpClient callback(port);
        // The 10 is the length of "authority=". Everything after it is taken, so this relies on
        // the authority being the last parameter of the URL.
        callback.Get("/payments/zarinpal/callback?Authority=" + url.substr(url.find("authority=") + 10) +
                     "&Status=OK");
    }
    return token;
}

// One keep-alive connection asking for the wallet again and again until the deadline.
class WalletClient : public std::enable_shared_from_this<WalletClient> {
  public:
    // Builds the request once, and each round sends it again unchanged. HTTP/1.1, Beast's default,
    // keeps the connection open without a header for it. The latencies vector belongs to the
    // caller, is shared by all clients and must outlive them.
    WalletClient(asio::io_context& io, tcp::endpoint at, std::string token, Clock::time_point until,
                 std::vector<double>& latencies)
        : stream(io), at(at), until(until), latencies(latencies) {
        request.method(http::verb::get);
        request.target("/wallet");
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::authorization, "Bearer " + token);
    }
    // The object must already be held by a shared_ptr, as the handlers keep it alive through
    // shared_from_this.
    void Start() {
        stream.async_connect(at, [self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Next();
        });
    }
    int Errors() const { return errors; }

  private:
    // Does one request and answer and then calls itself again from the read handler. A connection
    // never has more than one request under way, so the load is as many requests at once as there
    // are connections, and slower answers mean fewer requests.
    void Next() {
        // The deadline is checked only between rounds, so a request already sent is still read and
        // counted. Returning without starting an operation is what lets io.run() finish.
        if (Clock::now() >= until) return;
        started = Clock::now();
        http::async_write(stream, request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail();
            // Each answer is read into an empty response, so nothing of the previous one carries
            // over.
            self->response = {};
            http::async_read(self->stream, self->buffer, self->response,
                             [self](beast::error_code ec, std::size_t) {
                                 // A broken read or a status other than 200 ends this client, and
                                 // the latency of that request isn't recorded.
                                 if (ec || self->response.result_int() != 200) return self->Fail();
                                 self->latencies.push_back(Ms(Clock::now() - self->started));
                                 self->Next();
                             });
        });
    }
    // Nothing is started after a failure, so a client adds at most one error and the rest of the
    // run goes on with one connection fewer. The error count is thus one of lost connections, not
    // of failed requests among many.
    void Fail() { ++errors; }

    beast::tcp_stream stream;
    tcp::endpoint at;
    Clock::time_point until;
    Clock::time_point started;
    // Appended to by all clients without a lock, which holds only while a single thread runs the
    // io_context.
    std::vector<double>& latencies;
    http::request<http::empty_body> request;
    http::response<http::string_body> response;
    // Kept from round to round, because a read may take in more bytes than its response used and
    // the next read has to find them here.
    beast::flat_buffer buffer;
    int errors = 0;
};

// One /chat/stream request: time to the first event and to the end of the stream.
class ChatClient : public std::enable_shared_from_this<ChatClient> {
  public:
    // Joins headers and body into one text up front, so the burst itself spends no time on it.
    // Connection: close makes the end of the connection the end of the stream, which Read relies
    // on.
    ChatClient(asio::io_context& io, tcp::endpoint at, const std::string& token, const std::string& body)
        : socket(io), at(at) {
        request =
            "POST /chat/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/json\r\nAuthorization: Bearer " +
            token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
            body;
    }
    // t0 is shared by the whole burst, so the latencies include connecting and waiting behind the
    // other streams. After a failed connect or write nothing more is started, and the stream is
    // counted as incomplete.
    void Start(Clock::time_point t0) {
        begin = t0;
        socket.async_connect(at, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            asio::async_write(self->socket, asio::buffer(self->request),
                              [self](beast::error_code ec, std::size_t) {
                                  if (!ec) self->Read();
                              });
        });
    }
    // -1 means that no event arrived. TotalMs is also set when a stream breaks off, so read it
    // together with Done.
    double FirstEventMs = -1;
    double TotalMs = -1;
    bool Done = false;

  private:
    // Reads piece by piece, each handler starting the next read, until the connection ends or
    // fails.
    void Read() {
        socket.async_read_some(
            asio::buffer(chunk), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                self->received.append(self->chunk.data(), n);
                // Any event name counts here, not only a sentence. The whole text is searched, so
                // a marker split over two reads is found too.
                if (self->FirstEventMs < 0 && self->received.find("event: ") != std::string::npos)
                    self->FirstEventMs = Ms(Clock::now() - self->begin);
                // The server's close arrives as an error as well, so "event: done" in the text is
                // what tells a finished reply from a broken one.
                if (ec) {
                    self->TotalMs = Ms(Clock::now() - self->begin);
                    self->Done = self->received.find("event: done") != std::string::npos;
                    return;
                }
                self->Read();
            });
    }

    tcp::socket socket;
    tcp::endpoint at;
    std::string request;
    std::string received;
    std::array<char, 4096> chunk{};
    Clock::time_point begin;
};

// Prints zeros for an empty list, and n=0 then shows that there were no samples.
void Report(const char* what, const std::vector<double>& ms) {
    std::printf("  %-28s p50 %8.2f ms   p99 %8.2f ms   max %8.2f ms   (n=%zu)\n", what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

// Starts the servers, signs the learners in on the first one, then measures the wallet and after
// it the chat streams. The two loads never overlap, but they use the same servers, learners and
// database.
int main(int argc, char** argv) {
    Settings s;
    // Flags come as pairs of name and value, hence the step of two.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--connections")
            s.connections = std::stoi(value);
        else if (flag == "--seconds")
            s.seconds = std::stod(value);
        else if (flag == "--streams") {
            // The given list replaces the default 200 instead of adding to it.
            s.streams.clear();
            // Cuts the value at its commas: "200,400" gives 200 from positions 0 to 3, then starts
            // at 4, finds no comma, takes 400 up to the end and stops with at = 8.
            for (std::size_t at = 0; at < value.size();) {
                std::size_t comma = value.find(',', at);
                if (comma == std::string::npos) comma = value.size();
                s.streams.push_back(std::stoi(value.substr(at, comma - at)));
                at = comma + 1;
            }
        } else if (flag == "--instances")
            s.instances = std::stoi(value);
        else if (flag == "--database")
            s.database = value;
        else if (flag == "--sqlite-readers")
            s.sqliteReaders = value;
        else if (flag == "--rounds")
            s.rounds = std::stoi(value);
        else if (flag == "--reply-delay-ms")
            s.replyDelayMs = std::stoi(value);
        else if (flag == "--server")
            s.server = value;
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }

    velunora::testing::TempDir dir;
    // The same address goes to each server, so several instances work on one database even when
    // none is named.
    const std::string database =
        s.database.empty() ? "sqlite:" + (dir / "data/velunora.db").string() : s.database;
    std::vector<std::unique_ptr<velunora::testing::ServerProcess>> servers;
    std::vector<tcp::endpoint> endpoints;
    // Starts at least one server, whatever --instances says, because the code below uses the first
    // one without asking.
    for (int n = 0; n < std::max(s.instances, 1); ++n) {
        // All instances share the data folder, the database and the SMS spool. The one-time-code
        // limits are raised because the twenty learners sign in from one address, and the
        // connection limit leaves room for the streams.
        std::vector<std::string> args = {"--dev",
                                         "--data",
                                         (dir / "data").string(),
                                         "--database",
                                         database,
                                         "--sms-spool",
                                         (dir / "sms").string(),
                                         "--reply-delay-ms",
                                         std::to_string(s.replyDelayMs),
                                         "--otp-requests-per-address",
                                         "1000",
                                         "--otp-checks-per-address",
                                         "1000",
                                         "--max-connections",
                                         "4096"};
        if (!s.sqliteReaders.empty()) args.insert(args.end(), {"--sqlite-readers", s.sqliteReaders});
        servers.push_back(std::make_unique<velunora::testing::ServerProcess>(s.server, args));
        // The port is read from the started process, so the endpoint can only be added after the
        // server.
        endpoints.emplace_back(asio::ip::make_address("127.0.0.1"), servers.back()->Port());
    }
    std::vector<std::string> tokens;
    // Signing in on the first server is enough for all of them, since the others look at the same
    // database.
    for (int i = 0; i < 20; ++i)
        tokens.push_back(Learner(servers[0]->Port(), i));
    // The wallet load goes to the first server only, however many run; the chat streams are spread
    // over all of them.
    tcp::endpoint at = endpoints[0];
    std::printf("velunora-server %s x %zu on %s, %u hardware threads\n", s.server.string().c_str(),
                servers.size(), database.starts_with("sqlite:") ? "SQLite" : "PostgreSQL",
                std::thread::hardware_concurrency());

    if (s.seconds > 0) {
        asio::io_context io;
        std::vector<double> latencies;
        // The seconds may be a fraction, so they are cast to the clock's own ticks before being
        // added. The deadline is fixed before the first client connects, so connecting uses up
        // part of the time.
        auto until = Clock::now() +
                     std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
        std::vector<std::shared_ptr<WalletClient>> clients;
        auto start = Clock::now();
        for (int i = 0; i < s.connections; ++i) {
            clients.push_back(
                std::make_shared<WalletClient>(io, at, tokens[i % tokens.size()], until, latencies));
            clients.back()->Start();
        }
        // One thread drives all the connections, so the rate printed below includes the client's
        // own work. It returns once each client has passed the deadline or failed.
        io.run();
        // Measured rather than taken from the setting, as the last answers arrive after the
        // deadline. The rate uses this time: 50,000 answers in 5.0 s are 10,000 requests/s.
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        int errors = 0;
        for (const auto& c : clients)
            errors += c->Errors();
        std::printf("GET /wallet, %d keep-alive connections, %.1f s: %.0f requests/s, %d errors\n",
                    s.connections, elapsed, static_cast<double>(latencies.size()) / elapsed, errors);
        Report("request latency", latencies);
    }

    {
        // One body serves all streams, so differences between the figures don't come from the
        // input.
        nlohmann::json chat = {
            {"messages",
             {{{"role", "assistant"}, {"content", "Hi! What did you do at the weekend?"}},
              {{"role", "user"}, {"content", "Yesterday I goed to the park with my friend."}}}},
            {"character", {{"name", "Vela"}, {"persona", "Warm."}}},
            {"scenario_id", ""},
            {"placement", false}};
        std::string body = chat.dump();
        for (int streams : s.streams) {
            // Gathers the samples of all rounds for one stream count: 200 streams in 3 rounds give
            // up to 600 values for each percentile.
            std::vector<double> first, total;
            int incomplete = 0;
            for (int round = 0; round < s.rounds; ++round) {
                // Each round has its own context, clients and start time, and begins only when the
                // previous burst has ended, so the number of open streams never goes above the one
                // asked for.
                asio::io_context io;
                std::vector<std::shared_ptr<ChatClient>> clients;
                auto t0 = Clock::now();
                for (int i = 0; i < streams; ++i) {
                    // Streams go to servers and learners in turn: 200 streams on two servers are
                    // 100 for each server and ten for each of the twenty learners.
                    clients.push_back(std::make_shared<ChatClient>(
                        io, endpoints[static_cast<std::size_t>(i) % endpoints.size()],
                        tokens[i % tokens.size()], body));
                    clients.back()->Start(t0);
                }
                io.run();
                for (const auto& c : clients) {
                    // A stream that broke off after its first event still counts here, while only
                    // finished ones count in the total, so the two rows can differ in n.
                    if (c->FirstEventMs >= 0) first.push_back(c->FirstEventMs);
                    if (c->Done)
                        total.push_back(c->TotalMs);
                    else
                        ++incomplete;
                }
            }
            std::printf(
                "POST /chat/stream, %d concurrent streams x %d rounds, %d ms between sentences: %d incomplete\n",
                streams, s.rounds, s.replyDelayMs, incomplete);
            Report("first event", first);
            Report("whole reply", total);
        }
    }
    return 0;
}
