// The command line: defaults, every flag, and the errors that stop the server before it starts.
#include <gtest/gtest.h>

#include "server/service/ServerConfig.h"

using namespace velunora::server;

// Feeds argument lists to ParseCommandLine and inspects the result, which carries a Config on
// success, an Error text on failure and a Help mark. Tests of accepted input assert Config before
// reading through it, since it is empty after an error. Several defaults hang on other flags, so
// the tests also cover how flags combine: the data folder moves the spool, and dev mode changes
// the reply delay. Nothing is opened or started here; the paths and URLs are plain text to
// compare.
TEST(ServerConfig, DefaultsFollowTheDataFolderAndDevMode) {
    auto plain = ParseCommandLine({"--data", "/tmp/d"});
    ASSERT_TRUE(plain.Config);
    EXPECT_EQ(plain.Config->Host, "127.0.0.1");
    EXPECT_EQ(plain.Config->Port, 8787);
    // No spool was named, so it is derived from the data folder: "/tmp/d" gives
    // "/tmp/d/sms-spool".
    EXPECT_EQ(plain.Config->SmsSpool, "/tmp/d/sms-spool");
    EXPECT_FALSE(plain.Config->Dev);
    EXPECT_EQ(plain.Config->ReplyDelayMs, 0);
    EXPECT_EQ(plain.Config->SmsDelayMs, 1000);
    EXPECT_EQ(plain.Config->FreeCredits, 80);
    EXPECT_DOUBLE_EQ(plain.Config->CreditsPerMinute, 8.0);

    auto dev = ParseCommandLine({"--dev", "--data", "/tmp/d"});
    ASSERT_TRUE(dev.Config);
    // Dev mode moves the reply delay from 0 to 120 when no flag sets it.
    EXPECT_EQ(dev.Config->ReplyDelayMs, 120);
    // An explicit 0 must win over the dev default of 120, even with --dev coming later. The parser
    // therefore has to tell "given as 0" from "not given"; testing the finished value for 0 would
    // turn this back into 120.
    auto quiet = ParseCommandLine({"--reply-delay-ms", "0", "--dev"});
    ASSERT_TRUE(quiet.Config);
    EXPECT_EQ(quiet.Config->ReplyDelayMs, 0);
    // No --data was passed here. Comparing the tail alone keeps the test independent of where the
    // default folder is rooted.
    EXPECT_TRUE(quiet.Config->Data.string().ends_with("velunora/server"));
}

TEST(ServerConfig, ReadsEveryFlag) {
    // The values pick edge cases on purpose: an IPv6 host in brackets, port 0, and a public URL
    // with a trailing slash.
    auto r = ParseCommandLine({"--listen", "[::1]:0", "--data", "d", "--sms-spool", "s", "--packs", "p",
                               "--characters", "c", "--public-url", "http://x.test/", "--free-credits", "5",
                               "--credits-per-minute", "2.5", "--sms-delay-ms", "250"});
    ASSERT_TRUE(r.Config) << r.Error;
    // The brackets separate the address from the port and are not part of the host.
    EXPECT_EQ(r.Config->Host, "::1");
    EXPECT_EQ(r.Config->Port, 0);
    EXPECT_EQ(r.Config->SmsSpool, "s");
    EXPECT_EQ(r.Config->Packs, "p");
    EXPECT_EQ(r.Config->Characters, "c");
    // The trailing slash is dropped, so a path starting with "/" can be appended without doubling
    // it.
    EXPECT_EQ(r.Config->PublicUrl, "http://x.test");
    EXPECT_EQ(r.Config->FreeCredits, 5);
    EXPECT_DOUBLE_EQ(r.Config->CreditsPerMinute, 2.5);
    EXPECT_EQ(r.Config->SmsDelayMs, 250);
    EXPECT_TRUE(ParseCommandLine({"--data", "d", "--help"}).Help);
    // The two database flags may be given together, and each keeps its own field.
    auto shared = ParseCommandLine({"--database", "postgresql://db.test/velunora", "--database-file", "f"});
    ASSERT_TRUE(shared.Config) << shared.Error;
    EXPECT_EQ(shared.Config->Database, "postgresql://db.test/velunora");
    EXPECT_EQ(shared.Config->DatabaseFile, "f");
    auto tls = ParseCommandLine({"--tls-cert", "server.pem", "--tls-key", "server.key"});
    ASSERT_TRUE(tls.Config) << tls.Error;
    EXPECT_EQ(tls.Config->TlsCertificate, "server.pem");
    EXPECT_EQ(tls.Config->TlsKey, "server.key");
}

