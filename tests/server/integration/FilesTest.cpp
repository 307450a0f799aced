// The published files of a real server: the model manifest and packs, the character catalogue, files
// and thumbnails, Range answers (206/416), unlocking with credits, and traversal attempts.
#include <gtest/gtest.h>

#include "engine/io/Sha256.h"
#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// One server is shared by the suite, while each test signs in a learner of its own, so unlocks and
// spent credits in one test do not show up in the next. The served files come from the fixtures
// that LiveServer writes, and the expected counts, hashes and prices below have to change together
// with them.
class FilesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }
    // Looks an entry up in a freshly fetched catalogue, so "unlocked" is the state as the server
    // tells it now. An id that is not listed gives a null value, and an expectation on one of its
    // fields then fails instead of crashing the test.
    nlohmann::json Character(const std::string& id) {
        for (const auto& c : server->Get("/characters", token).Json())
            if (c["id"] == id) return c;
        return nullptr;
    }

    std::string token;
};

LiveServer* FilesTest::server = nullptr;

// The fixture manifest lists six packs and two survive: the one with the id "../evil", the two
// whose files lie outside the folder and the one whose file is missing are dropped. No token is
// sent, so the manifest has to be public.
TEST_F(FilesTest, ManifestDescribesTheArchivesAsServed) {
    auto reply = server->Get("/models/manifest");
    ASSERT_EQ(reply.Status, 200u);
    auto manifest = reply.Json();
    EXPECT_EQ(manifest["version"], 3);
    ASSERT_EQ(manifest["packs"].size(), 2u)
        << "unsafe, escaping and missing packs are left out: " << reply.Body;
    auto vad = manifest["packs"][0];
    // The whole object is compared, so a field that is added, lost or renamed fails here too. Hash
    // and size are not in the fixture manifest; they have to match the archive's real bytes.
    EXPECT_EQ(vad, (nlohmann::json{{"id", "vad"},
                                   {"title", "تشخیص صدا"},
                                   {"note", "n"},
                                   {"file", "vad.zip"},
                                   {"url", "/models/packs/vad.zip"},
                                   {"sha256", engine::Sha256::Hex(LiveServer::VadArchive)},
                                   {"required", true},
                                   {"bytes", LiveServer::VadArchive.size()},
                                   {"unpacked_bytes", 2000}}));
    auto stt = manifest["packs"][1];
    // The fixture gives this pack the url "/elsewhere" and keeps its file in a subfolder as
    // "stt/parakeet.zip". The published url shows neither, only the pack's id.
    EXPECT_EQ(stt["url"], "/models/packs/stt-parakeet.zip") << "the server chooses the url";
    EXPECT_EQ(stt["bytes"], 11);

    // Following the published url checks that it leads back to the file in the subfolder; its 11
    // characters are the size stated in the manifest.
    auto whole = server->Get(stt["url"].get<std::string>());
    EXPECT_EQ(whole.Status, 200u);
    EXPECT_EQ(whole.Body, "PK-parakeet");
}

TEST_F(FilesTest, PacksResumeWithRange) {
    const std::string path = "/models/packs/vad.zip";
    const std::string all(LiveServer::VadArchive);
    // The archive has 36 bytes, numbered 0 to 35. An open range from 10 therefore carries the last
    // 26, and Content-Range names the last byte, 35, next to the total, 36.
    auto tail = server->Get(path, "", "Range: bytes=10-\r\n");
    EXPECT_EQ(tail.Status, 206u);
    EXPECT_EQ(tail.Body, all.substr(10));
    EXPECT_EQ(tail.Header("Content-Range"), "bytes 10-35/36");
    // Both ends of a range are included, so 2-4 means three bytes, not two.
    auto middle = server->Get(path, "", "Range: bytes=2-4\r\n");
    EXPECT_EQ(middle.Status, 206u);
    EXPECT_EQ(middle.Body, "234");
    // 36 is the first offset past the end, which a client asks for when it already holds the whole
    // file. The 416 answer still tells the total size.
    auto beyond = server->Get(path, "", "Range: bytes=36-\r\n");
    EXPECT_EQ(beyond.Status, 416u);
    EXPECT_EQ(beyond.Header("Content-Range"), "bytes */36");
    auto whole = server->Get(path);
    EXPECT_EQ(whole.Status, 200u);
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");
}

