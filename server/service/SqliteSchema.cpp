#include "server/service/SqliteSchema.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/Sqlite.h"

namespace velunora::server {
namespace {

// Migration n (1-based) brings the schema from version n-1 to n. Never edit one that has shipped;
// append a new one.
const std::vector<std::vector<std::string_view>>& Migrations() {
    static const std::vector<std::vector<std::string_view>> migrations{
        {
            R"(CREATE TABLE learners (
                id INTEGER PRIMARY KEY,
                phone TEXT NOT NULL UNIQUE,
                created_at INTEGER NOT NULL,
                balance INTEGER NOT NULL CHECK (balance >= 0),
                age_group TEXT NOT NULL DEFAULT '',
                goal TEXT NOT NULL DEFAULT '',
                self_level TEXT NOT NULL DEFAULT '',
                cefr_level TEXT NOT NULL DEFAULT '',
                placement_done INTEGER NOT NULL DEFAULT 0,
                summary TEXT NOT NULL DEFAULT '',
                weak_points TEXT NOT NULL DEFAULT '[]'))",
            // One login code; only its salted hash is kept.
            R"(CREATE TABLE otp_codes (
                id INTEGER PRIMARY KEY,
                phone TEXT NOT NULL,
                salt TEXT NOT NULL,
                code_hash TEXT NOT NULL,
                created_at INTEGER NOT NULL,
                expires_at INTEGER NOT NULL,
                attempts INTEGER NOT NULL DEFAULT 0,
                used INTEGER NOT NULL DEFAULT 0))",
            "CREATE INDEX otp_codes_by_phone ON otp_codes (phone, created_at)",
            // A session; the token itself is never stored, only its SHA-256.
            R"(CREATE TABLE sessions (
                token_hash TEXT PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                created_at INTEGER NOT NULL) WITHOUT ROWID)",
            // Every change of a balance, with why.
            R"(CREATE TABLE ledger (
                id INTEGER PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                delta INTEGER NOT NULL,
                reason TEXT NOT NULL,
                reference TEXT NOT NULL DEFAULT '',
                created_at INTEGER NOT NULL))",
            "CREATE INDEX ledger_by_learner ON ledger (learner_id, id)",
            // Local days (Iran time) on which the learner exchanged at least one turn: the streak.
            R"(CREATE TABLE activity_days (
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                day INTEGER NOT NULL,
                PRIMARY KEY (learner_id, day)) WITHOUT ROWID)",
            R"(CREATE TABLE session_summaries (
                id INTEGER PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                created_at INTEGER NOT NULL,
                placement INTEGER NOT NULL,
                transcript TEXT NOT NULL))",
            R"(CREATE TABLE vocab (
                id INTEGER PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                word TEXT NOT NULL,
                meaning_fa TEXT NOT NULL,
                example TEXT NOT NULL,
                created_at INTEGER NOT NULL,
                reps INTEGER NOT NULL DEFAULT 0,
                lapses INTEGER NOT NULL DEFAULT 0,
                stability REAL NOT NULL DEFAULT 0,
                difficulty REAL NOT NULL DEFAULT 0,
                interval_days INTEGER NOT NULL DEFAULT 0,
                last_review_at INTEGER NOT NULL DEFAULT 0,
                due_at INTEGER NOT NULL,
                UNIQUE (learner_id, word)))",
            "CREATE INDEX vocab_by_due ON vocab (learner_id, due_at)",
            R"(CREATE TABLE vocab_reviews (
                id INTEGER PRIMARY KEY,
                vocab_id INTEGER NOT NULL REFERENCES vocab (id),
                reviewed_at INTEGER NOT NULL,
                rating INTEGER NOT NULL,
                elapsed_days INTEGER NOT NULL,
                interval_days INTEGER NOT NULL))",
            R"(CREATE TABLE orders (
                id INTEGER PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                product_id TEXT NOT NULL,
                credits INTEGER NOT NULL,
                price_toman INTEGER NOT NULL,
                status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'paid', 'failed')),
                authority TEXT NOT NULL UNIQUE,
                created_at INTEGER NOT NULL,
                settled_at INTEGER NOT NULL DEFAULT 0))",
            R"(CREATE TABLE unlocks (
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                character_id TEXT NOT NULL,
                price_credits INTEGER NOT NULL,
                created_at INTEGER NOT NULL,
                PRIMARY KEY (learner_id, character_id)) WITHOUT ROWID)",
        },
        {
            // Credits set aside for a conversation turn while it streams; the balance less these is what
            // the learner may still spend.
            R"(CREATE TABLE credit_holds (
                id INTEGER PRIMARY KEY,
                learner_id INTEGER NOT NULL REFERENCES learners (id),
                credits INTEGER NOT NULL CHECK (credits > 0),
                created_at INTEGER NOT NULL))",
            "CREATE INDEX credit_holds_by_learner ON credit_holds (learner_id)",
        },
        {
            // Sessions end after a time without use.
            "ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0",
            "UPDATE sessions SET last_used_at = created_at",
            // Who asked for a code, so that a stranger's requests never use up the owner's.
            "ALTER TABLE otp_codes ADD COLUMN address TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX otp_codes_by_phone_and_address ON otp_codes (phone, address, created_at)",
        },
        {
            // A learner's own FSRS weights, fitted to their review log once it is long enough; `reviews`
            // is the length of the log they were fitted to.
            R"(CREATE TABLE fsrs_weights (
                learner_id INTEGER PRIMARY KEY REFERENCES learners (id),
                weights TEXT NOT NULL,
                reviews INTEGER NOT NULL,
                fitted_at INTEGER NOT NULL))",
        },
        {
            // Sign-in token buckets, shared by every server process on the database; `at` is when
            // `tokens` was counted.
            R"(CREATE TABLE rate_buckets (
                name TEXT NOT NULL,
                key TEXT NOT NULL,
                tokens REAL NOT NULL,
                at INTEGER NOT NULL,
                PRIMARY KEY (name, key)) WITHOUT ROWID)",
            "CREATE INDEX rate_buckets_by_time ON rate_buckets (name, at)",
        },
    };
    return migrations;
}

int StoredVersion(engine::Database& db) {
    db.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto read = db.Prepare("SELECT version FROM schema_version");
    if (read.Step()) return read.Int(0);
    read.Reset();
    db.Prepare("INSERT INTO schema_version (version) VALUES (0)").Run();
    return 0;
}

}  // namespace

int CurrentSchemaVersion() {
    return static_cast<int>(Migrations().size());
}

void MigrateSchema(engine::Database& db) {
    // Version read and migration share one immediate transaction, so two processes starting on the same
    // database never both apply a step.
    for (;;) {
        engine::Transaction transaction(db);
        int version = StoredVersion(db);
        if (version > CurrentSchemaVersion())
            throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                     ", newer than this server knows (" +
                                     std::to_string(CurrentSchemaVersion()) + ")");
        if (version == CurrentSchemaVersion()) return;
        for (auto sql : Migrations()[version])
            db.Prepare(sql).Run();
        db.Prepare("UPDATE schema_version SET version = ?").BindInt64(1, version + 1).Run();
        transaction.Commit();
    }
}

}  // namespace velunora::server
