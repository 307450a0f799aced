// A learner's profile and progress: wallet, learner state, the onboarding profile, and the end of a
// conversation (transcript kept, placement level set, streak of practice days).
#pragma once

#include <cstdint>

#include "server/service/Clock.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class ITutor;
class StoreTx;
class Store;

class LearnerService {
  public:
    // The tutor judges placement interviews where it can; the rule-based assessment otherwise.
    LearnerService(Store& store, ITutor& tutor, Clock clock, double creditsPerMinute);

    wire::WalletResponse Wallet(std::int64_t learner);
    wire::LearnerState State(std::int64_t learner);
    // Throws HttpError 400 naming the field when age_group, goal or self_level is not acceptable.
    wire::LearnerState SaveProfile(std::int64_t learner, const wire::ProfileRequest& profile);
    // Keeps the transcript; a placement transcript with at least one answer sets the level.
    wire::LearnerState EndSession(std::int64_t learner, const wire::SessionEndRequest& session);

    // Counts today as a practice day (inside the caller's transaction).
    static void RecordPracticeDay(StoreTx& tx, std::int64_t learner, std::int64_t now);

  private:
    wire::LearnerState ReadState(StoreTx& tx, std::int64_t learner);

    Store& store;
    ITutor& tutor;
    Clock clock;
    double creditsPerMinute;
};

}  // namespace velunora::server
