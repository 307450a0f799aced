// The client against the real velunora-server: sign in with the development code, then one streamed
// chat turn with the built-in tutor.
#include <filesystem>
#include <set>

#include "tests/backend/ApiClientFixture.h"
#include "tests/support/ServerProcess.h"

using namespace tutor;
using velunora::testing::ServerProcess;

namespace {

// Starts a server process for each test and takes one learner through it with a single client:
// request a code, sign in, read the balance, stream a turn. The order matters, since the sign-in
// leaves the token on the client that the later calls send, and the balance read before the turn
// is what the final charge is checked against. The server keeps its files in the base fixture's
// temporary folder, which is created before the process and outlives it.
class ServerTurnTest : public tutor::testing::ApiClientTest {
  protected:
    ServerTurnTest()
        : backend(std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server",
                  {"--dev", "--data", (dir / "server").string(), "--sms-spool", (dir / "sms").string(),
                   "--reply-delay-ms", "0"}) {}

    ServerProcess backend;
};

}  // namespace

TEST_F(ServerTurnTest, SignInAndOneChatTurn) {
    ApiClient api = Client(backend.Url());
    OtpResponse otp = engine::RunSync(api.RequestOtp("0912 123 4567"));
    // The test stops here if no six-digit code came back, because the sign-in needs it.
    ASSERT_EQ(otp.dev_code.size(), 6u);
    LoginResponse login = engine::RunSync(api.VerifyOtp("09121234567", otp.dev_code));
    EXPECT_FALSE(login.token.empty());
    EXPECT_TRUE(api.IsLoggedIn());

    WalletResponse wallet = engine::RunSync(api.GetWallet());
    EXPECT_GT(wallet.balance, 0);

    ChatRequest body;
    body.messages.push_back({"user", "Yesterday I goed to the park with my friend."});
    body.character.name = "Vela";
    std::vector<SentenceEvent> sentences;
    std::vector<CorrectionEvent> corrections;
    std::optional<DoneEvent> done;
    auto stream = api.StreamChat(
        body, [&](const SentenceEvent& e) { sentences.push_back(e); },
        [&](const CorrectionEvent& e) { corrections.push_back(e); }, [&](const DoneEvent& e) { done = e; },
        {});
    engine::RunSync(stream);

    ASSERT_FALSE(sentences.empty());
    EXPECT_LE(sentences.size(), 4u);
    // Labels are compared as raw strings with exact case. EmotionParser would turn an unknown one
    // into Neutral and so hide a wrong label.
    const std::set<std::string> emotions{"Neutral",  "Happy",     "Encouraging",
                                         "Thinking", "Surprised", "Concerned"};
    for (const auto& s : sentences) {
        EXPECT_FALSE(s.text.empty());
        EXPECT_TRUE(emotions.count(s.emotion)) << s.emotion;
    }
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_NE(corrections[0].sentence.find("went"), std::string::npos) << corrections[0].sentence;
    ASSERT_TRUE(done.has_value());
    EXPECT_GE(done->credits_charged, 1);
    // The balance sent with the last event must already include the charge: with 50 before the
    // turn and 2 charged, it has to say 48.
    EXPECT_EQ(done->balance, wallet.balance - done->credits_charged);
}
