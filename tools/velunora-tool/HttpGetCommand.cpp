// velunora-tool http-get URL [--range N] [--out FILE]: one GET through the engine's HttpRequest.
//
// Prints "HTTP <status>" and then the body, or with --out writes the body to FILE instead. --range N asks
// for the bytes from N on (as a resumed download does) and, with --out, appends them to FILE when N > 0 —
// only when the answer is 206 with a Content-Range that starts at N; any other answer leaves FILE as it
// was. Exits 1 when the request fails (no answer, a status of 400 or more, or a resume that was not one).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/Scheduler.h"
#include "engine/net/FileReceiveHandler.h"
#include "engine/net/HttpRequest.h"
#include "tools/velunora-tool/Command.h"

namespace {

struct Options {
    std::string url;
    std::optional<std::uint64_t> range;
    std::optional<std::string> out;
};

Options Parse(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--range" || arg == "--out") {
            if (i + 1 >= args.size()) throw tool::UsageError(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--out") {
                options.out = value;
                continue;
            }
            std::uint64_t from = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), from);
            if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
                throw tool::UsageError("--range needs a byte offset, not '" + value + "'");
            }
            options.range = from;
        } else if (arg.starts_with("--")) {
            throw tool::UsageError("unknown option " + arg);
        } else if (options.url.empty()) {
            options.url = arg;
        } else {
            throw tool::UsageError("more than one URL");
        }
    }
    if (options.url.empty()) throw tool::UsageError("no URL given");
    return options;
}

// "bytes N-..." of a Content-Range value starts at N.
bool RangeStartsAt(const std::optional<std::string>& contentRange, std::uint64_t from) {
    const std::string prefix = "bytes " + std::to_string(from) + "-";
    return contentRange && contentRange->starts_with(prefix);
}

// Appends to the file only the answer to the range asked for: a server that ignores Range sends the whole
// file with 200, which must not land after the part already there.
class RangeAppend : public engine::ReceiveHandler {
  public:
    RangeAppend(const engine::HttpRequest& request, std::uint64_t from, const std::string& path)
        : request(request), from(from), file(path, engine::FileReceiveHandler::Mode::Append) {}

    bool ReceiveData(const char* data, std::size_t length) override {
        if (!checked) {
            checked = true;
            resumes =
                request.StatusCode() == 206 && RangeStartsAt(request.ResponseHeader("Content-Range"), from);
        }
        return resumes && file.ReceiveData(data, length);
    }
    std::size_t MaxChunkSize() const override { return file.MaxChunkSize(); }
    void Close() override { file.Close(); }
    bool Refused() const { return checked && !resumes; }

  private:
    const engine::HttpRequest& request;
    std::uint64_t from;
    engine::FileReceiveHandler file;
    bool checked = false;
    bool resumes = false;
};

int Run(const std::vector<std::string>& args) {
    Options options = Parse(args);
    engine::HttpRequest request("GET", options.url);
    if (options.range) request.SetHeader("Range", "bytes=" + std::to_string(*options.range) + "-");
    const bool append = options.out && options.range && *options.range > 0;
    std::shared_ptr<RangeAppend> resume;
    if (append) {
        resume = std::make_shared<RangeAppend>(request, *options.range, *options.out);
        request.SetReceiveHandler(resume);
    } else if (options.out) {
        request.SetReceiveHandler(std::make_shared<engine::FileReceiveHandler>(
            *options.out, engine::FileReceiveHandler::Mode::Create));
    }
    engine::RunSync(request.WaitAsync());

    if (request.StatusCode() == 0)
        throw std::runtime_error("no answer from " + options.url + ": " + request.ErrorText());
    std::printf("HTTP %d\n", request.StatusCode());
    const bool notResumed = append && request.StatusCode() < 300 &&
                            (resume->Refused() || request.StatusCode() != 206 ||
                             !RangeStartsAt(request.ResponseHeader("Content-Range"), *options.range));
    if (notResumed) {
        std::fflush(stdout);
        std::fprintf(
            stderr,
            "velunora-tool http-get: asked for bytes from %llu but the answer is not that range (HTTP "
            "%d, Content-Range %s); %s is unchanged\n",
            static_cast<unsigned long long>(*options.range), request.StatusCode(),
            request.ResponseHeader("Content-Range").value_or("none").c_str(), options.out->c_str());
        return 1;
    }
    if (options.out && request.StatusCode() >= 200 && request.StatusCode() < 300) {
        std::printf("%lld bytes %s %s\n", static_cast<long long>(request.BytesReceived()),
                    append ? "appended to" : "written to", options.out->c_str());
    } else {
        std::fwrite(request.Text().data(), 1, request.Text().size(), stdout);
    }
    std::fflush(stdout);
    if (!request.Succeeded()) {
        std::fprintf(stderr, "velunora-tool http-get: HTTP %d%s%s\n", request.StatusCode(),
                     request.ErrorText().empty() ? "" : ": ", request.ErrorText().c_str());
        return 1;
    }
    return 0;
}

const tool::Registration registration{"http-get", "URL [--range N] [--out FILE]",
                                      "GET a URL; print status and body, or write (append from N) to FILE",
                                      Run};

}  // namespace