TEST(ServerConfig, RejectsBadInput) {
    // The rows cover, in order: a listen value with no host, a port above 65535, an IPv6 address
    // without brackets (its last colon is ambiguous), a negative delay, digits followed by a
    // letter, a zero rate, a flag missing its value, an unknown flag, a stray word, an unsupported
    // database scheme, and a certificate or key given without its partner.
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "8787"},
        {"--listen", "host:99999"},
        {"--listen", "::1:80"},
        {"--reply-delay-ms", "-1"},
        {"--reply-delay-ms", "1x"},
        {"--credits-per-minute", "0"},
        {"--free-credits"},
        {"--bogus", "1"},
        {"stray"},
        {"--database", "mysql://db.test/velunora"},
        {"--tls-cert", "server.pem"},
        {"--tls-key", "server.key"},
    };
    for (const auto& args : bad) {
        auto r = ParseCommandLine(args);
        // Some rows hold a single argument, so the message may use args[0] but not args[1].
        EXPECT_FALSE(r.Config) << args[0];
        EXPECT_FALSE(r.Error.empty()) << args[0];
    }
}

TEST(ServerConfig, ModelTutorFlags) {
    auto builtin = ParseCommandLine({});
    ASSERT_TRUE(builtin.Config);
    EXPECT_EQ(builtin.Config->Tutor, ServerConfig::TutorKind::Builtin);

    auto model = ParseCommandLine({"--tutor", "model", "--model-url", "http://127.0.0.1:8080/v1",
                                   "--model-name", "qwen", "--model-key-file", "/etc/velunora/model.key",
                                   "--model-timeout-ms", "5000", "--model-max-tokens", "300"});
    ASSERT_TRUE(model.Config) << model.Error;
    EXPECT_EQ(model.Config->Tutor, ServerConfig::TutorKind::Model);
    EXPECT_EQ(model.Config->ModelUrl, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(model.Config->ModelName, "qwen");
    EXPECT_EQ(model.Config->ModelKeyFile, "/etc/velunora/model.key");
    // The value of --model-timeout-ms lands in ModelFirstSentenceMs, so the field and the flag
    // have different names.
    EXPECT_EQ(model.Config->ModelFirstSentenceMs, 5000);
    EXPECT_EQ(model.Config->ModelMaxTokens, 300);

    // Choosing the model tutor needs more than the choice itself: the first row lacks both URL and
    // name, the second has a URL but no name. The others are an unknown tutor, a zero timeout and
    // a limit that is not a number.
    const std::vector<std::vector<std::string>> bad = {
        {"--tutor", "model"},           {"--tutor", "model", "--model-url", "http://h/v1"},
        {"--tutor", "oracle"},          {"--model-timeout-ms", "0"},
        {"--model-max-tokens", "lots"},
    };
    for (const auto& args : bad) {
        auto r = ParseCommandLine(args);
        // Reading args[1] is fine because each row above has at least two arguments; a shorter row
        // added later would read past its end.
        EXPECT_FALSE(r.Config) << args[0] << " " << args[1];
        EXPECT_FALSE(r.Error.empty());
    }
}

TEST(ServerConfig, SmsGatewayFlags) {
    auto spool = ParseCommandLine({"--dev"});
    ASSERT_TRUE(spool.Config);
    EXPECT_TRUE(spool.Config->SmsGatewayUrl.empty()) << "the spool stays the default";

    auto gateway =
        ParseCommandLine({"--sms-gateway", "https://api.sms.example/v1", "--sms-key-file", "/etc/k",
                          "--sms-template", "otp", "--sms-key-in", "header", "--sms-timeout-ms", "800"});
    ASSERT_TRUE(gateway.Config) << gateway.Error;
    EXPECT_EQ(gateway.Config->SmsGatewayUrl, "https://api.sms.example/v1");
    EXPECT_EQ(gateway.Config->SmsKeyFile, "/etc/k");
    EXPECT_EQ(gateway.Config->SmsTemplate, "otp");
    // The word "header" given to --sms-key-in becomes a boolean in the config.
    EXPECT_TRUE(gateway.Config->SmsKeyInHeader);
    EXPECT_EQ(gateway.Config->SmsTimeoutMs, 800);

    // The first row names a gateway but neither a key file nor a template, so a URL alone is not
    // enough.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--sms-gateway", "https://api.sms.example/v1"},
                                               {"--sms-key-in", "query"},
                                               {"--sms-timeout-ms", "5"}})
        EXPECT_FALSE(ParseCommandLine(args).Config) << args[0] << " " << args[1];
}

