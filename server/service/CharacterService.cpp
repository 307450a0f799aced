/*
 * Joins the fixed catalogue with what the store knows about a learner: which characters are
 * unlocked and what is left to spend. Requests that name a character first look it up, giving 404
 * for an unknown id, and the character file is sent only after the unlock check.
 */
#include "server/service/CharacterService.h"

#include "server/http/HttpError.h"
#include "server/http/StaticFiles.h"
#include "server/service/Ledger.h"
#include "server/service/Store.h"

namespace velunora::server {

CharacterService::CharacterService(Store& store, const CharacterCatalogue& catalogue, Clock clock)
    : store(store), catalogue(catalogue), clock(std::move(clock)) {}

const CharacterEntry& CharacterService::Require(std::string_view id) const {
    const CharacterEntry* entry = catalogue.Find(id);
    if (entry == nullptr) throw http::HttpError(404, "no such character");
    return *entry;
}

// A character priced at zero is open to everyone without a row in the store, and the store is not
// asked about it.
bool CharacterService::IsUnlocked(StoreTx& tx, std::int64_t learner, const CharacterEntry& entry) {
    return entry.Record.price_credits == 0 || tx.IsUnlocked(learner, entry.Record.id);
}

std::vector<wire::TutorCharacter> CharacterService::List(std::int64_t learner) {
    return store.Read([&](StoreTx& tx) {
        std::vector<wire::TutorCharacter> list;
        for (const auto& entry : catalogue.Entries()) {
            // The record is copied first and the flag set on the copy, so the catalogue shared by
            // all learners stays unchanged.
            list.push_back(entry.Record);
            list.back().unlocked = IsUnlocked(tx, learner, entry);
        }
        return list;
    });
}

wire::UnlockResponse CharacterService::Unlock(std::int64_t learner, std::string_view id) {
    const CharacterEntry& entry = Require(id);
    std::int64_t now = clock();
    return store.Write([&](StoreTx& tx) {
        // Locked first, so that the same unlock asked of two servers at once is charged once.
        const int balance = Ledger::LockedBalance(tx, learner);
        // Asking again for an unlocked or free character succeeds with the current balance and
        // charges nothing.
        if (IsUnlocked(tx, learner, entry)) return wire::UnlockResponse{true, balance};
        const int price = entry.Record.price_credits;
        // The charge and the unlock are written in the same transaction, so they belong together.
        // If Spend throws, InsertUnlock is not reached.
        Ledger::Spend(tx, learner, price, "unlock", entry.Record.id, now);
        tx.InsertUnlock(learner, entry.Record.id, price, now);
        return wire::UnlockResponse{true, Ledger::Balance(tx, learner)};
    });
}

http::Response CharacterService::File(std::int64_t learner, std::string_view id,
                                      const http::Request& request) {
    const CharacterEntry& entry = Require(id);
    // Only the check runs inside the read; the file is served after it has returned.
    bool unlocked = store.Read([&](StoreTx& tx) { return IsUnlocked(tx, learner, entry); });
    if (!unlocked) throw http::HttpError(403, "character_locked: unlock this character first");
    return http::StaticFiles::ServeFile(request, entry.File, "application/octet-stream");
}

http::Response CharacterService::Thumb(std::string_view id, const http::Request& request) {
    const CharacterEntry& entry = Require(id);
    // Answers 404 like an unknown id, but with its own message, because a thumbnail is optional in
    // the catalogue.
    if (entry.Thumb.empty()) throw http::HttpError(404, "this character has no thumbnail");
    return http::StaticFiles::ServeFile(request, entry.Thumb);
}

}  // namespace velunora::server
