// Serving files from a root: client paths never leave it, and Range gives 200 / 206 / 416 with the
// right headers and slice.
#include "server/http/StaticFiles.h"

#include <gtest/gtest.h>

#include "server/http/HttpError.h"
#include "server/http/OpenFile.h"
#include "tests/support/TempDir.h"

namespace velunora::server::http {
namespace {

using velunora::testing::TempDir;

// The fixture lays out a small tree in a temporary directory: a root to serve from, a secret file
// beside it, and links that stay inside or lead out. The tests go from path to answer: Resolve
// turns a client path into a real file or throws HttpError, ServeUnder adds Range handling on top
// of a root, and ServeFile serves a given file directly. Refused paths show up as exceptions,
// while an unsatisfiable range comes back as an ordinary 416 response.
class StaticFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Ten bytes, each digit equal to its own offset, so the range numbers below can be read
        // straight off the content.
        dir.Write("root/packs/vad.zip", "0123456789");
        dir.Write("root/notes.txt", "inside");
        dir.Write("secret.txt", "outside");
        // create_directory makes only the last level, so root must already exist from the writes
        // above.
        std::filesystem::create_directory(dir / "root/empty");
        std::filesystem::create_symlink(dir / "secret.txt", dir / "root/escape");
        // Points at the parent of root, so up/secret.txt leaves the root without containing any
        // "..".
        std::filesystem::create_symlink(dir.Path(), dir / "root/up");
        // A relative link target is resolved from the link's own directory, here root.
        std::filesystem::create_symlink("packs/vad.zip", dir / "root/alias.zip");
    }

    // Turns the outcome into a number for the table: 200 when Resolve returns, otherwise the
    // status it threw. Other exceptions pass through and fail the test.
    unsigned StatusOf(std::string_view relative) {
        try {
            StaticFiles::Resolve(dir / "root", relative);
            return 200;
        } catch (const HttpError& e) {
            return e.Status();
        }
    }

    TempDir dir;
};

TEST_F(StaticFilesTest, ClientPathsStayInsideTheRoot) {
    struct Case {
        const char* path;
        unsigned status;
    };
    // The statuses separate three reasons. 400 is for a path whose text is unacceptable, whatever
    // is on disk; 403 is for a well-formed path whose links lead outside the root; 404 is for one
    // with no regular file behind it, such as the directory "empty".
    const Case cases[] = {
        {"packs/vad.zip", 200},
        {"notes.txt", 200},
        {"alias.zip", 200},  // a link that stays inside is fine
        {"../secret.txt", 400},
        {"packs/../../secret.txt", 400},
        {"packs/../notes.txt", 400},  // no climbing at all, even when it would land inside
        {"./notes.txt", 400},
        {"/etc/passwd", 400},
        {"packs//vad.zip", 400},
        {"escape", 403},
        {"up/secret.txt", 403},
        {"missing.zip", 404},
        {"empty", 404},
        {"", 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(c.path), c.status) << c.path;
    // The length is given because a plain literal would stop at the NUL and name the existing
    // notes.txt: 9 characters, the NUL and the x make 11.
    EXPECT_EQ(StatusOf(std::string("notes.txt\0x", 11)), 400u);
    // Resolve returns the link's target, not the link. The expected side is made canonical too, as
    // the temporary directory may itself be reached through a link.
    EXPECT_EQ(StaticFiles::Resolve(dir / "root", "alias.zip"),
              std::filesystem::canonical(dir / "root/packs/vad.zip"));
}

TEST_F(StaticFilesTest, RangeAnswers) {
    struct Case {
        const char* range;
        unsigned status;
        std::uint64_t offset;
        std::uint64_t length;
        const char* contentRange;  // "" when absent
    };
    // Range ends are inclusive: "bytes=4-" covers 4 to 9, so 9 - 4 + 1 = 6 bytes. "bytes=-3" means
    // the last three, starting at 10 - 3 = 7. A start of 10 equals the size and gives 416, while
    // the backward 3-1 is ignored and the whole file is sent.
    const Case cases[] = {
        {nullptr, 200, 0, 10, ""},
        {"bytes=4-", 206, 4, 6, "bytes 4-9/10"},
        {"bytes=2-3", 206, 2, 2, "bytes 2-3/10"},
        {"bytes=-3", 206, 7, 3, "bytes 7-9/10"},
        {"bytes=10-", 416, 0, 0, "bytes */10"},
        {"bytes=3-1", 200, 0, 10, ""},
    };
    for (const Case& c : cases) {
        Request::Fields headers;
        // A null range leaves the header out altogether, which is not the same as sending an empty
        // one.
        if (c.range) headers.emplace_back("Range", c.range);
        Request request("GET", "/models/vad.zip", headers);
        Response r = StaticFiles::ServeUnder(request, dir / "root", "packs/vad.zip");
        const char* label = c.range ? c.range : "(none)";
        EXPECT_EQ(r.Status(), c.status) << label;
        EXPECT_EQ(r.Header("Accept-Ranges"), "bytes") << label;
        EXPECT_EQ(r.Header("Content-Range").value_or(""), c.contentRange) << label;
        // A 416 carries no file, so the checks below, which dereference File(), must be skipped.
        if (c.status == 416) {
            EXPECT_FALSE(r.IsFile());
            continue;
        }
        ASSERT_TRUE(r.IsFile()) << label;
        EXPECT_EQ(r.FileOffset(), c.offset) << label;
        EXPECT_EQ(r.FileLength(), c.length) << label;
        // The open file keeps its full size even for a partial answer; only offset and length
        // describe the slice.
        EXPECT_EQ(r.File()->Size(), 10u);
        EXPECT_EQ(r.Header("Content-Type"), "application/zip");
    }
}

TEST_F(StaticFilesTest, IgnoringRangeSendsTheWholeFile) {
    // If the range were honoured, 2 of the 6 bytes of "inside" would be sent; a length of 6 shows
    // it was not. Accept-Ranges is left out as well, so ranges are not advertised.
    Request request("GET", "/f", {{"Range", "bytes=4-"}});
    Response r = StaticFiles::ServeFile(request, dir / "root/notes.txt", "", StaticFiles::RangeMode::Ignore);
    EXPECT_EQ(r.Status(), 200u);
    EXPECT_EQ(r.FileLength(), 6u);
    EXPECT_FALSE(r.Header("Accept-Ranges"));
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
}

}  // namespace
}  // namespace velunora::server::http