TEST(ServerConfig, PaymentGatewayFlags) {
    auto none = ParseCommandLine({});
    ASSERT_TRUE(none.Config);
    EXPECT_TRUE(none.Config->PaymentMerchantFile.empty());
    EXPECT_FALSE(none.Config->PaymentSandbox);
    // --payment-sandbox stands without a value in the middle of the list. If it consumed the next
    // argument, --payment-api would be lost and the checks below would fail.
    auto real = ParseCommandLine({"--payment-merchant-file", "/etc/velunora/merchant", "--payment-sandbox",
                                  "--payment-api", "http://127.0.0.1:9", "--payment-timeout-ms", "3000"});
    ASSERT_TRUE(real.Config) << real.Error;
    EXPECT_EQ(real.Config->PaymentMerchantFile, "/etc/velunora/merchant");
    EXPECT_TRUE(real.Config->PaymentSandbox);
    EXPECT_EQ(real.Config->PaymentApi, "http://127.0.0.1:9");
    EXPECT_EQ(real.Config->PaymentTimeoutMs, 3000);
    EXPECT_FALSE(ParseCommandLine({"--payment-timeout-ms", "1"}).Config);
}

TEST(ServerConfig, LimitFlags) {
    auto r = ParseCommandLine({"--max-connections", "64", "--session-days", "7", "--otp-requests-per-address",
                               "12", "--otp-requests-total", "600", "--otp-checks-per-address", "30",
                               "--otp-checks-total", "900"});
    ASSERT_TRUE(r.Config) << r.Error;
    // The connection limit sits directly in the config, while the session and code limits are
    // grouped under Auth.
    EXPECT_EQ(r.Config->MaxConnections, 64);
    EXPECT_EQ(r.Config->Auth.SessionDays, 7);
    EXPECT_EQ(r.Config->Auth.CodeRequestsPerAddress, 12);
    EXPECT_EQ(r.Config->Auth.CodeRequestsTotal, 600);
    EXPECT_EQ(r.Config->Auth.ChecksPerAddress, 30);
    EXPECT_EQ(r.Config->Auth.ChecksTotal, 900);
    for (const char* flag : {"--max-connections", "--session-days", "--otp-checks-total"}) {
        auto bad = ParseCommandLine({flag, "0"});
        EXPECT_FALSE(bad.Config) << flag;
        // The whole message is compared, so its wording is fixed: for the first flag it reads "bad
        // value for --max-connections: 0".
        EXPECT_EQ(bad.Error, std::string("bad value for ") + flag + ": 0");
    }
}

TEST(ServerConfig, MetricsAreOffUnlessGivenTheirOwnAddress) {
    auto off = ParseCommandLine({});
    ASSERT_TRUE(off.Config);
    EXPECT_TRUE(off.Config->MetricsHost.empty());
    auto on = ParseCommandLine({"--metrics-listen", "127.0.0.1:9187"});
    ASSERT_TRUE(on.Config) << on.Error;
    EXPECT_EQ(on.Config->MetricsHost, "127.0.0.1");
    EXPECT_EQ(on.Config->MetricsPort, 9187);
    // As with --listen, a bare port is refused; the host must be written out.
    EXPECT_FALSE(ParseCommandLine({"--metrics-listen", "9187"}).Config);
}

TEST(ServerConfig, TrustProxyIsOffUnlessAsked) {
    auto off = ParseCommandLine({});
    ASSERT_TRUE(off.Config);
    EXPECT_FALSE(off.Config->TrustProxy);
    auto on = ParseCommandLine({"--trust-proxy"});
    ASSERT_TRUE(on.Config);
    EXPECT_TRUE(on.Config->TrustProxy);
}
