/*
 * Drives the openssl command through the shell to make a short-lived CA and the certificates it
 * signs. The constructor must have written ca.pem and ca.key before Issue can sign with them, and
 * all files live in the TempDir, so they go with the object.
 */
#include "tests/support/TestCa.h"

#include <cstdlib>
#include <stdexcept>

namespace velunora::testing {

namespace {

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("test CA: failed: " + command);
}

}  // namespace

// caFile is built from dir, which works because dir is declared first in the class.
TestCa::TestCa() : caFile(dir / "ca.pem") {
    std::string d = dir.Path().string();
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=Velunora-Test-CA -keyout " + d +
        "/ca.key -out " + caFile.string());
}

TestCa::Pair TestCa::Issue(const std::string& name, const std::vector<std::string>& altNames) const {
    std::string d = dir.Path().string();
    std::string names;
    for (const auto& altName : altNames)
        names += (names.empty() ? "" : ",") + altName;
    dir.Write(name + ".ext", "subjectAltName=" + names + "\n");
    Pair pair{dir / (name + ".pem"), dir / (name + ".key")};
    Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + pair.Key.string() + " -out " +
        d + "/" + name + ".csr");
    // The alternative names come from the .ext file here, as the request itself carries only the
    // subject.
    Run("openssl x509 -req -days 1 -in " + d + "/" + name + ".csr -CA " + caFile.string() + " -CAkey " + d +
        "/ca.key -CAcreateserial -extfile " + d + "/" + name + ".ext -out " + pair.Certificate.string());
    return pair;
}

}  // namespace velunora::testing
