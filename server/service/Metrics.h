// The server's counters for monitoring, rendered in the Prometheus text format (version 0.0.4): requests
// by method, route and status with their latency histogram, open chat streams, turns by outcome, credits
// charged, SMS and payment outcomes. One registry for the process; any thread may count. It is served
// only on its own listen address (--metrics-listen), never beside the app's routes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace velunora::server {

class Metrics {
  public:
    static Metrics& Process();

    // route is the pattern that answered ("" for none).
    void Request(std::string_view method, std::string_view route, unsigned status, double milliseconds);
    void StreamOpened() { ++openStreams; }
    void StreamClosed() { --openStreams; }
    // outcome: "answered" or "failed".
    void Turn(std::string_view outcome);
    void CreditsCharged(int credits) { creditsCharged += credits; }
    // outcome: "sent" or "failed".
    void Sms(std::string_view outcome);
    // outcome: "paid", "failed" or "unknown" (the gateway did not answer the verification).
    void Payment(std::string_view outcome);

    std::string Render() const;

    // Latency bucket bounds in seconds.
    static const std::vector<double>& Buckets();

  private:
    struct Latency {
        std::vector<std::uint64_t> buckets;  // cumulative counts are built when rendering
        std::uint64_t count = 0;
        double sum = 0;  // seconds
    };

    mutable std::mutex mutex;
    std::map<std::tuple<std::string, std::string, unsigned>, std::uint64_t> requests;
    std::map<std::string, Latency> latency;  // by route
    std::map<std::string, std::uint64_t> turns, sms, payments;
    std::atomic<std::int64_t> openStreams{0};
    std::atomic<std::int64_t> creditsCharged{0};
};

}  // namespace velunora::server
