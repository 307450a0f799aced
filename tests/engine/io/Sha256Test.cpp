// SHA-256 against the standard test vectors, over bytes, increments and files.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Errors.h"
#include "engine/io/Sha256.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

// Compares digests with published SHA-256 vectors, computed in one call, in pieces, and from
// files. The one-call form is checked first against the vectors and then serves as the reference
// for a large file, whose digest is not written out.
TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256::Hex(c.input), c.hex) << c.input.size() << " bytes";

    // "ab" then "c" must give the digest of "abc", which is cases[1]. The second finish has no
    // input, so it gives the digest of the empty string, cases[0].
    Sha256 parts;
    parts.Update("ab");
    parts.Update("c");
    EXPECT_EQ(parts.FinishHex(), cases[1].hex);
    EXPECT_EQ(parts.FinishHex(), cases[0].hex);  // starts over after finishing
}

TEST(Sha256, FileLargerThanOneBufferAndMissingFile) {
    TempDir dir;
    // Three full blocks and a tail of 17 bytes, 3145745 in all.
    std::string content(3 * (1 << 20) + 17, 'a');  // crosses the 1 MiB block boundary
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before it is hashed.
    std::ofstream(dir / "big") << content;
    EXPECT_EQ(Sha256::HexOfFile(dir / "big"), Sha256::Hex(content));
    std::ofstream(dir / "empty").close();
    EXPECT_EQ(Sha256::HexOfFile(dir / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_THROW(Sha256::HexOfFile(dir / "missing"), FileNotFound);
    // A folder exists but cannot be read as a file, so the error is IoError.
    EXPECT_THROW(Sha256::HexOfFile(dir.Path()), IoError);
}
