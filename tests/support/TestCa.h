// A certificate authority made for one test (with the openssl command), and server certificates it signs,
// so that TLS peers on 127.0.0.1 can be trusted by the CA file alone, never by the system's store.
//
//   TestCa ca;                                       // ca.CaFile(): the authority's certificate (PEM)
//   auto pair = ca.Issue("server", {"DNS:localhost", "IP:127.0.0.1"});
//   // pair.Certificate and pair.Key: PEM files for a TLS server
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace velunora::testing {

class TestCa {
  public:
    struct Pair {
        std::filesystem::path Certificate;
        std::filesystem::path Key;
    };

    // Throws std::runtime_error when openssl fails.
    TestCa();
    const std::filesystem::path& CaFile() const { return caFile; }
    // A new key and a certificate for the subject alternative names given ("DNS:localhost",
    // "IP:127.0.0.1"), signed by this CA, as files named NAME.pem and NAME.key.
    Pair Issue(const std::string& name, const std::vector<std::string>& altNames) const;

  private:
    TempDir dir;
    std::filesystem::path caFile;
};

}  // namespace velunora::testing
