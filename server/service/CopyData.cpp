/*
 * Copies rows one by one from a SQLite snapshot into PostgreSQL, driven by a single list of tables
 * and their columns. The file is upgraded first, then the target gets its schema, and only then
 * does the transaction open that covers the check for learners, the inserts and the id sequences.
 * An exception inside that transaction rolls the rows back and reaches the caller. A column absent
 * from the list is not copied, so a schema change has to be repeated there.
 */
#include "server/service/CopyData.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/io/Sqlite.h"
#include "server/service/PgConnection.h"
#include "server/service/PgSchema.h"
#include "server/service/SqliteStore.h"

namespace velunora::server {
namespace {

struct Table {
    std::string_view Name;
    std::vector<std::string_view> Columns;
    std::vector<std::string_view> RealColumns;  // read as floating point, not as text
    // True when the table has its own id sequence, which must be moved past the copied ids.
    bool HasId = true;
};

// Parents before children, so that every reference finds its row.
const std::vector<Table>& Tables() {
    static const std::vector<Table> tables{
        {"learners",
         {"id", "phone", "created_at", "balance", "age_group", "goal", "self_level", "cefr_level",
          "placement_done", "summary", "weak_points"}},
        {"otp_codes",
         {"id", "phone", "salt", "code_hash", "created_at", "expires_at", "attempts", "used", "address"}},
        {"sessions", {"token_hash", "learner_id", "created_at", "last_used_at"}, {}, false},
        {"ledger", {"id", "learner_id", "delta", "reason", "reference", "created_at"}},
        {"activity_days", {"learner_id", "day"}, {}, false},
        {"session_summaries", {"id", "learner_id", "created_at", "placement", "transcript"}},
        {"vocab",
         {"id", "learner_id", "word", "meaning_fa", "example", "created_at", "reps", "lapses", "stability",
          "difficulty", "interval_days", "last_review_at", "due_at"},
         {"stability", "difficulty"}},
        {"vocab_reviews", {"id", "vocab_id", "reviewed_at", "rating", "elapsed_days", "interval_days"}},
        {"orders",
         {"id", "learner_id", "product_id", "credits", "price_toman", "status", "authority", "created_at",
          "settled_at"}},
        {"unlocks", {"learner_id", "character_id", "price_credits", "created_at"}, {}, false},
        {"fsrs_weights", {"learner_id", "weights", "reviews", "fitted_at"}, {}, false},
        {"rate_buckets", {"name", "key", "tokens", "at"}, {"tokens"}, false},
    };
    return tables;
}

std::string Joined(const std::vector<std::string_view>& parts, std::string_view between) {
    std::string out;
    for (auto part : parts)
        out += (out.empty() ? "" : std::string(between)) + std::string(part);
    return out;
}

bool IsReal(const Table& table, std::string_view column) {
    for (auto real : table.RealColumns)
        if (real == column) return true;
    return false;
}

}  // namespace

std::int64_t CopySqliteToPostgres(const std::filesystem::path& sqliteFile, const std::string& postgresUrl) {
    // Checked before the file is opened, because SQLite by default creates a missing database and
    // a mistyped path would then look like an empty school.
    if (!std::filesystem::exists(sqliteFile))
        throw std::runtime_error("no such database: " + sqliteFile.string());
    // Opening brings the file to this build's schema, the version PostgreSQL gets too.
    { SqliteStore upgraded(sqliteFile, 0); }
    engine::Database::Options options;
    options.readOnly = true;
    engine::Database source(sqliteFile.string(), options);
    // One read transaction spans the whole copy, so all tables come from the same state and a
    // child row cannot refer to a parent added after the parent's table was read.
    engine::Transaction snapshot(source, engine::Transaction::Mode::Deferred);

    PgConnection target(postgresUrl);
    MigratePgSchema(target);
    target.Exec("BEGIN");
    try {
        // One row is enough to refuse; the throw passes through the catch below, which ends the
        // transaction.
        if (target.Run("SELECT 1 FROM learners LIMIT 1").Count() > 0)
            throw std::runtime_error(
                "the PostgreSQL database already holds learners; copy into an empty one");
        std::int64_t copied = 0;
        for (const Table& table : Tables()) {
            // Table and column names are this program's constants; every value is a parameter.
            auto read =
                source.Prepare("SELECT " + Joined(table.Columns, ", ") + " FROM " + std::string(table.Name));
            std::vector<std::string_view> placeholders;
            std::vector<std::string> numbers;
            for (std::size_t i = 1; i <= table.Columns.size(); ++i)
                numbers.push_back("$" + std::to_string(i));
            // The placeholders are views into the strings of numbers, so they are taken only once
            // that vector is complete; a later push_back could reallocate it and leave them
            // dangling.
            for (const auto& n : numbers)
                placeholders.push_back(n);
            const std::string insert = "INSERT INTO " + std::string(table.Name) + " (" +
                                       Joined(table.Columns, ", ") + ") VALUES (" +
                                       Joined(placeholders, ", ") + ")";
            while (read.Step()) {
                PgParams row;
                for (std::size_t c = 0; c < table.Columns.size(); ++c) {
                    const int column = static_cast<int>(c);
                    // Text can drop the last digits of a floating-point value, so these columns
                    // travel as doubles. SQLite counts result columns from 0, while column c fills
                    // parameter $(c + 1).
                    if (IsReal(table, table.Columns[c])) {
                        row.Add(read.Double(column));
                    } else {
                        row.Add(read.Text(column));
                    }
                }
                target.Run(insert, row);
                ++copied;
            }
            // Inserting explicit ids does not advance the sequence. With false as third argument
            // the next id is exactly the value set: 42 after a highest id of 41, and 1 for an
            // empty table.
            if (table.HasId)
                target.Exec("SELECT setval(pg_get_serial_sequence('" + std::string(table.Name) +
                            "', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM " + std::string(table.Name));
        }
        target.Exec("COMMIT");
        return copied;
    } catch (...) {
        // Skipped on a broken connection, where a second exception would replace the one being
        // passed on; PostgreSQL discards an open transaction when its session ends.
        if (target.IsHealthy()) target.Exec("ROLLBACK");
        throw;
    }
}

}  // namespace velunora::server