// The fixture catalogue has five entries. The id with a slash and the file outside the folder are
// dropped, which leaves vela, robo and gold in the order of the fixture.
TEST_F(FilesTest, CatalogueCarriesTheFilesHashesAndPrices) {
    auto list = server->Get("/characters", token).Json();
    ASSERT_EQ(list.size(), 3u) << list.dump();
    auto vela = list[0];
    // The part after "v=" is not fixed by this test, so the link is taken from the reply: its
    // beginning is checked here, and the same string goes into the comparison below.
    std::string thumb = vela["thumb"];
    EXPECT_TRUE(thumb.starts_with("/characters/vela/thumb?v=")) << thumb;
    // The fixture gives vela no price, category or gender, so the zeros, "cartoon" and "f" are the
    // server's defaults. With a price of zero it counts as unlocked without any unlock call.
    EXPECT_EQ(vela, (nlohmann::json{{"id", "vela"},
                                    {"name", "Vela"},
                                    {"tagline", "مهربان"},
                                    {"persona", "Warm."},
                                    {"sha256", engine::Sha256::Hex(LiveServer::VelaModel)},
                                    {"url", "/characters/vela/file"},
                                    {"thumb", thumb},
                                    {"price_minutes", 0},
                                    {"price_credits", 0},
                                    {"voice", 2},
                                    {"category", "cartoon"},
                                    {"gender", "f"},
                                    {"unlocked", true},
                                    {"bytes", LiveServer::VelaModel.size()}}));
    auto robo = list[1];
    EXPECT_EQ(robo["price_minutes"], 5);
    // The fixture gives robo only minutes and gold only credits; the other price follows at 8
    // credits a minute: 5 × 8 = 40, and 1000 / 8 = 125.
    EXPECT_EQ(robo["price_credits"], 40) << "from the price in minutes";
    EXPECT_EQ(robo["unlocked"], false);
    EXPECT_EQ(robo["gender"], "m");
    EXPECT_EQ(robo["thumb"], "");
    EXPECT_EQ(list[2]["price_minutes"], 125) << "from the price in credits";

    auto image = server->Get(thumb);
    EXPECT_EQ(image.Status, 200u) << "thumbnails need no token";
    EXPECT_EQ(image.Body, LiveServer::VelaThumb);
    EXPECT_EQ(image.Header("Content-Type"), "image/png");
    // Robo has no thumb_file, hence the empty link above and a 404 here.
    EXPECT_EQ(server->Get("/characters/robo/thumb").Status, 404u);
}

// The steps build on each other through one balance: a new learner has 80 credits, robo costs 40,
// and the 40 left are far from the 1000 that gold costs.
TEST_F(FilesTest, CharacterFilesWantABearerAndAnUnlock) {
    // Even a free character needs a signed-in learner.
    EXPECT_EQ(server->Get("/characters/vela/file").Status, 401u);
    auto file = server->Get("/characters/vela/file", token);
    EXPECT_EQ(file.Status, 200u);
    EXPECT_EQ(file.Body, LiveServer::VelaModel);
    auto part = server->Get("/characters/vela/file", token, "Range: bytes=10-\r\n");
    EXPECT_EQ(part.Status, 206u);
    EXPECT_EQ(part.Body, std::string(LiveServer::VelaModel.substr(10)));
    EXPECT_EQ(server->Get("/characters/vela/file", token, "Range: bytes=999-\r\n").Status, 416u);

    EXPECT_EQ(server->Get("/characters/robo/file", token).Status, 403u) << "locked";
    auto unlock = server->Call("POST", "/characters/robo/unlock", nlohmann::json::object(), token);
    ASSERT_EQ(unlock.Status, 200u) << unlock.Body;
    EXPECT_EQ(unlock.Json(), (nlohmann::json{{"unlocked", true}, {"balance", 40}}));
    EXPECT_EQ(Character("robo")["unlocked"], true);
    // A second charge would bring the balance to 0, so the unchanged 40 shows that the repeated
    // call succeeds without paying again.
    auto again = server->Call("POST", "/characters/robo/unlock", nlohmann::json::object(), token);
    EXPECT_EQ(again.Json(), (nlohmann::json{{"unlocked", true}, {"balance", 40}}))
        << "unlocking twice costs once";
    EXPECT_EQ(server->Get("/characters/robo/file", token).Body, LiveServer::RoboModel);

    auto tooDear = server->Call("POST", "/characters/gold/unlock", nlohmann::json::object(), token);
    EXPECT_EQ(tooDear.Status, 402u);
    EXPECT_EQ(tooDear.Json()["error"], "insufficient_credits");
    EXPECT_EQ(Character("gold")["unlocked"], false);
    EXPECT_EQ(server->Call("POST", "/characters/nobody/unlock", nlohmann::json::object(), token).Status,
              404u);
    // The repeated unlock, the one that cost too much and the unknown id have all left the balance
    // alone.
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 40);
    // Another learner has not unlocked it.
    std::string other = server->SignIn(LiveServer::FreshPhone());
    EXPECT_EQ(server->Get("/characters/robo/file", other).Status, 403u);
}

