// /metrics on its own listen address, read by a small parser of the Prometheus text format: every sample
// belongs to a declared family, labels and values parse, histograms add up; the counts follow what the
// server did, and the app's address does not serve it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/server/integration/LiveServer.h"
#include "tests/support/RawHttpClient.h"

namespace velunora::testing {
namespace {

// The test runs the server with a second, loopback address for metrics, sends a few requests to
// the app's address and then reads the other one once. Parse turns that text into samples and
// fills a map from family name to type, which it also uses to check that a sample's family was
// declared earlier in the text. Value adds up the samples that fit a name and some labels, and the
// test compares these sums with what it just did. The requests have to come before the read,
// because several counts are compared exactly.
std::uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks an unused one, which getsockname writes back into
    // the same struct. The socket is closed before returning so that the server can bind that
    // number itself.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

// Label values stay as written between the quotes, with their backslash escapes in place.
struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// Parses the text format; a line that breaks it fails the test.
std::vector<Sample> Parse(const std::string& text, std::map<std::string, std::string>& types) {
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .*)");
    static const std::regex type(
        R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
    // Group 1 is the name, group 3 the text inside the braces (empty without braces) and group 4
    // the value. A line with a further field after the value does not match.
    static const std::regex sample(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? ([^ ]+))");
    // The backslash before the closing quote keeps the raw string open: a bare quote right after a
    // parenthesis would end the literal there.
    static const std::regex label(R"(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)\"(,|$))");
    std::vector<Sample> samples;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (line.empty() || std::regex_match(line, help)) continue;
        if (std::regex_match(line, m, type)) {
            EXPECT_FALSE(types.contains(m[1])) << "declared twice: " << line;
            types[m[1]] = m[2];
            continue;
        }
        EXPECT_FALSE(line.starts_with("#")) << "a comment that is neither HELP nor TYPE: " << line;
        if (!std::regex_match(line, m, sample)) {
            ADD_FAILURE() << "not a sample: " << line;
            continue;
        }
        Sample s{m[1], {}, 0};
        // A named copy, because the regex iterator points into the string for as long as the loop
        // runs.
        std::string rest = m[3];
        for (std::sregex_iterator it(rest.begin(), rest.end(), label), end; it != end; ++it)
            s.labels[(*it)[1]] = (*it)[2];
        std::size_t used = 0;
        s.value = m[4] == "+Inf" ? INFINITY : std::stod(m[4].str(), &used);
        // Histogram samples carry a suffix that their TYPE line lacks:
        // velunora_http_request_duration_seconds_bucket is looked up without "_bucket". A name
        // that is declared as it stands is left alone, even if it ends in "_count".
        std::string family = s.name;
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (!types.contains(family) && family.ends_with(suffix))
                family = family.substr(0, family.size() - std::string_view(suffix).size());
        EXPECT_TRUE(types.contains(family)) << "a sample before its TYPE: " << line;
        samples.push_back(std::move(s));
    }
    return samples;
}

// Labels not asked for are ignored, so samples that differ in them are summed. Without a match the
// result is 0.
double Value(const std::vector<Sample>& samples, const std::string& name,
             const std::map<std::string, std::string>& labels = {}) {
    double total = 0;
    for (const auto& s : samples) {
        if (s.name != name) continue;
        bool match = true;
        for (const auto& [k, v] : labels)
            match = match && s.labels.count(k) && s.labels.at(k) == v;
        if (match) total += s.value;
    }
    return total;
}

TEST(Metrics, ServedApartInThePrometheusTextFormatAndCountingWhatHappened) {
    std::uint16_t port = FreePort();
    LiveServer live(true, {"--metrics-listen", "127.0.0.1:" + std::to_string(port)});
    std::string token = live.SignIn(LiveServer::FreshPhone());
    live.Get("/wallet", token);
    live.Get("/vocab/list", token);
    nlohmann::json chat = {{"messages", {{{"role", "user"}, {"content", "Hello, I am Sara."}}}},
                           {"character", {{"name", "Vela"}, {"persona", ""}}},
                           {"scenario_id", ""},
                           {"placement", false}};
    auto turn = ParseEvents(live.Call("POST", "/chat/stream", chat, token).Body);
    int charged = nlohmann::json::parse(turn.back().second)["credits_charged"];
    // This request is also the one behind the 404 under an empty route that is checked below.
    EXPECT_EQ(live.Get("/metrics").Status, 404u) << "not on the app's address";

    RawHttpClient client(port);
    auto reply = client.Get("/metrics");
    ASSERT_EQ(reply.Status, 200u);
    EXPECT_EQ(reply.Header("Content-Type").value_or("").substr(0, 10), "text/plain");
    std::map<std::string, std::string> types;
    auto samples = Parse(reply.Body, types);
    EXPECT_EQ(types["velunora_http_requests_total"], "counter");
    EXPECT_EQ(types["velunora_http_request_duration_seconds"], "histogram");
    EXPECT_EQ(types["velunora_chat_open_streams"], "gauge");

    EXPECT_GE(Value(samples, "velunora_http_requests_total", {{"route", "/wallet"}, {"status", "200"}}), 1);
    EXPECT_GE(Value(samples, "velunora_http_requests_total", {{"route", "/chat/stream"}, {"status", "200"}}),
              1);
    EXPECT_GE(Value(samples, "velunora_http_requests_total", {{"route", ""}, {"status", "404"}}), 1)
        << "an unknown path counts under no route, whatever it was";
    EXPECT_EQ(Value(samples, "velunora_chat_turns_total", {{"outcome", "answered"}}), 1);
    // The server is new and has answered a single turn, so its total equals what that turn's last
    // event reported.
    EXPECT_EQ(Value(samples, "velunora_credits_charged_total"), charged);
    EXPECT_EQ(Value(samples, "velunora_sms_total", {{"outcome", "sent"}}), 1);
    EXPECT_EQ(Value(samples, "velunora_chat_open_streams"), 0);

    // Each route's histogram: cumulative buckets that never fall, +Inf equal to the count.
    std::map<std::string, std::vector<std::pair<double, double>>> buckets;
    // Samples keep the order of the text, so each route's list shows its buckets in the order the
    // server wrote them.
    for (const auto& s : samples)
        if (s.name == "velunora_http_request_duration_seconds_bucket")
            buckets[s.labels.at("route")].push_back(
                {s.labels.at("le") == "+Inf" ? INFINITY : std::stod(s.labels.at("le")), s.value});
    ASSERT_FALSE(buckets.empty());
    for (auto& [route, list] : buckets) {
        // Bounds must rise strictly, while counts may stay level: a bucket that adds no request
        // repeats the count before it.
        for (std::size_t i = 1; i < list.size(); ++i) {
            EXPECT_LT(list[i - 1].first, list[i].first) << route;
            EXPECT_LE(list[i - 1].second, list[i].second) << route;
        }
        EXPECT_EQ(list.back().first, INFINITY) << route;
        EXPECT_EQ(list.back().second,
                  Value(samples, "velunora_http_request_duration_seconds_count", {{"route", route}}))
            << route;
    }
}

}  // namespace
}  // namespace velunora::testing
