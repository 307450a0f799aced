// One libpq connection to PostgreSQL. Statements are SQL text from this program with $1… placeholders;
// values always travel separately as parameters (never spliced into the text), and each distinct text is
// prepared once per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velunora::server {

// A failed statement or connection; Code() is the SQLSTATE ("" when the server sent none).
class PgError : public std::runtime_error {
  public:
    PgError(std::string code, const std::string& message)
        : std::runtime_error(message), code(std::move(code)) {}
    const std::string& Code() const { return code; }
    // Serialization failure or deadlock: the transaction may simply be tried again.
    bool IsRetryable() const { return code == "40001" || code == "40P01"; }

  private:
    std::string code;
};

// A statement's parameters as text, in order.
class PgParams {
  public:
    PgParams& Add(std::string_view text) {
        values.emplace_back(text);
        return *this;
    }
    PgParams& Add(const std::string& text) { return Add(std::string_view(text)); }
    PgParams& Add(const char* text) { return Add(std::string_view(text)); }
    PgParams& Add(std::int64_t number) { return Add(std::to_string(number)); }
    PgParams& Add(int number) { return Add(std::to_string(number)); }
    PgParams& Add(bool flag) { return Add(std::int64_t(flag ? 1 : 0)); }
    PgParams& Add(double number);
    const std::vector<std::string>& Values() const { return values; }

  private:
    std::vector<std::string> values;
};

template <typename... Values>
PgParams Params(const Values&... values) {
    PgParams params;
    (params.Add(values), ...);
    return params;
}

// The rows of a statement, read as text and converted on the way out.
class PgRows {
  public:
    explicit PgRows(pg_result* result);
    ~PgRows();
    PgRows(PgRows&& other) noexcept;
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;

    int Count() const;
    int Columns() const;
    // Rows the statement changed (UPDATE, DELETE, INSERT).
    int Changed() const;
    bool IsNull(int row, int column) const;
    std::string Text(int row, int column) const;
    std::int64_t Int64(int row, int column) const;
    int Int(int row, int column) const { return static_cast<int>(Int64(row, column)); }
    double Double(int row, int column) const;

  private:
    pg_result* result;
};

class PgConnection {
  public:
    // Connects with the connection string (a postgresql:// URI or key=value pairs); throws PgError. The
    // message never repeats the string, which may hold a password.
    explicit PgConnection(const std::string& dsn);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs a statement with its parameters; throws PgError when it fails.
    PgRows Run(std::string_view sql, const PgParams& params = {});
    // Runs fixed SQL without parameters (transaction control, schema steps).
    void Exec(std::string_view sql);
    // False once the connection has broken (it is then dropped from a pool).
    bool IsHealthy() const;

  private:
    pg_conn* conn;
    std::unordered_map<std::string, std::string> prepared;  // SQL text → statement name
};

}  // namespace velunora::server
