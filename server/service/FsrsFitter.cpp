#include "server/service/FsrsFitter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "server/service/Storage.h"

namespace velunora::server {
namespace {

// A refit once the log has grown by this share since the last fit.
constexpr double RefitGrowth = 0.25;

std::string Encode(const Fsrs::Weights& w) {
    std::string out;
    char number[32];
    for (const double x : w) {
        std::snprintf(number, sizeof number, "%.17g", x);
        out += (out.empty() ? "" : " ") + std::string(number);
    }
    return out;
}

// Stored weights, or nothing when the text is not 21 numbers each inside its bounds.
std::optional<Fsrs::Weights> Decode(const std::string& text) {
    std::istringstream in(text);
    Fsrs::Weights w{};
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!(in >> w[i]) || !(w[i] >= FsrsFit::Bounds[i].first && w[i] <= FsrsFit::Bounds[i].second))
            return std::nullopt;
    }
    std::string rest;
    if (in >> rest) return std::nullopt;
    return w;
}

std::int64_t LogLength(Sql& sql, std::int64_t learner) {
    auto& row = sql.Prepare(
        "SELECT COUNT(*) FROM vocab_reviews r JOIN vocab v ON v.id = r.vocab_id WHERE v.learner_id = ?");
    row.BindInt64(1, learner).Step();
    return row.Int64(0);
}

std::int64_t FittedLength(Sql& sql, std::int64_t learner) {
    auto& row = sql.Prepare("SELECT reviews FROM fsrs_weights WHERE learner_id = ?");
    return row.BindInt64(1, learner).Step() ? row.Int64(0) : 0;
}

}  // namespace

FsrsFitter::FsrsFitter(Storage& storage, Clock clock, int steps)
    : storage(storage), clock(std::move(clock)), steps(steps) {}

FsrsFitter::~FsrsFitter() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

Fsrs FsrsFitter::SchedulerFor(Sql& sql, std::int64_t learner) {
    auto& row = sql.Prepare("SELECT weights FROM fsrs_weights WHERE learner_id = ?");
    if (!row.BindInt64(1, learner).Step()) return Fsrs();
    if (const auto weights = Decode(row.Text(0))) return Fsrs(*weights);
    return Fsrs();
}

std::vector<CardHistory> FsrsFitter::ReviewLog(Sql& sql, std::int64_t learner) {
    auto& rows = sql.Prepare(
        "SELECT r.vocab_id, r.elapsed_days, r.rating FROM vocab_reviews r JOIN vocab v ON v.id = r.vocab_id "
        "WHERE v.learner_id = ? ORDER BY r.vocab_id, r.reviewed_at, r.id");
    rows.BindInt64(1, learner);
    std::vector<CardHistory> cards;
    std::int64_t card = -1;
    while (rows.Step()) {
        const int rating = rows.Int(2);
        if (rating < 1 || rating > 4) continue;
        if (rows.Int64(0) != card) {
            card = rows.Int64(0);
            cards.emplace_back();
        }
        cards.back().push_back({std::max(0, rows.Int(1)), static_cast<Rating>(rating)});
    }
    return cards;
}

void FsrsFitter::ReviewAdded(std::int64_t learner) {
    const auto [length, fitted] = storage.Read([&](Sql& sql) {
        return std::pair{LogLength(sql, learner), FittedLength(sql, learner)};
    });
    if (length < static_cast<std::int64_t>(FsrsFit::MinimumReviews)) return;
    if (fitted > 0 && static_cast<double>(length) < static_cast<double>(fitted) * (1 + RefitGrowth)) return;
    {
        std::lock_guard lock(mutex);
        if (!queued.insert(learner).second) return;
        queue.push_back(learner);
        // The worker starts with the first fit: most servers' learners never reach the threshold.
        if (!worker.joinable()) worker = std::thread([this] { Work(); });
    }
    wake.notify_one();
}

bool FsrsFitter::FitNow(std::int64_t learner) {
    const std::vector<CardHistory> log = storage.Read([&](Sql& sql) { return ReviewLog(sql, learner); });
    const std::size_t reviews = FsrsFit::CountReviews(log);
    if (reviews < FsrsFit::MinimumReviews) return false;
    // When the fit does not beat the defaults on the learner's own reviews, the defaults are stored, so
    // that the next try waits for the log to grow.
    const Fsrs::Weights weights = FsrsFit::FitIfBetter(log, steps, &stopping).value_or(Fsrs::DefaultWeights);
    if (stopping) return false;
    storage.Write([&](Sql& sql) {
        sql.Prepare(
               "INSERT INTO fsrs_weights (learner_id, weights, reviews, fitted_at) VALUES (?, ?, ?, ?) "
               "ON CONFLICT (learner_id) DO UPDATE SET weights = excluded.weights, reviews = excluded.reviews, "
               "fitted_at = excluded.fitted_at")
            .BindInt64(1, learner)
            .BindText(2, Encode(weights))
            .BindInt64(3, static_cast<std::int64_t>(reviews))
            .BindInt64(4, clock())
            .Run();
    });
    return true;
}

void FsrsFitter::WaitIdle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return queue.empty() && !running; });
}

void FsrsFitter::Work() {
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        const std::int64_t learner = queue.front();
        queue.pop_front();
        queued.erase(learner);
        running = true;
        lock.unlock();
        try {
            FitNow(learner);
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("fsrs fit: learner ") + std::to_string(learner) + ": " +
                                 error.what());
        }
        lock.lock();
        running = false;
        if (queue.empty()) idle.notify_all();
    }
}

}  // namespace velunora::server
