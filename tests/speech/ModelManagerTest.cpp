// Installing speech packs against a scripted HTTP server: fresh installs, every resume case, the hash
// check, unsafe archives, cancellation, and the manifest's failures.
#include "speech/ModelManager.h"

#include <gtest/gtest.h>

#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/ZipWriter.h"

namespace tutor {
namespace {

using velunora::testing::ScriptedServer;
using velunora::testing::TempDir;

// Bytes that do not compress, so archives are as large as their content.
std::string Noise(std::size_t size) {
    std::string out(size, '\0');
    // A fixed start value makes the bytes the same in every run.
    std::uint32_t state = 12345;
    for (auto& c : out) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the overflow is intended.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// Runs the task to its end and returns the message of an I/O error. Success gives a fixed text
// that matches no expected message, so a missing error shows up in the comparison. Other
// exceptions pass through and fail the test.
std::string ErrorOf(engine::Task<void> task) {
    try {
        engine::RunSync(task);
    } catch (const engine::IoError& e) {
        return e.what();
    }
    return "(no I/O error)";
}

class ModelManagerTest : public ::testing::Test {
  protected:
    ModelManagerTest() : source(server.Url()) {}

    // An archive in the test folder and the pack that publishes it at /packs/<id>.zip.
    ModelPack Publish(const std::string& id, const std::function<void(velunora::tools::ZipWriter&)>& fill,
                      bool honourRange = true) {
        auto path = home / (id + ".zip");
        {
            // The writer is closed and gone before the file is hashed and measured. A zip keeps
            // its directory at the end, so values taken earlier would not describe the finished
            // archive.
            velunora::tools::ZipWriter zip(path);
            fill(zip);
            zip.Close();
        }
        ModelPack p;
        p.id = id;
        p.title = "بسته";
        p.url = "/packs/" + id + ".zip";
        // Hash and size come from the very file that is served, so a pack is valid unless a test
        // changes it afterwards.
        p.sha256 = engine::Sha256::HexOfFile(path);
        p.bytes = static_cast<std::int64_t>(engine::Files::Size(path));
        server.ServeFile(p.url, path, honourRange);
        return p;
    }
    // The 5000 bytes of noise keep the archive well above the 700, 1000 and 1500 bytes at which
    // tests cut it.
    ModelPack Voice(bool honourRange = true) {
        return Publish(
            "tts-piper",
            [](auto& zip) {
                zip.AddText("vits-piper-en_US-amy-medium-int8/voice.bin", Noise(5000));
                zip.AddText("vits-piper-en_US-amy-medium-int8/notes.txt", "amy");
            },
            honourRange);
    }
    std::filesystem::path Models() const { return home / "data" / "models"; }
    // The complete archive bytes, from which tests make finished, oversized or partial downloads.
    std::string Archive(const ModelPack& p) const { return TempDir::Read(home / (p.id + ".zip")); }
    // Counts the requests for this pack's archive alone, so manifest requests do not disturb the
    // number.
    int Downloads(const ModelPack& p) const {
        int n = 0;
        for (const auto& r : server.Requests())
            n += r.Path == p.url;
        return n;
    }

    // The order of these members matters, as they are built from top to bottom: the folder and the
    // server come first, then the source that needs the server's address, then the manager that
    // uses the source and the folder. They are destroyed in reverse.
    TempDir home;
    ScriptedServer server;
    // The packs come from the scripted server, as the app's client would point at it.
    struct FixedSource : PackSource {
        explicit FixedSource(std::string url) : url(std::move(url)) {}
        engine::HttpRequest Get(const std::string& path) const override {
            return engine::HttpRequest("GET", url + path);
        }
        std::string url;
    } source;
    ModelManager manager{source, home / "data" / "models"};
};

TEST_F(ModelManagerTest, FreshInstall) {
    auto p = Voice();
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    int frames = 0;
    // Counts the frames that pass during the install, to be set against the number of progress
    // reports.
    auto hook = engine::Scheduler::Main().AddFrameHook([&] { ++frames; });
    EXPECT_FALSE(manager.IsInstalled(p));
    engine::RunSync(manager.Install(p,
                                    [&](std::int64_t got, std::int64_t total) {
                                        reports.push_back({got, total});
                                    },
                                    {}));
    // The hook refers to the local counter and the main scheduler is shared, so it must be gone
    // before this test returns.
    engine::Scheduler::Main().RemoveFrameHook(hook);

    EXPECT_EQ(TempDir::Read(Models() / "vits-piper-en_US-amy-medium-int8/notes.txt"), "amy");
    EXPECT_EQ(TempDir::Read(manager.Marker(p)), p.sha256) << "the manifest's text, no line end";
    EXPECT_EQ(manager.Marker(p), Models() / ".packs" / "tts-piper.sha");
    EXPECT_EQ(manager.Part(p), Models() / ".downloads" / "tts-piper.zip.part");
    EXPECT_FALSE(engine::Files::Exists(manager.Part(p)));
    EXPECT_TRUE(manager.IsInstalled(p));
    ASSERT_FALSE(reports.empty());
    // The last report has to show the full size on both sides, so that a progress bar ends full.
    EXPECT_EQ(reports.back(), std::make_pair(p.bytes, p.bytes));
    EXPECT_LE(static_cast<int>(reports.size()), frames + 1) << "at most once per frame";
    auto request = server.LastRequest(p.url);
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->Header("Range"));
    EXPECT_FALSE(request->Header("Authorization"));
}

TEST_F(ModelManagerTest, PartOfExactSizeNeedsNoRequest) {
    auto p = Voice();
    // The part already has the manifest's size, so the install can go straight to the hash check
    // and unpacking. A null progress callback is allowed.
    home.Write("data/models/.downloads/tts-piper.zip.part", Archive(p));
    engine::RunSync(manager.Install(p, nullptr, {}));
    EXPECT_EQ(Downloads(p), 0);
    EXPECT_TRUE(manager.IsInstalled(p));
}

TEST_F(ModelManagerTest, OversizedPartStartsOver) {
    auto p = Voice();
    // The part is ten bytes longer than the manifest says, so no remaining range could complete
    // it. It has to be dropped and fetched from byte zero, without a Range header.
    home.Write("data/models/.downloads/tts-piper.zip.part", Archive(p) + "stale tail");
    engine::RunSync(manager.Install(p, nullptr, {}));
    EXPECT_EQ(Downloads(p), 1);
    EXPECT_FALSE(server.LastRequest(p.url)->Header("Range"));
    EXPECT_TRUE(manager.IsInstalled(p));
}

TEST_F(ModelManagerTest, ResumesWith206) {
    auto p = Voice();
    const std::string archive = Archive(p);
    home.Write("data/models/.downloads/tts-piper.zip.part", archive.substr(0, 1000));
    std::vector<std::int64_t> got;
    engine::RunSync(
        manager.Install(p, [&](std::int64_t received, std::int64_t) { got.push_back(received); }, {}));
    // Offsets start at zero, so with 1000 bytes on disk the next one wanted is number 1000.
    EXPECT_EQ(server.LastRequest(p.url)->Header("Range"), "bytes=1000-");
    EXPECT_TRUE(manager.IsInstalled(p));
    ASSERT_FALSE(got.empty());
    EXPECT_GE(got.front(), 1000) << "progress counts the part already there";
}

TEST_F(ModelManagerTest, ResumeAnsweredWithTheWholeFile) {
    auto p = Voice(/*honourRange=*/false);
    home.Write("data/models/.downloads/tts-piper.zip.part", Archive(p).substr(0, 1000));
    // Appending a whole file to the 1000 bytes already there would spoil the archive. The install
    // therefore fails and removes the part, which lets the next attempt start clean.
    EXPECT_EQ(ErrorOf(manager.Install(p, nullptr, {})), "the server ignored the resume request; try again");
    EXPECT_FALSE(engine::Files::Exists(manager.Part(p)));
    EXPECT_FALSE(manager.IsInstalled(p));
    engine::RunSync(manager.Install(p, nullptr, {}));  // from zero this time
    EXPECT_FALSE(server.LastRequest(p.url)->Header("Range"));
    EXPECT_TRUE(manager.IsInstalled(p));
}

TEST_F(ModelManagerTest, HashIsComparedWithoutCaseAndTheMarkerKeepsTheManifestText) {
    auto p = Voice();
    // Only the manifest's text changes here, not the archive, so the install passes only if the
    // comparison ignores case.
    std::transform(p.sha256.begin(), p.sha256.end(), p.sha256.begin(), ::toupper);
    engine::RunSync(manager.Install(p, nullptr, {}));
    EXPECT_EQ(TempDir::Read(manager.Marker(p)), p.sha256);
    EXPECT_TRUE(manager.IsInstalled(p));
    // The marker now holds upper case. The same hash in lower case counts as another version, so a
    // manifest that changes only the case asks for a new install.
    ModelPack lower = p;
    std::transform(lower.sha256.begin(), lower.sha256.end(), lower.sha256.begin(), ::tolower);
    EXPECT_FALSE(manager.IsInstalled(lower)) << "the marker is compared exactly";
}

TEST_F(ModelManagerTest, MarkerRules) {
    ModelPack p;
    p.id = "vad";
    p.sha256 = "ab12";
    struct Case {
        std::optional<std::string> marker;
        bool installed;
    };
    // White space around the marker's text is ignored, but case is not. No pack content exists in
    // this test, so the marker alone decides.
    for (const Case& c : {Case{std::nullopt, false}, Case{"ab12", true}, Case{" ab12\n", true},
                          Case{"ab13", false}, Case{"AB12", false}}) {
        // Clears the marker of the case before; otherwise the case without a marker would find an
        // old one.
        std::filesystem::remove_all(Models());
        if (c.marker) home.Write("data/models/.packs/vad.sha", *c.marker);
        EXPECT_EQ(manager.IsInstalled(p), c.installed) << c.marker.value_or("<none>");
    }
}

TEST_F(ModelManagerTest, DamagedDownloadIsDeleted) {
    auto p = Voice();
    // Changed after publishing, so the archive arrives complete but does not match its manifest
    // entry.
    p.sha256 = std::string(64, '0');
    EXPECT_EQ(ErrorOf(manager.Install(p, nullptr, {})), "the downloaded file is damaged, try again");
    EXPECT_FALSE(engine::Files::Exists(manager.Part(p)));
    EXPECT_FALSE(engine::Files::Exists(manager.Marker(p)));
    // The hash is checked before anything is unpacked, so a damaged archive leaves no voice folder
    // behind.
    EXPECT_FALSE(engine::Files::Exists(Models() / "vits-piper-en_US-amy-medium-int8"));
}

TEST_F(ModelManagerTest, EntryClimbingOutIsRefused) {
    // The order of the entries is the point: one good file before the bad path and one after it
    // show that unpacking goes in archive order and stops at the refusal.
    auto p = Publish("evil", [](auto& zip) {
        zip.AddText("first/ok.txt", "fine");
        zip.AddText("first/../../escaped.txt", "outside");
        zip.AddText("later.txt", "never");
    });
    EXPECT_EQ(ErrorOf(manager.Install(p, nullptr, {})), "unsafe path in archive");
    // From data/models/first, two steps up lead to data, so this is where the entry would have
    // landed.
    EXPECT_FALSE(engine::Files::Exists(home / "data" / "escaped.txt"));
    EXPECT_EQ(TempDir::Read(Models() / "first/ok.txt"), "fine") << "entries before it stay";
    EXPECT_FALSE(engine::Files::Exists(Models() / "later.txt"));
    EXPECT_TRUE(engine::Files::Exists(manager.Part(p))) << "the part is kept";
    // Without the marker the pack does not count as installed, even though some of its files are
    // there.
    EXPECT_FALSE(engine::Files::Exists(manager.Marker(p)));
}

TEST_F(ModelManagerTest, DirectoryOnlyArchiveWritesOnlyTheMarker) {
    auto p = Publish("dirs", [](auto& zip) {
        zip.AddDirectory("a");
        zip.AddDirectory("a/b");
    });
    engine::RunSync(manager.Install(p, nullptr, {}));
    EXPECT_TRUE(manager.IsInstalled(p));
    // Directory entries create nothing by themselves, so neither a nor a/b appears. The two
    // working folders remain after the install.
    EXPECT_EQ(engine::Files::List(Models()), (std::vector<std::string>{".downloads", ".packs"}));
}

TEST_F(ModelManagerTest, CancelledDownloadResumesWithTheRightRange) {
    auto p = Voice();
    const std::string archive = Archive(p);
    // The server sends 1500 bytes and then waits, which gives the cancellation time to take effect
    // while the rest is still outstanding.
    server.Script(
        "GET", p.url,
        {.Chunks = {archive.substr(0, 1500), archive.substr(1500)}, .Pause = std::chrono::milliseconds(300)});
    engine::CancellationSource cancel;
    auto task = manager.Install(
        p,
        [&](std::int64_t got, std::int64_t) {
            // Cancels from inside the progress callback as soon as bytes have arrived, so some of
            // the archive is already received.
            if (got > 0) cancel.Cancel();
        },
        cancel.Token());
    EXPECT_THROW(engine::RunSync(task), engine::OperationCanceled);
    // The size is read back and not assumed to be 1500; the resume below has to continue from
    // whatever was kept.
    const auto kept = engine::Files::Size(manager.Part(p));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, archive.size());
    EXPECT_FALSE(manager.IsInstalled(p));

