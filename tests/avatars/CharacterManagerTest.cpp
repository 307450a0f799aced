// CharacterManager against a scripted server that serves character files (with and without Range
// support) and thumbnails: resume, the 206 rule, hashes in either case, the install marker, thumbnail
// caches by version, and where a character's bytes come from.
#include "avatars/CharacterManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/io/DataDir.h"
#include "engine/io/Image.h"
#include "engine/io/Resources.h"
#include "engine/io/Sha256.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"

using namespace tutor;
using velunora::testing::ScriptedServer;
using velunora::testing::TempDir;

namespace {

// Runs the main scheduler on this thread until the task is done, for at most 10 s; without these
// frames a task waiting for the main scheduler would not go on. The short sleep leaves time for
// the server to answer. Result() rethrows what the task threw, which ErrorOf relies on.
template <typename T>
T Await(engine::Task<T> task) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task.IsDone() && std::chrono::steady_clock::now() < until) {
        engine::Scheduler::Main().RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return task.Result();
}

// Gives the message of the task's exception, or an empty text when it succeeded.
std::string ErrorOf(engine::Task<void> task) {
    try {
        Await(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The server as a signed-in client reaches it.
struct SignedIn : CharacterSource {
    std::string base;
    explicit SignedIn(std::string base) : base(std::move(base)) {}
    // Adds the header only when the caller asks for it, so the tests can tell which requests
    // CharacterManager sends as authorized.
    engine::HttpRequest Get(const std::string& path, bool authorized) const override {
        engine::HttpRequest request("GET", base + path);
        if (authorized) request.SetHeader("Authorization", "Bearer secret");
        return request;
    }
};

class CharacterManagerTest : public ::testing::Test {
  protected:
    // The catalogue entry matches the served file: 4000 + 7 = 4007 bytes and the digest of the
    // same body. Tests change single fields of nova to make the two disagree.
    CharacterManagerTest() {
        engine::DataDir::Set(dir.Path());
        body = std::string(4000, 'x') + "the end";
        dir.Write("served/nova.vrm", body);
        nova.id = "nova";
        nova.url = "/characters/nova.vrm";
        nova.bytes = static_cast<std::int64_t>(body.size());
        nova.sha256 = engine::Sha256::Hex(body);
        server.ServeFile(nova.url, dir.Path() / "served/nova.vrm");
    }

    // Leaves a part file behind as an interrupted download would.
    void Part(std::string_view content) { dir.Write("data/characters/nova.vrm.part", content); }
    std::filesystem::path Data(std::string_view name) const { return dir.Path() / "data" / name; }
    engine::Task<void> Download(std::vector<float>* progress = nullptr) {
        return chars.Download(
            nova,
            progress ? std::function<void(float)>([progress](float p) { progress->push_back(p); })
                     : std::function<void(float)>(),
            {});
    }

    // The order of these members matters: api needs the server's address, and chars needs api and
    // the directory. They are destroyed in reverse, so the manager goes before what it refers to.
    TempDir dir;
    ScriptedServer server;
    SignedIn api{server.Url()};
    CharacterManager chars{api, dir.Path() / "data" / "characters"};
    TutorCharacter nova;
    std::string body;
};

}  // namespace

TEST_F(CharacterManagerTest, DownloadsWithAuthorizationAndInstalls) {
    EXPECT_FALSE(chars.IsInstalled(nova));
    std::vector<float> progress;
    Await(Download(&progress));
    EXPECT_EQ(TempDir::Read(Data("characters/nova.vrm")), body);
    EXPECT_EQ(TempDir::Read(Data("characters/nova.sha")), nova.sha256);
    EXPECT_FALSE(std::filesystem::exists(Data("characters/nova.vrm.part")));
    EXPECT_TRUE(chars.IsInstalled(nova));
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1);
    EXPECT_EQ(server.LastRequest(nova.url)->Header("Authorization"), "Bearer secret");
    // Without a part file there is nothing to resume, so the whole file is asked for.
    EXPECT_FALSE(server.LastRequest(nova.url)->Header("Range").has_value());
    // A new hash in the catalogue: not installed until that file is in place; the old one still reads.
    nova.sha256 = std::string(64, '0');
    // The stored hash is compared with the catalogue's, so a changed entry counts as not
    // installed. Read goes by the id alone and still finds the old file.
    EXPECT_FALSE(chars.IsInstalled(nova));
    EXPECT_TRUE(chars.Read("nova").has_value());
}

TEST_F(CharacterManagerTest, APartOfTheExactSizeGoesStraightToVerification) {
    Part(body);
    std::vector<float> progress;
    Await(Download(&progress));
    // The part already has the 4007 bytes of the catalogue, so no request is sent. Its hash still
    // decides whether it is installed, and progress is reported once, as 1.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    EXPECT_TRUE(chars.IsInstalled(nova));
}

TEST_F(CharacterManagerTest, APartialFileResumesFromItsLength) {
    Part(body.substr(0, 10));
    Await(Download());
    // Ten bytes on disk mean that the next one wanted has offset 10. The server sends the other
    // 3997, which are appended.
    EXPECT_EQ(server.LastRequest(nova.url)->Header("Range"), "bytes=10-");
    EXPECT_EQ(TempDir::Read(Data("characters/nova.vrm")), body);
}

TEST_F(CharacterManagerTest, AWholeAnswerToARangeRequestDeletesThePart) {
    // With false the server answers a Range request with the whole file. Appending that to the 10
    // bytes would give 4017 bytes with a doubled start, so the download fails and drops the part.
    // The retry then has no part and sends no Range.
    server.ServeFile(nova.url, dir.Path() / "served/nova.vrm", false);
    Part(body.substr(0, 10));
    EXPECT_EQ(ErrorOf(Download()), "the server ignored the resume request; try again");
    EXPECT_FALSE(std::filesystem::exists(Data("characters/nova.vrm.part")));
    // The next attempt starts afresh and succeeds.
    Await(Download());
    EXPECT_TRUE(chars.IsInstalled(nova));
}

TEST_F(CharacterManagerTest, FailuresSayWhatHappenedAndKeepWhatMayResume) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
        bool partKept;
    };
    // Failures that say nothing against the bytes on disk keep the part, while a failed
    // verification deletes it, since resuming would only fail again. A size of 0 counts as a
    // mismatch, not as unknown. An url starting with "@" would, joined to the base, make the
    // server's address mere user info in front of another host.
    const Case cases[] = {
        {"server error", [&] { server.Script("GET", nova.url, {.Status = 503, .Body = "busy"}); },
         "download failed (503)", true},
        {"damaged", [&] { nova.sha256 = std::string(64, 'a'); }, "the downloaded file is damaged, try again",
         false},
        {"no size in the catalogue", [&] { nova.bytes = 0; }, "the downloaded file is damaged, try again",
         false},
        {"a file on another host", [&] { nova.url = "@elsewhere.example/nova.vrm"; }, "bad character url",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrange steps change nova or the server's answer, so the entry is saved here and
        // both are restored at the end of the round; otherwise one case would leak into the next.
        const TutorCharacter saved = nova;
        std::filesystem::remove_all(Data("characters"));
        Part(body.substr(0, 10));
        c.arrange();
        EXPECT_EQ(ErrorOf(Download()), c.error);
        EXPECT_EQ(std::filesystem::exists(Data("characters/nova.vrm.part")), c.partKept);
        EXPECT_FALSE(std::filesystem::exists(Data("characters/nova.vrm")));
        nova = saved;
        server.ServeFile(nova.url, dir.Path() / "served/nova.vrm");
    }
    // A damaged download leaves an installed file alone.
    Await(Download());
    // The file installed just before is still the good one. The new hash makes the second download
    // fail its verification, which must happen before the installed file is replaced.
    nova.sha256 = std::string(64, 'b');
    EXPECT_EQ(ErrorOf(Download()), "the downloaded file is damaged, try again");
    EXPECT_EQ(TempDir::Read(Data("characters/nova.vrm")), body);
}

