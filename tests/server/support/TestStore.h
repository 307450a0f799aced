// The store a service test runs on: a SQLite file in a folder of the test's, or, in the postgres: run, a
// database of its own on the test cluster. Exec reaches into it for what a test sets up by hand.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/service/Store.h"
#include "tests/server/support/PgTestDatabase.h"

namespace velunora::testing {

class TestStore {
  public:
    explicit TestStore(const std::filesystem::path& folder);
    ~TestStore();

    operator server::Store&() { return *store; }
    server::Store* operator->() { return store.get(); }

    // Closes the store and opens it again on the same data.
    void Reopen();
    // Closes the store; Reopen opens it again.
    void Close() { store.reset(); }
    // One statement of the test's own, without parameters, on the store's database.
    void Exec(std::string_view sql);
    // The first value a query of the test's own gives, as text ("" when it gives no row).
    std::string Value(std::string_view sql);

  private:
    std::filesystem::path file;
    std::optional<PgTestDatabase> postgres;
    std::unique_ptr<server::Store> store;
};

}  // namespace velunora::testing
