// The character and pack managers reaching the server through the app's client, over HTTPS with an
// authority the client was told to trust: a character file comes with the learner's authorization, its
// thumbnail and the packs' manifest without; before there is a client no character request is made.
#include "app/ApiCharacterSource.h"
#include "app/ApiPackSource.h"

#include <gtest/gtest.h>

#include "avatars/CharacterManager.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Image.h"
#include "engine/io/Sha256.h"
#include "speech/ModelManager.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCa.h"

using namespace tutor;
using velunora::testing::ScriptedServer;
using velunora::testing::TempDir;
using velunora::testing::TestCa;

namespace {

// Hands the server a certificate issued by the test's own authority, so a request succeeds only
// when the client has been given that authority.
velunora::server::http::ServerOptions Tls(const TestCa::Pair& pair) {
    velunora::server::http::ServerOptions options;
    options.TlsCertificate = pair.Certificate;
    options.TlsKey = pair.Key;
    return options;
}

// A client of the scripted server over HTTPS, signed in and trusting the test's authority.
ApiClient TrustingClient(const ScriptedServer& server, const TestCa& ca, const TempDir& dir) {
    ApiClient api("https://127.0.0.1:" + std::to_string(server.Port()),
                  engine::SecureStore(dir.Path(), engine::SecureStore::Backend::FileOnly));
    // Set directly, with no sign-in exchange; an authorized request then carries it as "Bearer
    // learner-token".
    api.Token = "learner-token";
    api.CaFile = ca.CaFile();
    return api;
}

}  // namespace

// Both requests go through one client, so the differing Authorization headers come from the kind
// of request and not from a different sign-in state.
TEST(ApiCharacterSource, DownloadsAndThumbnailsTrustTheClientsAuthorityAndOnlyTheFileIsAuthorized) {
    TestCa ca;
    TempDir dir;
    ScriptedServer server(Tls(ca.Issue("here", {"IP:127.0.0.1"})));
    const std::string body(3000, 'c');
    server.ServeFile("/characters/nova.vrm", dir.Write("served/nova.vrm", body));
    // A real 2 by 2 image: 4 pixels of 4 bytes each make the 16 bytes.
    const std::vector<std::uint8_t> png = engine::EncodePng(2, 2, std::vector<std::uint8_t>(16, 90));
    server.Script("GET", "/characters/nova.png", {.Body = std::string(png.begin(), png.end())});

    ApiClient api = TrustingClient(server, ca, dir);
    ApiCharacterSource source(&api);
    CharacterManager chars(source, dir.Path() / "characters");
    TutorCharacter nova;
    nova.id = "nova";
    nova.url = "/characters/nova.vrm";
    // The reply is scripted, and the request looked up, under the path without "?v=2", so the
    // query plays no part in the server's matching.
    nova.thumb = "/characters/nova.png?v=2";
    // Hash and size are taken from the served body, 3000 bytes, so the catalogue entry agrees with
    // what the download delivers.
    nova.sha256 = engine::Sha256::Hex(body);
    nova.bytes = static_cast<std::int64_t>(body.size());

    engine::RunSync(chars.Download(nova, {}, {}));
    ASSERT_TRUE(chars.IsInstalled(nova));
    EXPECT_EQ(server.LastRequest(nova.url)->Header("Authorization"), "Bearer learner-token");
    ASSERT_NE(engine::RunSync(chars.GetThumb(nova)), nullptr);
    // The header must be absent altogether; an empty value would fail too.
    EXPECT_FALSE(server.LastRequest("/characters/nova.png")->Header("Authorization").has_value());
}

TEST(ApiPackSource, TheManifestTrustsTheClientsAuthorityAndGoesWithoutAuthorization) {
    TestCa ca;
    TempDir dir;
    ScriptedServer server(Tls(ca.Issue("here", {"IP:127.0.0.1"})));
    // Only the manifest is scripted, as the test fetches no pack archive.
    server.Script("GET", "/models/manifest", {.Body = R"({"version":1,"packs":[{"id":"vad","bytes":9}]})"});
    ApiClient api = TrustingClient(server, ca, dir);
    ApiPackSource source(api);
    ModelManager packs(source, dir.Path() / "models");
    const std::vector<ModelPack> manifest = engine::RunSync(packs.FetchManifest());
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest[0].id, "vad");
    EXPECT_FALSE(server.LastRequest("/models/manifest")->Header("Authorization").has_value());
}

TEST(ApiCharacterSource, WithoutAClientNothingIsAskedAndTheShippedCharacterStillReads) {
    const ApiCharacterSource none(nullptr);
    // The exception has to come from the call itself, since no task is run here.
    EXPECT_THROW(none.Get("/characters/nova.vrm", true), engine::IoError);
    TempDir dir;
    const CharacterManager chars(none, dir.Path() / "characters");
    // The folder is new and nothing was downloaded into it, so this read cannot depend on an
    // earlier download or on a client.
    EXPECT_TRUE(chars.Read(std::string(CharacterManager::BundledId)).has_value());
}
