// velunora-server: the backend the app talks to. Prints "velunora-server listening on URL" on stdout
// once it accepts connections, logs one line per request on stderr, and shuts down gracefully on SIGINT
// or SIGTERM (with TLS, SIGHUP reads the certificate and key again).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "server/http/HttpServer.h"
#include "server/http/RequestContext.h"
#include "server/model/ModelTutor.h"
#include "server/service/Backend.h"
#include "server/service/Backup.h"
#include "server/service/CopyData.h"
#include "server/service/Metrics.h"
#include "server/service/PgStore.h"
#include "server/service/SecretFile.h"
#include "server/service/ServerConfig.h"
#include "server/service/SqliteSchema.h"
#include "server/service/StoreFactory.h"
#include "server/tutor/Tutor.h"

using namespace velunora::server;

namespace {

std::unique_ptr<ITutor> MakeTutor(const ServerConfig& config) {
    if (config.Tutor == ServerConfig::TutorKind::Builtin) return MakeBuiltinTutor();
    ModelTutorOptions options;
    options.Url = config.ModelUrl;
    options.Name = config.ModelName;
    if (!config.ModelKeyFile.empty()) options.Key = ReadSecretFile(config.ModelKeyFile);
    options.FirstSentenceTimeout = std::chrono::milliseconds(config.ModelFirstSentenceMs);
    options.MaxTokens = config.ModelMaxTokens;
    try {
        auto tutor = MakeModelTutor(std::move(options), MakeBuiltinTutor());
        engine::Log::Info("tutor: model " + config.ModelName + " at " + config.ModelUrl +
                          ", the built-in tutor as fallback");
        return tutor;
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(std::string("--model-url: ") + error.what());
    }
}

}  // namespace

// velunora-server backup DEST [--data DIR]: a consistent copy of the database, also while it serves.
int Backup(std::vector<std::string> args) {
    if (args.empty() || args[0].starts_with("-")) {
        std::cerr << "usage: velunora-server backup DEST [--data DIR]\n";
        return 2;
    }
    std::filesystem::path dest = args[0];
    auto parsed = ParseCommandLine(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!parsed.Config) {
        std::cerr << "velunora-server backup: " << parsed.Error << "\n";
        return 2;
    }
    try {
        auto written = BackupDatabase(parsed.Config->Data / "velunora.db", dest);
        std::cout << "backup written to " << written.string() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velunora-server backup: " << error.what() << "\n";
        return 1;
    }
}

// velunora-server migrate [--data DIR | --database DB | --database-file FILE]: the schema brought up to
// date, for an operator who upgrades the database before starting new servers on it.
int Migrate(const std::vector<std::string>& args) {
    auto parsed = ParseCommandLine(args);
    if (!parsed.Config) {
        std::cerr << "velunora-server migrate: " << parsed.Error << "\n";
        return 2;
    }
    try {
        OpenStore(*parsed.Config);
        std::cout << "schema at version " << CurrentSchemaVersion() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velunora-server migrate: " << error.what() << "\n";
        return 1;
    }
}

// velunora-server copy-data --from sqlite:FILE --to postgresql://… (or --to-file FILE).
int CopyData(const std::vector<std::string>& args) {
    std::string from, to;
    std::filesystem::path toFile;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--from") {
            from = args[i + 1];
        } else if (args[i] == "--to") {
            to = args[i + 1];
        } else if (args[i] == "--to-file") {
            toFile = args[i + 1];
        }
    }
    if (args.size() % 2 != 0 || !from.starts_with("sqlite:") || (to.empty() == toFile.empty())) {
        std::cerr
            << "usage: velunora-server copy-data --from sqlite:FILE --to postgresql://… (or --to-file FILE)\n";
        return 2;
    }
    try {
        if (!toFile.empty()) to = ReadSecretFile(toFile);
        if (!IsPostgresUrl(to)) throw std::runtime_error("the target must be a postgresql:// URL");
        std::int64_t rows = CopySqliteToPostgres(from.substr(std::string_view("sqlite:").size()), to);
        std::cout << rows << " rows copied" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velunora-server copy-data: " << error.what() << "\n";
        return 1;
    }
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "backup") return Backup({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "migrate") return Migrate({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "copy-data") return CopyData({args.begin() + 1, args.end()});
    auto parsed = ParseCommandLine(args);
    if (parsed.Help) {
        std::cout << Usage();
        return 0;
    }
    if (!parsed.Config) {
        std::cerr << "velunora-server: " << parsed.Error << "\n" << Usage();
        return 2;
    }
    const ServerConfig& config = *parsed.Config;
    // A line written while a request runs names it, as its X-Request-Id does.
    engine::Log::SetSink(http::TaggedWithRequestId([](engine::LogLevel level, std::string_view message) {
        std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Warning ? "warning: " : "",
                     static_cast<int>(message.size()), message.data());
    }));
    try {
        Backend backend(config, MakeTutor(config));

        http::ServerOptions options;
        options.Host = config.Host;
        options.Port = config.Port;
        options.IoThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        options.MaxConnections = static_cast<std::size_t>(config.MaxConnections);
        options.TlsCertificate = config.TlsCertificate;
        options.TlsKey = config.TlsKey;
        // The routes once more, to name each request's route in the metrics without its ids.
        auto labels = std::make_shared<http::Router>(backend.Routes());
        options.OnRequest = [labels](const http::RequestLog& line) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.1f", line.Milliseconds);
            // Inside the request: the line ends with its id.
            engine::Log::Info(line.Method + " " + line.Path + " " + std::to_string(line.Status) + " " + ms +
                              " ms");
            Metrics::Process().Request(line.Method, labels->PatternOf(line.Method, line.Path), line.Status,
                                       line.Milliseconds);
        };
        // Before the app's address opens, so a monitor never finds the server up without its metrics.
        std::unique_ptr<http::HttpServer> metrics;
        if (!config.MetricsHost.empty()) {
            http::Router router;
            router.Get("/metrics", [](const http::Request&) {
                return http::Response::Text(200, Metrics::Process().Render(), "text/plain; version=0.0.4");
            });
            http::ServerOptions where;
            where.Host = config.MetricsHost;
            where.Port = config.MetricsPort;
            metrics = std::make_unique<http::HttpServer>(std::move(router), where);
            metrics->Start();
            std::cout << "velunora-server metrics on " << metrics->BaseUrl() << "/metrics" << std::endl;
        }
        http::HttpServer server(backend.Routes(), options);
        server.Start();
        backend.SetPublicUrl(server.BaseUrl());
        server.ShutdownOnSignals();
        std::cout << "velunora-server listening on " << server.BaseUrl() << std::endl;
        engine::Log::Info("data in " + config.Data.string() + (config.Dev ? " (development mode)" : ""));
        server.Wait();
        engine::Log::Info("velunora-server stopped");
    } catch (const std::exception& error) {
        std::cerr << "velunora-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