TEST_F(CharacterManagerTest, AnUpperCaseHashVerifiesAndIsKeptAsWritten) {
    std::string upper = nova.sha256;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    nova.sha256 = upper;
    Await(Download());
    // Verification ignores the case of the hash, but the marker keeps the catalogue's text and
    // IsInstalled compares it exactly. A catalogue that changes only the case therefore makes the
    // character count as not installed.
    EXPECT_EQ(TempDir::Read(Data("characters/nova.sha")), upper);
    EXPECT_TRUE(chars.IsInstalled(nova));
    nova.sha256 = engine::Sha256::Hex(body);  // the same digest in lower case is another text
    EXPECT_FALSE(chars.IsInstalled(nova));
}

TEST_F(CharacterManagerTest, ACancelledDownloadAbortsAndKeepsItsPart) {
    // The server sends 100 bytes and then pauses for 300 ms, which leaves time to cancel while the
    // answer is still incomplete.
    server.Script("GET", nova.url,
                  {.Status = 200,
                   .Chunks = {body.substr(0, 100), body.substr(100)},
                   .Pause = std::chrono::milliseconds(300)});
    engine::CancellationSource cancel;
    engine::Task<void> task = chars.Download(nova, {}, cancel.Token());
    for (int i = 0; i < 5; ++i)
        engine::Scheduler::Main().RunFrame();
    cancel.Cancel();
    // Cancelling ends in its own exception type, so callers can tell it from a failed download.
    EXPECT_THROW(Await(std::move(task)), engine::OperationCanceled);
    EXPECT_TRUE(std::filesystem::exists(Data("characters/nova.vrm.part")));
}

