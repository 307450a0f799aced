#include "server/service/LearnerService.h"

#include <algorithm>

#include "engine/io/StringUtil.h"
#include "server/http/HttpError.h"
#include "server/service/Ledger.h"
#include "server/service/Storage.h"
#include "server/service/StorageLimits.h"
#include "server/tutor/Placement.h"

namespace velunora::server {
namespace {

constexpr std::size_t GoalLimit = 200;

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; });
}

bool HasText(const wire::Turn& turn) {
    return !engine::IsBlank(turn.content);
}

}  // namespace

LearnerService::LearnerService(Storage& storage, ITutor& tutor, Clock clock, double creditsPerMinute)
    : storage(storage), tutor(tutor), clock(std::move(clock)), creditsPerMinute(creditsPerMinute) {}

wire::WalletResponse LearnerService::Wallet(std::int64_t learner) {
    auto [balance, available] = storage.Read([&](Sql& sql) {
        return std::pair{Ledger::Balance(sql, learner), Ledger::Available(sql, learner)};
    });
    return {balance, available, static_cast<float>(creditsPerMinute)};
}

wire::LearnerState LearnerService::ReadState(Sql& sql, std::int64_t learner) {
    wire::LearnerState state;
    auto& row = sql.Prepare(
        "SELECT age_group, goal, cefr_level, placement_done, summary, weak_points FROM learners WHERE id = "
        "?");
    if (!row.BindInt64(1, learner).Step()) throw http::HttpError(404, "no such learner");
    state.age_group = row.Text(0);
    state.goal = row.Text(1);
    state.cefr_level = row.Text(2);
    state.placement_done = row.Int(3) != 0;
    state.summary = row.Text(4);
    state.weak_points = engine::FromJson<std::vector<std::string>>(row.Text(5));

    auto& words = sql.Prepare("SELECT word FROM vocab WHERE learner_id = ? ORDER BY id DESC");
    words.BindInt64(1, learner);
    while (words.Step())
        state.vocab.push_back(words.Text(0));

    // Consecutive practice days up to today; a streak that reached yesterday is still alive today.
    std::int64_t expected = LocalDay(clock());
    auto& days = sql.Prepare("SELECT day FROM activity_days WHERE learner_id = ? ORDER BY day DESC");
    days.BindInt64(1, learner);
    bool first = true;
    while (days.Step()) {
        std::int64_t day = days.Int64(0);
        if (first && day == expected - 1) expected = day;
        first = false;
        if (day != expected) break;
        ++state.streak_days;
        --expected;
    }
    return state;
}

wire::LearnerState LearnerService::State(std::int64_t learner) {
    return storage.Read([&](Sql& sql) { return ReadState(sql, learner); });
}

wire::LearnerState LearnerService::SaveProfile(std::int64_t learner, const wire::ProfileRequest& profile) {
    if (!OneOf(profile.age_group, {"child", "teen", "adult"}))
        throw http::HttpError(400, "invalid age_group: expected child, teen or adult");
    if (!OneOf(profile.self_level, {"A1", "A2", "B1", "B2"}))
        throw http::HttpError(400, "invalid self_level: expected A1, A2, B1 or B2");
    if (engine::IsBlank(profile.goal) || profile.goal.size() > GoalLimit)
        throw http::HttpError(400, "invalid goal: expected a short non-empty text");
    return storage.Write([&](Sql& sql) {
        // Until the placement conversation has judged, the learner's own estimate stands for the level.
        sql.Prepare(
               "UPDATE learners SET age_group = ?, goal = ?, self_level = ?, "
               "cefr_level = CASE WHEN placement_done = 0 THEN ? ELSE cefr_level END WHERE id = ?")
            .BindText(1, profile.age_group)
            .BindText(2, profile.goal)
            .BindText(3, profile.self_level)
            .BindText(4, profile.self_level)
            .BindInt64(5, learner)
            .Run();
        return ReadState(sql, learner);
    });
}

wire::LearnerState LearnerService::EndSession(std::int64_t learner, const wire::SessionEndRequest& session) {
    std::vector<ChatTurn> turns;
    bool learnerSpoke = false, tutorSpoke = false;
    for (const auto& t : session.transcript) {
        if (t.role != "user" && t.role != "assistant")
            throw http::HttpError(400, "invalid transcript: a turn's role must be user or assistant");
        learnerSpoke |= t.role == "user" && HasText(t);
        tutorSpoke |= t.role == "assistant" && HasText(t);
        turns.push_back({t.role, t.content});
    }
    std::optional<PlacementResult> placement;
    if (session.placement && learnerSpoke) {
        PlacementResult judged;
        placement = tutor.AssessPlacement(turns, judged) ? judged : AssessPlacement(turns);
    }

    std::string transcript = engine::ToJson(session.transcript);
    if (transcript.size() > MaxSummaryBytes)
        throw http::HttpError(
            413, "summary_too_large",
            "a session summary may have at most " + std::to_string(MaxSummaryBytes) + " bytes");
    std::int64_t now = clock();
    return storage.Write([&](Sql& sql) {
        auto& stored = sql.Prepare(
            "SELECT COALESCE(SUM(LENGTH(CAST(transcript AS BLOB))), 0) FROM session_summaries "
            "WHERE learner_id = ?");
        stored.BindInt64(1, learner).Step();
        if (static_cast<std::size_t>(stored.Int64(0)) + transcript.size() > MaxSummaryBytesPerLearner)
            throw http::HttpError(413, "storage_full",
                                  "this learner's session summaries take all the room "
                                  "they may have");
        sql.Prepare(
               "INSERT INTO session_summaries (learner_id, created_at, placement, transcript) VALUES (?, ?, "
               "?, ?)")
            .BindInt64(1, learner)
            .BindInt64(2, now)
            .BindInt64(3, session.placement ? 1 : 0)
            .BindText(4, transcript)
            .Run();
        if (learnerSpoke && tutorSpoke) RecordPracticeDay(sql, learner, now);
        if (placement) {
            sql.Prepare(
                   "UPDATE learners SET cefr_level = ?, placement_done = 1, summary = ?, weak_points = ? "
                   "WHERE id = ?")
                .BindText(1, placement->cefr_level)
                .BindText(2, placement->summary_fa)
                .BindText(3, engine::ToJson(placement->weak_points))
                .BindInt64(4, learner)
                .Run();
        }
        return ReadState(sql, learner);
    });
}

void LearnerService::RecordPracticeDay(Sql& sql, std::int64_t learner, std::int64_t now) {
    sql.Prepare("INSERT OR IGNORE INTO activity_days (learner_id, day) VALUES (?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, LocalDay(now))
        .Run();
}

}  // namespace velunora::server
