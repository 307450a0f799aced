// A database of its own on the throwaway PostgreSQL cluster of the postgres: test run, whose socket folder
// VELUNORA_TEST_POSTGRES names (see scripts/pg-test-cluster); created empty and dropped afterwards.
#pragma once

#include <string>

namespace velunora::testing {

class PgTestDatabase {
  public:
    // Whether this run has the cluster.
    static bool Available();

    // Creates the database; throws when there is no cluster or it cannot.
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // The postgresql:// URL a store or a server connects with.
    const std::string& Url() const { return url; }

  private:
    std::string name, url;
};

}  // namespace velunora::testing