// The attempts mix plain dots, percent-encoded dots and slashes, encoded backslashes and doubled
// slashes, since each form may be decoded or normalised at a different stage.
TEST_F(FilesTest, TraversalAttemptsNeverReachAFile) {
    const char* attempts[] = {
        "/models/packs/../manifest.json",
        "/models/packs/%2e%2e/manifest.json",
        "/models/packs/%2e%2e%2fmanifest.json",
        "/models/packs/..%2f..%2foutside.zip",
        "/models/packs/%2Fetc%2Fpasswd",
        "/models/packs//etc/passwd",
        "/models/packs/vad.zip/../../outside.zip",
        "/models/packs/..%5c..%5coutside.zip",
        "/models/../outside.zip",
        "/characters/../catalogue.json",
        "/characters/%2e%2e/thumb",
        "/characters/..%2fcatalogue.json/thumb",
        "/characters/vela/../../outside.zip",
        "/characters/%2e%2e%2f%2e%2e%2foutside.zip/file",
        "/characters/a%2fb/thumb",
        "//etc/passwd",
        "/%2e%2e/%2e%2e/etc/passwd",
    };
    for (const char* path : attempts) {
        // The token is sent so that a missing sign-in is not what turns the character paths down.
        auto reply = server->Get(path, token);
        // Any 4xx will do, because the attempts may be refused at different stages; a 5xx would
        // mean that a path upset the server. The two texts searched for are the content of
        // outside.zip and the usual start of /etc/passwd.
        EXPECT_GE(reply.Status, 400u) << path;
        EXPECT_LT(reply.Status, 500u) << path;
        EXPECT_EQ(reply.Body.find("not to be served"), std::string::npos) << path;
        EXPECT_EQ(reply.Body.find("root:"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace velunora::testing

namespace velunora::testing {
namespace {

// This test has a server of its own because it rearranges the published folders on disk, which
// would break the other tests of a shared one.
TEST(PublishedFiles, AFileOrFolderSwappedForALinkAfterStartIsNotServed) {
    LiveServer server;
    std::string token = server.SignIn(LiveServer::FreshPhone());
    // Robo is unlocked and vela fetched first, so that the 404 answers at the end can only come
    // from the swapped files, not from a lock or a bad token.
    ASSERT_EQ(server.Call("POST", "/characters/robo/unlock", nlohmann::json::object(), token).Status, 200u);
    ASSERT_EQ(server.Get("/characters/vela/file", token).Status, 200u);

    const auto& dir = server.Dir();
    std::filesystem::remove(dir / "characters/vela.vrm");
    std::filesystem::create_symlink(dir / "outside.zip", dir / "characters/vela.vrm");
    // The decoy has the same file name as the real model, so "characters/models/robo.glb" still
    // resolves once the folder is a link. Its text contains the phrase searched for below, so one
    // check covers both swaps.
    dir.Write("decoy/robo.glb", "not to be served either");
    std::filesystem::rename(dir / "characters/models", dir / "models-moved");
    std::filesystem::create_directory_symlink(dir / "decoy", dir / "characters/models");

    for (const char* path : {"/characters/vela/file", "/characters/robo/file"}) {
        auto reply = server.Get(path, token);
        EXPECT_EQ(reply.Status, 404u) << path;
        EXPECT_EQ(reply.Body.find("not to be served"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace velunora::testing
