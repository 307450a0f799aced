// The learner's word list: Persian look-up of a tapped word, adding words, the list with each word's
// status, the cards due for review and grading them (scheduled by FSRS-6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/service/Clock.h"
#include "server/service/Fsrs.h"
#include "server/service/FsrsFitter.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class Glossary;
class Store;

class VocabService {
  public:
    // A word counts as known once its review interval has reached this many days.
    static constexpr int KnownIntervalDays = 21;
    static constexpr int DefaultDueLimit = 10;
    static constexpr int MaximumDueLimit = 100;

    VocabService(Store& store, const Glossary& glossary, Clock clock);

    // Throws HttpError 400 for an empty or overlong word.
    wire::LookupResponse Lookup(const wire::LookupRequest& request) const;
    // Adds the word (its meaning from the glossary when none is given); adding a word the learner already
    // has returns that card, filling in a meaning or example it lacked.
    wire::VocabCard Add(std::int64_t learner, const wire::AddVocabRequest& request);
    wire::VocabList List(std::int64_t learner);
    // limit: the query text; absent means DefaultDueLimit. Throws HttpError 400 for one that is not an
    // integer in 1..MaximumDueLimit.
    wire::VocabDue Due(std::int64_t learner, const std::optional<std::string>& limit);
    // Throws HttpError 400 for a quality other than 1, 3, 4, 5 and 404 for a word that is not the learner's.
    wire::VocabCard Review(std::int64_t learner, const wire::VocabReviewRequest& request);

    // "new" before the first review, "known" from KnownIntervalDays on, "learning" in between.
    static std::string Status(int reps, int intervalDays);

    // The fitting of each learner's scheduler to their reviews.
    FsrsFitter& Fitter() { return fitter; }

  private:
    Store& store;
    const Glossary& glossary;
    Clock clock;
    FsrsFitter fitter;  // last: its worker reads the storage until it is destroyed
};

}  // namespace velunora::server