    // Replaces the scripted answer with the real file, so the second attempt can ask for the rest.
    server.ServeFile(p.url, home / "tts-piper.zip");
    engine::RunSync(manager.Install(p, nullptr, {}));
    EXPECT_EQ(server.LastRequest(p.url)->Header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(manager.IsInstalled(p));
}

TEST_F(ModelManagerTest, FailedDownloadKeepsThePart) {
    auto p = Voice();
    home.Write("data/models/.downloads/tts-piper.zip.part", Archive(p).substr(0, 700));
    server.Script("GET", p.url, {.Status = 503, .Body = "busy"});
    // Nothing follows the colon: the server's text "busy" is not part of the message.
    EXPECT_EQ(ErrorOf(manager.Install(p, nullptr, {})), "download failed (503): ");
    // Had the four bytes of the error body been appended, the size would be 704.
    EXPECT_EQ(engine::Files::Size(manager.Part(p)), 700u) << "an error answer never lands in the part";
}

TEST_F(ModelManagerTest, ManifestIsReadAndItsFailuresNamed) {
    // The first pack carries an unknown field, which is ignored. The second has only an id, so its
    // other fields keep their defaults, such as not being required.
    server.Script(
        "GET", "/models/manifest",
        {.Body =
             R"({"version": 3, "packs": [{"id": "vad", "title": "تشخیص صدا", "url": "/models/packs/vad.zip",
                     "sha256": "abc", "required": true, "bytes": 1234, "extra": 1}, {"id": "tts-fa"}]})"});
    auto packs = engine::RunSync(manager.FetchManifest());
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].id, "vad");
    EXPECT_EQ(packs[0].title, "تشخیص صدا");
    EXPECT_TRUE(packs[0].required);
    EXPECT_EQ(packs[0].bytes, 1234);
    EXPECT_FALSE(packs[1].required);
    EXPECT_FALSE(server.LastRequest("/models/manifest")->Header("Authorization"));

    auto failure = [&]() -> std::string {
        try {
            engine::RunSync(manager.FetchManifest());
        } catch (const engine::IoError& e) {
            return e.what();
        }
        return "";
    };
    server.Script("GET", "/models/manifest", {.Status = 500, .Body = "oops"});
    EXPECT_EQ(failure(), "manifest unavailable (500)");
    server.Stop();
    // With the server stopped there is no HTTP answer at all, and status 0 stands for that.
    EXPECT_EQ(failure(), "manifest unavailable (0)");
}

TEST_F(ModelManagerTest, ManifestPathsThatWouldLeaveTheirPlaceAreRefused) {
    struct Case {
        const char* id;
        const char* url;
        const char* error;
    };
    // The id becomes part of file names, so it may neither climb out of the folder nor be empty.
    // The url is appended to the server's address, where a leading @ would turn the real host into
    // user information, and a double slash can be read as the start of another host.
    for (const Case& c : {Case{"../../outside", "/p.zip", "bad pack id"}, Case{"", "/p.zip", "bad pack id"},
                          Case{"ok", "@elsewhere.example/p.zip", "bad pack url"},
                          Case{"ok", "//elsewhere.example/p.zip", "bad pack url"}}) {
        ModelPack p;
        p.id = c.id;
        p.url = c.url;
        p.bytes = 10;
        EXPECT_EQ(ErrorOf(manager.Install(p, nullptr, {})), c.error) << c.id << " " << c.url;
        // Asking about such a pack must give a plain no and not throw.
        EXPECT_FALSE(manager.IsInstalled(p));
    }
    // The refusal comes before any network traffic.
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace tutor
