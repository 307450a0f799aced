/*
 * Turns the argument list into a ServerConfig, or into an error text or a request for help.
 * ParseCommandLine walks the arguments once from left to right; flags that take a whole number go
 * through one table, which gives bounds and a destination, and the other flags are handled in a
 * chain of branches. Rules that join several flags are checked after the walk, since flags may
 * come in any order. Defaults that depend on other settings are filled in last, and only then is
 * the configuration handed out.
 */
#include "server/service/ServerConfig.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "server/http/ServerOptions.h"

namespace velunora::server {
namespace {

// The number must be the whole text: "12x" stops early at x, and " 12" or "+12" gives no number at
// all, as from_chars takes neither a leading space nor a plus sign. The parsed number can be left
// in value even when the result is false, so callers must test the result first.
bool ParseInt(const std::string& text, long min, long max, long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long is reported through ec, so it fails here before the bounds are
    // compared.
    return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

bool ParseDouble(const std::string& text, double min, double max, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod then leaves end at the start, which is also the end of
    // the text. The two comparisons also reject "nan", which compares false with everything, and
    // "inf", which exceeds a finite max.
    return !text.empty() && end == text.c_str() + text.size() && value >= min && value <= max;
}

std::filesystem::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A variable that is set but empty counts as not set; otherwise the folder would become the
    // relative path velunora/server.
    if (xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without HOME the result is ./.local/share/velunora/server, relative to the working
        // directory.
        base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return base / "velunora" / "server";
}

// One row of the table below. Both bounds are inclusive. Value points into the caller's variables,
// so a row must not outlive them.
struct IntFlag {
    long Min, Max;
    int* Value;
};

// The flags that take a whole number, with its bounds and where it goes; none for any other flag.
std::optional<IntFlag> IntFlagFor(const std::string& flag, ServerConfig& config, int& replyDelay) {
    // Each upper bound has to fit in an int, because ParseCommandLine narrows the checked long to
    // int; the largest here, 1000000000, is below 2147483647.
    if (flag == "--sms-delay-ms") return IntFlag{0, 60000, &config.SmsDelayMs};
    // Goes to a separate variable and not into the configuration, because the default depends on
    // --dev, which may come later on the line.
    if (flag == "--reply-delay-ms") return IntFlag{0, 60000, &replyDelay};
    if (flag == "--free-credits") return IntFlag{0, 1000000000, &config.FreeCredits};
    if (flag == "--max-connections") return IntFlag{1, 1000000, &config.MaxConnections};
    if (flag == "--session-days") return IntFlag{1, 3650, &config.Auth.SessionDays};
    if (flag == "--otp-requests-per-address") return IntFlag{1, 1000000, &config.Auth.CodeRequestsPerAddress};
    if (flag == "--otp-requests-total") return IntFlag{1, 100000000, &config.Auth.CodeRequestsTotal};
    if (flag == "--otp-checks-per-address") return IntFlag{1, 1000000, &config.Auth.ChecksPerAddress};
    if (flag == "--otp-checks-total") return IntFlag{1, 100000000, &config.Auth.ChecksTotal};
    if (flag == "--payment-timeout-ms") return IntFlag{100, 120000, &config.PaymentTimeoutMs};
    if (flag == "--sms-timeout-ms") return IntFlag{100, 60000, &config.SmsTimeoutMs};
    if (flag == "--model-timeout-ms") return IntFlag{100, 600000, &config.ModelFirstSentenceMs};
    if (flag == "--model-max-tokens") return IntFlag{16, 8192, &config.ModelMaxTokens};
    if (flag == "--sqlite-readers") return IntFlag{0, 64, &config.SqliteReaders};
    return std::nullopt;
}

}  // namespace

// The defaults in this text are written by hand, so a change to an initialiser in ServerConfig, or
// to the reply delay chosen in ParseCommandLine, needs the same change here. ParseCommandLine has
// no branch for backup, migrate or copy-data and reports them as unknown, so a caller has to pick
// them out first.
std::string Usage() {
    return "usage: velunora-server [flags]\n"
           "       velunora-server backup DEST [--data DIR]   copy the database, also while it serves\n"
           "       velunora-server migrate [--data DIR | --database DB]   bring the schema up to date\n"
           "       velunora-server copy-data --from sqlite:FILE --to postgresql://… (or --to-file FILE)\n"
           "                                                  move a SQLite database into PostgreSQL\n"
           "  --listen HOST:PORT       address to listen on (default 127.0.0.1:8787; port 0 picks a free "
           "one)\n"
           "  --data DIR               database folder (default $XDG_DATA_HOME/velunora/server)\n"
           "  --database DB            sqlite:FILE, or postgresql://… to share one database between several\n"
           "                           servers (default DATA/velunora.db)\n"
           "  --database-file FILE     a file holding the postgresql:// URL (keeps a password off the\n"
           "                           command line)\n"
           "  --sqlite-readers N       read connections beside the SQLite writer (default 4; 0 reads on the\n"
           "                           writer)\n"
           "  --dev                    development mode: OTP responses carry dev_code, the payment gateway\n"
           "                           is served by this server\n"
           "  --sms-spool DIR          folder that receives each SMS as a new file (default DATA/sms-spool)\n"
           "  --packs DIR              model packs: DIR/manifest.json and the archives it names\n"
           "  --characters DIR         tutor characters: DIR/catalogue.json and the files it names\n"
           "  --public-url URL         base URL given to the browser for payment pages\n"
           "                           (default http://HOST:PORT)\n"
           "  --sms-delay-ms N         time an SMS takes to reach the spool after it is sent (default 1000)\n"
           "  --reply-delay-ms N       pause between streamed sentences (default 120 with --dev, else 0)\n"
           "  --free-credits N         balance of a new learner (default 80)\n"
           "  --credits-per-minute X   price of one minute of conversation (default 8.0)\n"
           "  --max-connections N      open connections at most; more are answered 503 (default 512)\n"
           "  --session-days N         a session ends after N days without use (default 30)\n"
           "  --otp-requests-per-address N, --otp-requests-total N\n"
           "                           code requests an hour from one address (default 30) and from\n"
           "                           everyone (default 3000); a sixth of it may come at once\n"
           "  --otp-checks-per-address N, --otp-checks-total N\n"
           "                           code checks an hour from one address (default 120) and from\n"
           "                           everyone (default 20000)\n"
           "  --trust-proxy            behind a reverse proxy: the per-address limits count the address\n"
           "                           it forwards (the last X-Forwarded-For entry)\n"
           "  --tls-cert FILE, --tls-key FILE\n"
           "                           speak HTTPS with this certificate chain and its key (PEM, the key\n"
           "                           unencrypted); SIGHUP reads both again (default: plain HTTP)\n"
           "  --metrics-listen HOST:PORT  serve /metrics (Prometheus text format) there, and only there\n"
           "                           (default: off)\n"
           "  --payment-merchant-file FILE  pay through the payment gateway's v4 API with the merchant id\n"
           "                           in FILE (default: the development page with --dev, else none)\n"
           "  --payment-sandbox        the gateway's sandbox: nothing is really paid\n"
           "  --payment-api URL        another base for the gateway's API and pages\n"
           "  --payment-timeout-ms N   time a gateway call may take (default 10000)\n"
           "  --sms-gateway URL        send codes through the SMS provider's one-time-code API at URL\n"
           "                           (default: into the spool)\n"
           "  --sms-key-file FILE      a file holding the provider's API key\n"
           "  --sms-key-in path|header the key in the request path (default) or an apikey header\n"
           "  --sms-template NAME      the provider's template for the code (default velunora-login)\n"
           "  --sms-timeout-ms N       time one try may take (default 5000); three tries\n"
           "  --tutor builtin|model    who answers the chat (default builtin)\n"
           "  --model-url URL          with --tutor model: the model server's OpenAI-compatible base URL,\n"
           "                           e.g. http://127.0.0.1:8080/v1\n"
           "  --model-name NAME        with --tutor model: the model to ask\n"
           "  --model-key-file FILE    a file holding the model server's API key (sent as a bearer token)\n"
           "  --model-timeout-ms N     time the model has for its first sentence before the built-in tutor\n"
           "                           answers the turn (default 12000)\n"
           "  --model-max-tokens N     longest reply, in tokens (default 160)\n"
           "  --help                   print this text\n";
}

// Args must not contain the program's own name, since the first entry is already read as a flag.
// Parsing stops at the first problem, with Error set and Config left empty. When a flag is given
// twice, the later value replaces the earlier one.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine result;
    ServerConfig config;
    // The table's lower bound for this flag is 0, so -1 can't come from the command line and an
    // explicit 0 stays distinct from no flag.
    int replyDelay = -1;  // not given
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes effect when the walk reaches it: a mistake further left is reported instead, while
        // whatever follows is never looked at.
        if (flag == "--help" || flag == "-h") {
            result.Help = true;
            return result;
        }
        // The flags without a value have to be handled before the test for a following argument;
        // otherwise --dev at the end of the line would be refused for lacking one.
        if (flag == "--dev") {
            config.Dev = true;
            continue;
        }
        if (flag == "--trust-proxy") {
            config.TrustProxy = true;
            continue;
        }
        if (flag == "--payment-sandbox") {
            config.PaymentSandbox = true;
            continue;
        }
        // Reached before the flag's name is known to be valid, so a last argument --foo gets
        // "needs a value" and a last argument foo gets "unknown argument foo".
        if (i + 1 >= args.size()) {
            result.Error = flag.starts_with("--") ? flag + " needs a value" : "unknown argument " + flag;
            return result;
        }
        // Steps onto the value here, and the loop's own increment then moves on to the next flag.
        // The value is taken as it stands, even when it begins with dashes.
        const std::string& value = args[++i];
        long number = 0;
        double real = 0;
        if (flag == "--listen" || flag == "--metrics-listen") {
            // Parsed into a temporary object, from which only host and port are copied; a bad
            // address becomes an Error and no exception leaves the parser for it.
            http::ServerOptions listen;
            try {
                listen.Listen(value);
            } catch (const std::invalid_argument&) {
                result.Error = flag + " wants HOST:PORT, got " + value;
                return result;
            }
            // Both flags share the parsing; this picks which pair of fields receives the result.
            bool app = flag == "--listen";
            (app ? config.Host : config.MetricsHost) = listen.Host;
            (app ? config.Port : config.MetricsPort) = listen.Port;
        } else if (flag == "--database") {
            if (!value.starts_with("sqlite:") && !value.starts_with("postgresql://") &&
                !value.starts_with("postgres://")) {
                result.Error = "--database wants sqlite:FILE or a postgresql:// URL";
                return result;
            }
            config.Database = value;
        } else if (flag == "--database-file") {
            config.DatabaseFile = value;
        } else if (flag == "--data") {
            config.Data = value;
        } else if (flag == "--sms-spool") {
            config.SmsSpool = value;
        } else if (flag == "--packs") {
            config.Packs = value;
        } else if (flag == "--characters") {
            config.Characters = value;
        } else if (flag == "--public-url") {
            config.PublicUrl = value;
            while (config.PublicUrl.ends_with('/'))
                config.PublicUrl.pop_back();
        } else if (auto whole = IntFlagFor(flag, config, replyDelay)) {
            // The number is stored only after this check, so the narrowing to int that follows
            // can't lose digits.
            if (!ParseInt(value, whole->Min, whole->Max, number)) {
                result.Error = "bad value for " + flag + ": " + value;
                return result;
            }
            *whole->Value = static_cast<int>(number);
        } else if (flag == "--credits-per-minute") {
            // The lower bound keeps the price above zero: 0.01 is accepted, 0 is not.
            if (!ParseDouble(value, 0.01, 1e6, real)) {
                result.Error = "bad value for " + flag + ": " + value;
                return result;
            }
            config.CreditsPerMinute = real;
        } else if (flag == "--tutor" && (value == "builtin" || value == "model")) {
            // The branch condition admits just the two words, so whatever isn't "model" is
            // "builtin" here.
            config.Tutor =
                value == "model" ? ServerConfig::TutorKind::Model : ServerConfig::TutorKind::Builtin;
        } else if (flag == "--payment-merchant-file") {
            config.PaymentMerchantFile = value;
        } else if (flag == "--payment-api") {
            config.PaymentApi = value;
        } else if (flag == "--sms-gateway") {
            config.SmsGatewayUrl = value;
        } else if (flag == "--sms-key-file") {
            config.SmsKeyFile = value;
        } else if (flag == "--sms-template") {
            config.SmsTemplate = value;
        } else if (flag == "--sms-key-in" && (value == "path" || value == "header")) {
            // As with --tutor, the condition has already limited the value to the two words, so a
            // single comparison is enough.
            config.SmsKeyInHeader = value == "header";
        } else if (flag == "--model-url") {
            config.ModelUrl = value;
        } else if (flag == "--model-name") {
            config.ModelName = value;
        } else if (flag == "--model-key-file") {
            config.ModelKeyFile = value;
        } else if (flag == "--tls-cert") {
            config.TlsCertificate = value;
        } else if (flag == "--tls-key") {
            config.TlsKey = value;
        } else {
            // The conditions for these two flags include their values, so a wrong value falls
            // through to this branch: "--tutor foo" is reported as a bad value, not as an unknown
            // flag. Another flag with a fixed set of words needs adding here.
            bool choice = flag == "--tutor" || flag == "--sms-key-in";
            result.Error = choice ? "bad value for " + flag + ": " + value : "unknown flag " + flag;
            return result;
        }
    }
    if (!config.SmsGatewayUrl.empty() && config.SmsKeyFile.empty()) {
        result.Error = "--sms-gateway needs --sms-key-file";
        return result;
    }
    // Unequal means exactly one of the two was given. Both empty passes and leaves plain HTTP.
    if (config.TlsCertificate.empty() != config.TlsKey.empty()) {
        result.Error = "--tls-cert and --tls-key go together";
        return result;
    }
    // With the built-in tutor the model flags are accepted and stored, but nothing here demands
    // them.
    if (config.Tutor == ServerConfig::TutorKind::Model &&
        (config.ModelUrl.empty() || config.ModelName.empty())) {
        result.Error = "--tutor model needs --model-url and --model-name";
        return result;
    }
    // Must come before the spool's default, which is built from it: --data /d alone gives
    // /d/sms-spool.
    if (config.Data.empty()) config.Data = DefaultDataDir();
    if (config.SmsSpool.empty()) config.SmsSpool = config.Data / "sms-spool";
    // A given delay wins, even 0: --dev with --reply-delay-ms 0 yields 0, --dev alone 120, neither
    // flag 0.
    config.ReplyDelayMs = replyDelay >= 0 ? replyDelay : config.Dev ? 120 : 0;
    // The one place that sets Config, so its presence means that every check above has passed.
    result.Config = config;
    return result;
}

}  // namespace velunora::server
