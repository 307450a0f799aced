// The server's command line: every setting is a flag (no environment, no configuration file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/service/AuthService.h"

namespace velunora::server {

struct ServerConfig {
    std::string Host = "127.0.0.1";
    std::uint16_t Port = 8787;   // 0 picks a free port
    std::filesystem::path Data;  // database and defaults for the folders below
    // Where the store is: empty for DATA/velunora.db, "sqlite:FILE", or a postgresql:// URL (which may
    // instead come from DatabaseFile, so that a password stays out of the process list).
    std::string Database;
    std::filesystem::path DatabaseFile;
    int SqliteReaders = 4;           // read connections beside the SQLite writer; 0 reads on the writer
    std::filesystem::path SmsSpool;  // default <Data>/sms-spool
    int SmsDelayMs = 1000;           // how long an SMS takes to appear in the spool
    // The SMS provider's one-time-code API; empty: codes go to the spool.
    std::string SmsGatewayUrl;
    std::filesystem::path SmsKeyFile;  // the provider's API key
    std::string SmsTemplate = "velunora-login";
    bool SmsKeyInHeader = false;       // the key in an "apikey" header instead of the path
    int SmsTimeoutMs = 5000;           // per try
    std::filesystem::path Packs;       // empty: an empty model manifest
    std::filesystem::path Characters;  // empty: an empty character catalogue
    bool Dev = false;                  // development OTP (dev_code) and the development payment gateway
    // The payment gateway's v4 API; without a merchant id, the development page (--dev) or none.
    std::filesystem::path PaymentMerchantFile;
    bool PaymentSandbox = false;  // the gateway's sandbox instead of real payments
    std::string PaymentApi;       // another base for the gateway's API and StartPay pages
    int PaymentTimeoutMs = 10000;
    std::string PublicUrl;    // base URL for links given to browsers; default http://HOST:PORT
    bool TrustProxy = false;  // behind a reverse proxy: limits per address use X-Forwarded-For
    // HTTPS with this certificate chain and key (PEM); both or neither. Read again on SIGHUP.
    std::filesystem::path TlsCertificate;
    std::filesystem::path TlsKey;
    std::string MetricsHost;  // where /metrics is served; empty: nowhere
    std::uint16_t MetricsPort = 0;
    int ReplyDelayMs = 0;  // pause between streamed sentences
    int FreeCredits = 80;  // balance of a new learner
    double CreditsPerMinute = 8.0;
    int MaxConnections = 512;  // open connections at most; more are answered 503
    AuthLimits Auth;

    // Who answers /chat/stream: the built-in tutor, or a model server with the built-in one as fallback.
    enum class TutorKind : std::int32_t { Builtin = 0, Model = 1 };
    TutorKind Tutor = TutorKind::Builtin;
    std::string ModelUrl;                // OpenAI-compatible base URL, e.g. http://127.0.0.1:8080/v1
    std::string ModelName;               // "model" of each request
    std::filesystem::path ModelKeyFile;  // holds the bearer key; empty: none is sent
    int ModelFirstSentenceMs = 12000;    // no sentence by then: the built-in tutor answers
    int ModelMaxTokens = 160;            // per reply
};

// What the command line asked for: run with options, print the usage, or stop with an error.
struct ParsedCommandLine {
    std::optional<ServerConfig> Config;
    bool Help = false;
    std::string Error;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string Usage();

}  // namespace velunora::server
