/*
 * Answers requests about a learner's wallet, profile and finished sessions from the store.
 * Requests are checked before the write starts, and a refusal is thrown as an HttpError with its
 * status. SaveProfile and EndSession return what ReadState finds inside their own write, so the
 * answer already shows the change. The tutor is asked for its placement before that write, so the
 * store is not held up by it.
 */
#include "server/service/LearnerService.h"

#include <algorithm>

#include "engine/io/StringUtil.h"
#include "server/http/HttpError.h"
#include "server/service/Ledger.h"
#include "server/service/StorageLimits.h"
#include "server/service/Store.h"
#include "server/tutor/Placement.h"

namespace velunora::server {
namespace {

// Counted in bytes of UTF-8, so a goal in Persian letters, two bytes each, has room for about 100.
constexpr std::size_t GoalLimit = 200;

// The match is exact, so "a1" is refused where "A1" is allowed.
bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; });
}

bool HasText(const wire::Turn& turn) {
    return !engine::IsBlank(turn.content);
}

}  // namespace

LearnerService::LearnerService(Store& store, ITutor& tutor, Clock clock, double creditsPerMinute)
    : store(store), tutor(tutor), clock(std::move(clock)), creditsPerMinute(creditsPerMinute) {}

wire::WalletResponse LearnerService::Wallet(std::int64_t learner) {
    auto [balance, available] = store.Read([&](StoreTx& tx) {
        return std::pair{Ledger::Balance(tx, learner), Ledger::Available(tx, learner)};
    });
    return {balance, available, static_cast<float>(creditsPerMinute)};
}

// Takes the caller's transaction so that it can serve a plain read as well as the end of a write.
wire::LearnerState LearnerService::ReadState(StoreTx& tx, std::int64_t learner) {
    wire::LearnerState state;
    auto profile = tx.Profile(learner);
    if (!profile) throw http::HttpError(404, "no such learner");
    state.age_group = profile->AgeGroup;
    state.goal = profile->Goal;
    state.cefr_level = profile->CefrLevel;
    state.placement_done = profile->PlacementDone;
    state.summary = profile->Summary;
    state.weak_points = engine::FromJson<std::vector<std::string>>(profile->WeakPointsJson);

    for (auto& card : tx.WordsNewestFirst(learner))
        state.vocab.push_back(std::move(card.Word));

    // Consecutive practice days up to today; a streak that reached yesterday is still alive today.
    std::int64_t expected = LocalDay(clock());
    // Only the newest day may be yesterday; later gaps end the streak. With today as 100, the days
    // 99, 98, 96 give 2, and 100, 98 give 1. A newest day of 98 gives 0. This relies on the days
    // coming newest first.
    bool first = true;
    for (std::int64_t day : tx.PracticeDaysNewestFirst(learner)) {
        if (first && day == expected - 1) expected = day;
        first = false;
        if (day != expected) break;
        ++state.streak_days;
        --expected;
    }
    return state;
}

wire::LearnerState LearnerService::State(std::int64_t learner) {
    return store.Read([&](StoreTx& tx) { return ReadState(tx, learner); });
}

wire::LearnerState LearnerService::SaveProfile(std::int64_t learner, const wire::ProfileRequest& profile) {
    if (!OneOf(profile.age_group, {"child", "teen", "adult"}))
        throw http::HttpError(400, "invalid age_group: expected child, teen or adult");
    if (!OneOf(profile.self_level, {"A1", "A2", "B1", "B2"}))
        throw http::HttpError(400, "invalid self_level: expected A1, A2, B1 or B2");
    if (engine::IsBlank(profile.goal) || profile.goal.size() > GoalLimit)
        throw http::HttpError(400, "invalid goal: expected a short non-empty text");
    return store.Write([&](StoreTx& tx) {
        tx.SaveProfile(learner, profile.age_group, profile.goal, profile.self_level);
        return ReadState(tx, learner);
    });
}

wire::LearnerState LearnerService::EndSession(std::int64_t learner, const wire::SessionEndRequest& session) {
    std::vector<ChatTurn> turns;
    bool learnerSpoke = false, tutorSpoke = false;
    for (const auto& t : session.transcript) {
        if (t.role != "user" && t.role != "assistant")
            throw http::HttpError(400, "invalid transcript: a turn's role must be user or assistant");
        // Blank turns do not count as speaking, though they stay in the transcript.
        learnerSpoke |= t.role == "user" && HasText(t);
        tutorSpoke |= t.role == "assistant" && HasText(t);
        turns.push_back({t.role, t.content});
    }
    std::optional<PlacementResult> placement;
    // Without a word from the learner there is nothing to judge, and a placement saved earlier
    // stays untouched.
    if (session.placement && learnerSpoke) {
        PlacementResult judged;
        // When the tutor reports failure, its result is dropped and the placement is worked out
        // from the turns alone.
        placement = tutor.AssessPlacement(turns, judged) ? judged : AssessPlacement(turns);
    }

    std::string transcript = engine::ToJson(session.transcript);
    // Measures the JSON as it will be stored, with its quotes, escapes and role names, not just
    // the spoken text.
    if (transcript.size() > MaxSummaryBytes)
        throw http::HttpError(
            413, "summary_too_large",
            "a session summary may have at most " + std::to_string(MaxSummaryBytes) + " bytes");
    // Read once, so the summary and the practice day are dated by the same moment even around
    // midnight.
    std::int64_t now = clock();
    return store.Write([&](StoreTx& tx) {
        // Checked in the same write as the insert and before it, so a refused session leaves no
        // summary, practice day or placement. Filling the room exactly is still allowed.
        if (static_cast<std::size_t>(tx.SummaryBytes(learner)) + transcript.size() >
            MaxSummaryBytesPerLearner)
            throw http::HttpError(413, "storage_full",
                                  "this learner's session summaries take all the room "
                                  "they may have");
        tx.InsertSummary(learner, now, session.placement, transcript);
        // A practice day needs both sides to have said something. It is recorded before ReadState
        // runs, so the returned streak includes today.
        if (learnerSpoke && tutorSpoke) RecordPracticeDay(tx, learner, now);
        if (placement)
            tx.SavePlacement(learner, {placement->cefr_level, placement->summary_fa,
                                       engine::ToJson(placement->weak_points)});
        return ReadState(tx, learner);
    });
}

// Stores the day by LocalDay, the same reckoning ReadState uses for today; the two must agree or
// streaks would break.
void LearnerService::RecordPracticeDay(StoreTx& tx, std::int64_t learner, std::int64_t now) {
    tx.RecordPracticeDay(learner, LocalDay(now));
}

}  // namespace velunora::server
