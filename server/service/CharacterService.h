// Tutor characters for a learner: the catalogue with what this learner has unlocked, unlocking with
// credits, and the character files and thumbnails.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/http/Request.h"
#include "server/http/Response.h"
#include "server/service/CharacterCatalogue.h"
#include "server/service/Clock.h"
#include "server/service/WireRecords.h"

namespace velunora::server {

class StoreTx;
class Store;

class CharacterService {
  public:
    CharacterService(Store& store, const CharacterCatalogue& catalogue, Clock clock);

    std::vector<wire::TutorCharacter> List(std::int64_t learner);
    // Spends price_credits once; unlocking a character the learner already has (or a free one) changes
    // nothing. HttpError 404 for an unknown id, 402 when the balance does not cover the price.
    wire::UnlockResponse Unlock(std::int64_t learner, std::string_view id);
    // The character file (Range honoured); HttpError 404 for an unknown id, 403 while it is locked.
    http::Response File(std::int64_t learner, std::string_view id, const http::Request& request);
    // The thumbnail; HttpError 404 for an unknown id or a character without one.
    http::Response Thumb(std::string_view id, const http::Request& request);

  private:
    static bool IsUnlocked(StoreTx& tx, std::int64_t learner, const CharacterEntry& entry);
    const CharacterEntry& Require(std::string_view id) const;

    Store& store;
    const CharacterCatalogue& catalogue;
    Clock clock;
};

}  // namespace velunora::server
