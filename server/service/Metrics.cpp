/*
 * Counts requests, chat turns, SMS and payment outcomes in memory and writes them out as one text
 * page on demand. The maps share one mutex, taken by each counting method and held by Render while
 * it reads them; the stream and credit totals are atomics outside it. Request files each latency
 * under a single bucket, and Render adds the buckets up into the cumulative form that the
 * histogram format requires.
 */
#include "server/service/Metrics.h"

#include <algorithm>
#include <cstdio>

namespace velunora::server {
namespace {

// A label value as the text format wants it: backslash, double quote and line feed escaped.
std::string Escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        // The backslash is pushed first and the character itself follows below; a line feed must
        // become the letter n instead, so it skips that push.
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::string Number(double value) {
    char text[64];
    // Seventeen significant digits are enough to read the same double back, at the price of long
    // labels: the 0.1 bound prints as 0.10000000000000001, while 0.25 stays 0.25.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void Counter(std::string& out, const char* name, const char* help, const char* label,
             const std::map<std::string, std::uint64_t>& values) {
    // The header lines are written even when the map is empty, so the metric is announced before
    // its first event. Only the key is escaped; name, help and label are written as given.
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
    for (const auto& [key, value] : values)
        out += std::string(name) + "{" + label + "=\"" + Escaped(key) + "\"} " + std::to_string(value) + "\n";
}

}  // namespace

Metrics& Metrics::Process() {
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads arrive at once.
    static Metrics metrics;
    return metrics;
}

const std::vector<double>& Metrics::Buckets() {
    // The bounds must stay in ascending order, because Request finds the bucket by binary search.
    static const std::vector<double> bounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                               0.25,  0.5,    1,     2.5,  5,     10};
    return bounds;
}

void Metrics::Request(std::string_view method, std::string_view route, unsigned status, double milliseconds) {
    double seconds = milliseconds / 1000.0;
    std::lock_guard lock(mutex);
    ++requests[{std::string(method), std::string(route), status}];
    Latency& l = latency[std::string(route)];
    // A route's first request creates its entry with no buckets; they are sized here so that the
    // index below and the loop in Render stay in range.
    if (l.buckets.empty()) l.buckets.assign(Buckets().size(), 0);
    // Finds the first bound that is not below the value, which matches the inclusive "le" label:
    // 30 ms is 0.03 s and lands in the 0.05 bucket, and exactly 0.05 s lands there too. Above 10 s
    // no bucket is touched, and only count and sum record the request.
    auto at = std::lower_bound(Buckets().begin(), Buckets().end(), seconds);
    if (at != Buckets().end()) ++l.buckets[static_cast<std::size_t>(at - Buckets().begin())];
    ++l.count;
    l.sum += seconds;
}

void Metrics::Turn(std::string_view outcome) {
    std::lock_guard lock(mutex);
    ++turns[std::string(outcome)];
}

void Metrics::Sms(std::string_view outcome) {
    std::lock_guard lock(mutex);
    ++sms[std::string(outcome)];
}

void Metrics::Payment(std::string_view outcome) {
    std::lock_guard lock(mutex);
    ++payments[std::string(outcome)];
}

std::string Metrics::Render() const {
    std::lock_guard lock(mutex);
    std::string out;
    out +=
        "# HELP velunora_http_requests_total Requests answered, by method, route and status.\n"
        "# TYPE velunora_http_requests_total counter\n";
    for (const auto& [key, value] : requests) {
        const auto& [method, route, status] = key;
        out += "velunora_http_requests_total{method=\"" + Escaped(method) + "\",route=\"" + Escaped(route) +
               "\",status=\"" + std::to_string(status) + "\"} " + std::to_string(value) + "\n";
    }
    out +=
        "# HELP velunora_http_request_duration_seconds Time from the request to the end of its answer.\n"
        "# TYPE velunora_http_request_duration_seconds histogram\n";
    for (const auto& [route, l] : latency) {
        std::string labels = "route=\"" + Escaped(route) + "\"";
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < Buckets().size(); ++i) {
            // Stored counts of 2, 0 and 3 come out as 2, 2 and 5.
            cumulative += l.buckets[i];
            out += "velunora_http_request_duration_seconds_bucket{" + labels + ",le=\"" +
                   Number(Buckets()[i]) + "\"} " + std::to_string(cumulative) + "\n";
        }
        // The total count is used rather than the running sum, so requests slower than the last
        // bound appear here.
        out += "velunora_http_request_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " +
               std::to_string(l.count) + "\n";
        out += "velunora_http_request_duration_seconds_sum{" + labels + "} " + Number(l.sum) + "\n";
        out +=
            "velunora_http_request_duration_seconds_count{" + labels + "} " + std::to_string(l.count) + "\n";
    }
    out +=
        "# HELP velunora_chat_open_streams Chat streams being answered now.\n"
        "# TYPE velunora_chat_open_streams gauge\n"
        "velunora_chat_open_streams " +
        std::to_string(openStreams.load()) + "\n";
    Counter(out, "velunora_chat_turns_total", "Chat turns, by outcome.", "outcome", turns);
    out +=
        "# HELP velunora_credits_charged_total Credits charged for chat turns.\n"
        "# TYPE velunora_credits_charged_total counter\n"
        "velunora_credits_charged_total " +
        std::to_string(creditsCharged.load()) + "\n";
    Counter(out, "velunora_sms_total", "Sign-in codes sent by SMS, by outcome.", "outcome", sms);
    Counter(out, "velunora_payments_total", "Payment callbacks settled, by outcome.", "outcome", payments);
    return out;
}

}  // namespace velunora::server