TEST_F(CharacterManagerTest, ReadPrefersADownloadedFileOverTheShippedModel) {
    const auto shipped = engine::Resources::TryLoadBytes(CharacterManager::BundledModel);
    ASSERT_TRUE(shipped.has_value()) << "the build generates the built-in character";
    EXPECT_EQ(chars.Read("vela"), shipped);
    // Only the built-in id falls back to the shipped model; any other needs a downloaded file.
    EXPECT_FALSE(chars.Read("nova").has_value());
    dir.Write("data/characters/vela.vrm", "downloaded");
    EXPECT_EQ(chars.Read("vela"),
              std::vector<std::uint8_t>({'d', 'o', 'w', 'n', 'l', 'o', 'a', 'd', 'e', 'd'}));
    TutorCharacter vela;
    vela.id = "vela";
    // The entry has nothing but its id and no marker file was written, yet the built-in character
    // counts as installed.
    EXPECT_TRUE(chars.IsInstalled(vela));
}

TEST_F(CharacterManagerTest, IdsThatAreNotFileNamesAreRefused) {
    // The id becomes part of a file name, so separators, a leading dot, double dots and an empty
    // id are refused. IsInstalled and Read simply answer no, while Download fails with a message.
    for (const char* id : {"../escape", "a/b", "", ".hidden", "x..y"}) {
        SCOPED_TRACE(id);
        nova.id = id;
        EXPECT_FALSE(chars.IsInstalled(nova));
        EXPECT_FALSE(chars.Read(id).has_value());
        EXPECT_NE(ErrorOf(Download()).find("not a file name"), std::string::npos);
    }
}

TEST_F(CharacterManagerTest, ThumbnailsAreCachedByVersionOnDiskAndInMemory) {
    const std::vector<std::uint8_t> rgba(2 * 2 * 4, 200);
    const std::vector<std::uint8_t> png = engine::EncodePng(2, 2, rgba);
    server.Script("GET", "/characters/nova.png",
                  {.Headers = {{"Content-Type", "image/png"}}, .Body = std::string(png.begin(), png.end())});
    nova.thumb = "/characters/nova.png?v=3";
    engine::SpritePtr sprite = Await(chars.GetThumb(nova));
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->width, 2);
    EXPECT_FLOAT_EQ(sprite->pivotX, 0.5f);
    // The version from the url's query becomes part of the file name, so a new version does not
    // meet the old picture.
    EXPECT_TRUE(std::filesystem::exists(Data("characters/thumbs/nova_3.png")));
    EXPECT_FALSE(server.LastRequest("/characters/nova.png")->Header("Authorization").has_value());
    // The very same sprite comes back and the request count stays at 1, so the second call was
    // answered from memory.
    EXPECT_EQ(Await(chars.GetThumb(nova)), sprite);
    EXPECT_EQ(server.Requests().size(), 1u);

    // Another manager (a new client) reads the disk cache; no version caches as 0.
    CharacterManager fresh(api, dir.Path() / "data" / "characters");
    EXPECT_NE(Await(fresh.GetThumb(nova)), nullptr);
    // The new manager has nothing in memory, so an unchanged count shows that the picture came
    // from disk.
    EXPECT_EQ(server.Requests().size(), 1u);
    nova.thumb = "/characters/nova.png";
    EXPECT_NE(Await(fresh.GetThumb(nova)), nullptr);
    EXPECT_TRUE(std::filesystem::exists(Data("characters/thumbs/nova_0.png")));
}

TEST_F(CharacterManagerTest, AThumbnailArrivingAfterItsManagerIsGoneTouchesNothing) {
    const std::vector<std::uint8_t> png = engine::EncodePng(2, 2, std::vector<std::uint8_t>(16, 200));
    server.Script("GET", "/characters/nova.png",
                  {.Headers = {{"Content-Type", "image/png"}}, .Body = std::string(png.begin(), png.end())});
    nova.thumb = "/characters/nova.png?v=4";
    // The manager is held by pointer so that it can be destroyed while the request is under way;
    // api and the server live on.
    auto gone = std::make_unique<CharacterManager>(api, dir.Path() / "data" / "characters");
    engine::Task<engine::SpritePtr> thumb = gone->GetThumb(nova);
    gone.reset();
    // The waiting caller still gets an answer, a null sprite, rather than an exception or a task
    // that never ends.
    EXPECT_EQ(Await(std::move(thumb)), nullptr);
}

TEST_F(CharacterManagerTest, AMissingThumbnailIsNotCachedAndTheBuiltInOneHasItsOwn) {
    engine::LogCapture log;
    server.Script("GET", "/characters/bad.png", {.Body = "not an image"});
    nova.thumb = "/characters/bad.png?v=1";
    // Bytes that do not decode as an image give a null sprite and a log line, not an exception, so
    // a caller must be ready for null.
    EXPECT_EQ(Await(chars.GetThumb(nova)), nullptr);
    EXPECT_TRUE(log.Contains("thumb nova: "));
    nova.thumb = "/characters/none.png";
    EXPECT_EQ(Await(chars.GetThumb(nova)), nullptr);

    TutorCharacter vela;
    vela.id = "vela";
    // This entry names no thumbnail url, and still the built-in character has a picture.
    EXPECT_NE(Await(chars.GetThumb(vela)), nullptr);
}
