/*
 * Runs one connection from its socket to its close, for plain and TLS streams alike. Start() leads
 * through ReadHeader(), OnHeader(), ReadBody() and OnRequest() to Answer(), which sends a
 * buffered, file or streamed reply; Finished() then loops back to ReadHeader() or closes. Requests
 * that break the rules leave through Refuse() and DrainAndClose(). Pending operations hold Self(),
 * which keeps the session alive until they complete. Stream writes, timers and shutdown may come
 * from other threads, so they are posted to the stream's executor before they touch any state.
 */
#include "server/http/Session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <cstdio>
#include <exception>
#include <random>
#include <sstream>
#include <type_traits>

#include "engine/core/Log.h"
#include "server/http/Ascii.h"
#include "server/http/HttpError.h"
#include "server/http/OpenFile.h"
#include "server/http/RequestContext.h"
#include "server/http/ResponseStream.h"

namespace velunora::server::http::detail {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t FileBlock = 256 * 1024;

// "<process>-<sequence>": unique within a run, and apart between runs and between the processes that
// share one log, so a line can be found again from the id a client or proxy reports.
std::string NextRequestId() {
    // Both statics are shared by the whole process, and the counter is atomic since several io
    // threads draw ids. With a process value of 0x1f the third id is "0000001f-3".
    static const unsigned process = std::random_device{}();
    static std::atomic<std::uint64_t> sequence{0};
    char id[40];
    std::snprintf(id, sizeof id, "%08x-%llx", process, static_cast<unsigned long long>(++sequence));
    return id;
}
constexpr std::size_t DrainBlock = 64 * 1024;
constexpr std::size_t WatchBlock = 4 * 1024;
constexpr auto DrainTime = std::chrono::seconds(2);

std::string_view View(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

std::string_view Trimmed(boost::beast::string_view text) {
    std::string_view view = View(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
        view.remove_suffix(1);
    return view;
}

// Errors of the HTTP parser itself (bad framing), as opposed to the connection going away.
bool IsMalformed(const beast::error_code& ec) {
    // The parser's errors share one category, but end_of_stream and partial_message in it mean
    // that the peer stopped sending, which calls for closing and not for a 400.
    return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
           ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

}  // namespace

// The TLS stream wants its context at construction, the plain one only the socket.
template <typename Stream>
Stream MakeStream(tcp::socket socket, net::ssl::context* tls) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        return Stream(std::move(socket), *tls);
    } else {
        return Stream(std::move(socket));
    }
}

// The initialisers read this->tls and this->state because the parameters of the same names have
// been moved from. The work guard keeps the io context's run loop from returning until Close()
// resets it.
template <typename Stream>
BasicSession<Stream>::BasicSession(tcp::socket socket, std::shared_ptr<ServerState> state,
                                   std::shared_ptr<net::ssl::context> tls)
    : state(std::move(state)),
      tls(std::move(tls)),
      stream(MakeStream<Stream>(std::move(socket), this->tls.get())),
      work(net::make_work_guard(this->state->io)) {}

template <typename Stream>
std::shared_ptr<BasicSession<Stream>> BasicSession<Stream>::Self() {
    return std::static_pointer_cast<BasicSession>(shared_from_this());
}

template <typename Stream>
void BasicSession<Stream>::Start() {
    net::dispatch(stream.get_executor(), [self = Self()] {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // A client that never finishes its handshake holds the connection no longer than an idle one.
            self->Tcp().expires_after(self->state->options.IdleTimeout);
            self->stream.async_handshake(net::ssl::stream_base::server, [self](beast::error_code ec) {
                if (ec || self->closed) return self->Close();
                self->ReadHeader();
            });
        } else {
            self->ReadHeader();
        }
    });
}

// A connection in the middle of a request is left alone: Finished() closes it after the reply if
// state->stopping is set by then.
template <typename Stream>
void BasicSession<Stream>::BeginShutdown() {
    net::post(stream.get_executor(), [self = Self()] {
        if (self->phase == Phase::Idle) self->Close();
    });
}

template <typename Stream>
void BasicSession<Stream>::ForceClose() {
    net::post(stream.get_executor(), [self = Self()] { self->Close(); });
}

// --- Reading ---

template <typename Stream>
void BasicSession<Stream>::ReadHeader() {
    if (closed) return;
    if (state->stopping) {
        Close();
        return;
    }
    phase = Phase::Idle;
    // A Beast parser handles one message, so each request gets a new one. The buffer carries over,
    // since it may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(state->options.HeaderLimit));
    parser->body_limit(state->options.BodyLimit);
    Tcp().expires_after(state->options.IdleTimeout);
    bhttp::async_read_header(stream, buffer, *parser,
                             [self = Self()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
}

template <typename Stream>
void BasicSession<Stream>::OnHeader(beast::error_code ec) {
    if (closed) return;
    // These two limits belong to the same error category as bad framing, so they are tested before
    // IsMalformed(), or they would be answered with 400. The body limit can fail this early when
    // Content-Length alone exceeds it.
    if (ec == bhttp::error::header_limit) return Refuse(431, "request header too large");
    if (ec == bhttp::error::body_limit) return Refuse(413, "request body too large");
    if (ec && IsMalformed(ec)) return Refuse(400, "bad request");
    if (ec) return Close();

    auto& message = parser->get();
    // A body framed any other way than by its length or in chunks cannot be told apart from the next
    // request, so it is not read at all.
    if (message.count(bhttp::field::transfer_encoding) > 1 ||
        (message.count(bhttp::field::transfer_encoding) == 1 &&
         !EqualsIgnoreCase(Trimmed(message[bhttp::field::transfer_encoding]), "chunked")))
        return Refuse(501, "not_implemented: only the chunked transfer coding is accepted");
    if (message.version() >= 11 && message.count(bhttp::field::host) != 1)
        return Refuse(400, "bad request: an HTTP/1.1 request needs exactly one Host header");

    // Busy makes BeginShutdown() spare the connection. The log fields are copies because
    // OnRequest() takes the message out of the parser; the target "/a?x=1" is kept as "/a".
    phase = Phase::Busy;
    started = std::chrono::steady_clock::now();
    version = message.version();
    logMethod = std::string(message.method_string());
    std::string_view target = View(message.target());
    logPath = std::string(target.substr(0, target.find('?')));
    logId = NextRequestId();
    logPending = true;

    // A client that sent this header may hold back its body until the interim reply arrives, so
    // reading straight away could wait until the idle time-out. The handler captures interim to
    // keep it alive while it is written.
    if (beast::iequals(message[bhttp::field::expect], "100-continue") && !parser->is_done()) {
        auto interim =
            std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, version);
        Tcp().expires_after(state->options.WriteTimeout);
        bhttp::async_write(stream, *interim, [self = Self(), interim](beast::error_code ec, std::size_t) {
            if (ec) return self->Close();
            self->ReadBody();
        });
        return;
    }
    ReadBody();
}

template <typename Stream>
void BasicSession<Stream>::ReadBody() {
    if (parser->is_done()) return OnRequest({});
    Tcp().expires_after(state->options.IdleTimeout);
    bhttp::async_read(stream, buffer, *parser,
                      [self = Self()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
}

template <typename Stream>
void BasicSession<Stream>::OnRequest(beast::error_code ec) {
    if (closed) return;
    if (ec == bhttp::error::body_limit) return Refuse(413, "request body too large");
    if (ec && IsMalformed(ec)) return Refuse(400, "bad request");
    if (ec) return Close();
    // The handler runs inside this call with no deadline on the socket; buffered and file answers
    // set one again when they write.
    Tcp().expires_never();
    RequestScope scope(logId);

    bhttp::request<bhttp::string_body> message = parser->release();
    // Decided before the handler runs, because the answer's headers announce it. Finished() tests
    // the shutdown flag again for a shutdown that began meanwhile.
    keepAlive = message.keep_alive() && !state->stopping;
    headOnly = message.method() == bhttp::verb::head;
    Request::Fields headers;
    for (const auto& field : message)
        headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    beast::error_code endpointError;
    tcp::endpoint remote = Tcp().socket().remote_endpoint(endpointError);

    std::optional<Response> answer;
    // Dispatch() answers for a handler's exceptions itself, so this catch covers what lies outside
    // it, the building of the Request.
    try {
        Request request(logMethod, View(message.target()), std::move(headers), std::move(message.body()),
                        endpointError ? std::string() : remote.address().to_string());
        answer = state->router.Dispatch(request);
    } catch (const HttpError& e) {
        answer = Response::Error(e);
    }
    Answer(std::move(*answer));
}

// --- Answering ---

template <typename Stream>
void BasicSession<Stream>::Answer(Response response) {
    // Noted before anything is written, so the log has the status even if the client leaves first.
    logStatus = response.Status();
    if (response.IsStream()) {
        StartStream(response);
    } else if (response.IsFile()) {
        SendFile(response);
    } else {
        SendBuffered(response);
    }
}

template <typename Stream>
template <typename Message>
void BasicSession<Stream>::ApplyHeaders(Message& message, const Response& response) {
    // The keep_alive() call below chooses its Connection header by version, so the version is set
    // first. The id follows the handler's headers and replaces an X-Request-Id among them.
    message.version(version);
    message.result(response.Status());
    for (const auto& [name, value] : response.Headers())
        message.set(name, value);
    if (!logId.empty()) message.set("X-Request-Id", logId);
    message.keep_alive(keepAlive);
}

template <typename Stream>
void BasicSession<Stream>::SendBuffered(const Response& response) {
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    ApplyHeaders(*message, response);
    message->body() = response.Body();
    message->prepare_payload();
    Tcp().expires_after(state->options.WriteTimeout);
    // HEAD gets the headers of the full answer, Content-Length included, without the body. Message
    // and serializer are captured because the write reads from them until it completes.
    if (headOnly) {
        auto serializer = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*message);
        bhttp::async_write_header(
            stream, *serializer,
            [self = Self(), message, serializer](beast::error_code ec, std::size_t) { self->Finished(ec); });
        return;
    }
    bhttp::async_write(stream, *message,
                       [self = Self(), message](beast::error_code ec, std::size_t) { self->Finished(ec); });
}

template <typename Stream>
void BasicSession<Stream>::SendFile(const Response& response) {
    auto head = std::make_shared<bhttp::response<bhttp::empty_body>>();
    ApplyHeaders(*head, response);
    head->content_length(response.FileLength());
    file = response.File();
    fileOffset = response.FileOffset();
    // Zero makes the first WriteFileBlock() finish at once, while Content-Length still tells the
    // full length.
    fileRemaining = headOnly ? 0 : response.FileLength();
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*head);
    Tcp().expires_after(state->options.WriteTimeout);
    bhttp::async_write_header(stream, *serializer,
                              [self = Self(), head, serializer](beast::error_code ec, std::size_t) {
                                  if (ec) return self->Finished(ec);
                                  self->WriteFileBlock();
                              });
}

// Sends one block and calls itself again from the completion, so memory stays at one block
// whatever the file's size: 600 KiB go out as 256, 256 and 88 KiB when the reads come back full.
template <typename Stream>
void BasicSession<Stream>::WriteFileBlock() {
    if (closed) return;
    if (fileRemaining == 0) return Finished({});
    if (fileBuffer.empty()) fileBuffer.resize(FileBlock);
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(FileBlock, fileRemaining));
    std::size_t got = 0;
    try {
        got = file->ReadAt(fileOffset, fileBuffer.data(), want);
    } catch (const std::exception& e) {
        // The header has already gone out, so the failure can no longer become a 500; closing
        // short of the promised length is what tells the client.
        RequestScope scope(logId);
        engine::Log::Warning(std::string("http: ") + logPath + ": " + e.what());
        return Close();
    }
    if (got == 0) {
        // The file shrank under us: the promised length can no longer be met, only the connection ended.
        RequestScope scope(logId);
        engine::Log::Warning("http: " + logPath + ": file ended early");
        return Close();
    }
    Tcp().expires_after(state->options.WriteTimeout);
    net::async_write(stream, net::buffer(fileBuffer.data(), got),
                     [self = Self()](beast::error_code ec, std::size_t written) {
                         if (ec) return self->Finished(ec);
                         self->fileOffset += written;
                         self->fileRemaining -= written;
                         self->WriteFileBlock();
                     });
}

// The starter runs inside this call, but its writes are posted and so run after it has returned. A
// starter that keeps no reference to the stream ends it through the destructor, after whatever it
// wrote.
template <typename Stream>
void BasicSession<Stream>::StartStream(const Response& response) {
    streaming = true;
    streamHeaderSent = false;
    streamWriting = false;
    streamEnded = false;
    outbox.clear();
    chunked = version >= 11;
    if (!chunked) keepAlive = false;  // an HTTP/1.0 client learns the end of the body from the closing
    streamHead = response;
    // A new number for each stream makes late calls from earlier streams on this connection fail
    // the id test in StreamWrite() and StreamEnd().
    const std::uint64_t id = ++streamId;
    try {
        response.Starter()(std::make_shared<ResponseStream>(Self(), id));
    } catch (const std::exception& e) {
        engine::Log::Warning("http: " + logMethod + " " + logPath + " failed: " + e.what());
        ++streamId;  // whatever the failed handler queued belongs to no response now
        streaming = false;
        logStatus = 500;
        SendBuffered(Response::Error(500, "internal error"));
        return;
    }
    // A stream may be quiet for long stretches: no time-outs on it (shutdown still cuts it after the grace).
    WatchPeer();
}

// Keeps a read pending during a stream, so that a client's leaving is noticed even while nothing
// is being written. Bytes that arrive belong to a next request and stay in buffer; once they reach
// HeaderLimit the watching stops, which bounds the memory they take.
template <typename Stream>
void BasicSession<Stream>::WatchPeer() {
    if (watching || closed || buffer.size() >= state->options.HeaderLimit) return;
    watching = true;
    stream.async_read_some(buffer.prepare(WatchBlock), [self = Self()](beast::error_code ec, std::size_t n) {
        self->watching = false;
        if (n > 0) self->buffer.commit(n);
        if (self->closed) return;
        // Finished() set this flag and cancelled the read, so an aborted read is the expected
        // outcome here and not the loss of the client.
        if (self->resumeAfterWatch) {
            self->resumeAfterWatch = false;
            if (ec && ec != net::error::operation_aborted) return self->Close();
            return self->ReadHeader();
        }
        if (ec) return self->Close();  // the client left in the middle of the stream
        if (self->streaming) self->WatchPeer();
    });
}

// The tests run on the connection's executor, in order with the code that changes these fields. A
// chunk that arrives while a write is in flight waits in outbox and leaves with the next one.
template <typename Stream>
void BasicSession<Stream>::StreamWrite(std::uint64_t id, std::string chunk) {
    net::post(stream.get_executor(), [self = Self(), id, chunk = std::move(chunk)]() mutable {
        if (self->closed || !self->streaming || id != self->streamId || self->streamEnded) return;
        self->outbox += chunk;
        self->PumpStream();
    });
}

template <typename Stream>
void BasicSession<Stream>::StreamEnd(std::uint64_t id) {
    net::post(stream.get_executor(), [self = Self(), id] {
        if (self->closed || !self->streaming || id != self->streamId || self->streamEnded) return;
        self->streamEnded = true;
        self->PumpStream();
    });
}

// Starts at most one write per call: the header, with the first data if there is some, then queued
// data, then the end. While streamWriting is set a call does nothing, and the completion calls
// again for whatever has gathered since.
template <typename Stream>
void BasicSession<Stream>::PumpStream() {
    if (closed || streamWriting || !streaming) return;
    auto self = Self();

    if (!streamHeaderSent) {
        if (outbox.empty() && !streamEnded) return;
        auto head = std::make_shared<bhttp::response<bhttp::empty_body>>();
        ApplyHeaders(*head, *streamHead);
        if (!streamHead->Header("Cache-Control")) head->set(bhttp::field::cache_control, "no-cache");
        if (chunked) head->chunked(true);
        if (!headOnly && !outbox.empty()) {
            // The header and the first event leave in one write: as two small writes the event would wait
            // for the client's delayed acknowledgement of the header.
            std::ostringstream text;
            text << head->base();
            // A chunk is its length in hex, the bytes and a line end: 26 queued bytes are
            // announced as "1a".
            if (chunked) text << std::hex << outbox.size() << "\r\n";
            text << outbox;
            if (chunked) text << "\r\n";
            outbox.clear();
            auto data = std::make_shared<std::string>(std::move(text).str());
            streamWriting = true;
            streamHeaderSent = true;
            net::async_write(stream, net::buffer(*data), [self, data](beast::error_code ec, std::size_t) {
                self->streamWriting = false;
                if (ec) return self->Finished(ec);
                self->PumpStream();
            });
            return;
        }
        auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*head);
        streamWriting = true;
        bhttp::async_write_header(stream, *serializer,
                                  [self, head, serializer](beast::error_code ec, std::size_t) {
                                      self->streamWriting = false;
                                      if (ec) return self->Finished(ec);
                                      self->streamHeaderSent = true;
                                      // For HEAD the answer is over with the header; with
                                      // streaming off, whatever the producer still sends is
                                      // dropped.
                                      if (self->headOnly) {
                                          self->streaming = false;
                                          return self->Finished({});
                                      }
                                      self->PumpStream();
                                  });
        return;
    }

    if (!outbox.empty()) {
        // Everything queued since the last write goes out as one chunk.
        auto data = std::make_shared<std::string>(std::move(outbox));
        outbox.clear();
        streamWriting = true;
        auto written = [self, data](beast::error_code ec, std::size_t) {
            self->streamWriting = false;
            if (ec) return self->Finished(ec);
            self->PumpStream();
        };
        if (chunked) {
            net::async_write(stream, bhttp::make_chunk(net::buffer(*data)), std::move(written));
        } else {
            net::async_write(stream, net::buffer(*data), std::move(written));
        }
        return;
    }

    // Reached with an empty outbox, so the end follows all the data. Without chunks Finished()
    // marks the end by closing, as StartStream() has turned keepAlive off.
    if (streamEnded) {
        streaming = false;
        if (!chunked) return Finished({});
        streamWriting = true;
        net::async_write(stream, bhttp::make_chunk_last(), [self](beast::error_code ec, std::size_t) {
            self->streamWriting = false;
            self->Finished(ec);
        });
    }
}

template <typename Stream>
void BasicSession<Stream>::Finished(beast::error_code ec) {
    LogRequest();
    streaming = false;
    streamHead.reset();
    outbox.clear();
    file.reset();
    if (ec || closed || !keepAlive || state->stopping) return Close();
    // Two reads on one stream must not overlap, so ReadHeader() is not called here: the completion
    // in WatchPeer() calls it once the cancelled read has returned.
    if (watching) {
        // The next request is read once the watching read has stopped; it may already hold its start.
        phase = Phase::Idle;
        resumeAfterWatch = true;
        Tcp().cancel();
        return;
    }
    ReadHeader();
}

// --- Closing ---

template <typename Stream>
void BasicSession<Stream>::Refuse(unsigned status, const std::string& message) {
    phase = Phase::Busy;
    // Refusals in OnHeader() come before the log fields are filled there, so they are filled here.
    // One that comes while the body is read keeps the id and start time it already has.
    if (!logPending) {
        started = std::chrono::steady_clock::now();
        if (parser && parser->is_header_done()) {
            logMethod = std::string(parser->get().method_string());
            std::string_view target = View(parser->get().target());
            logPath = std::string(target.substr(0, target.find('?')));
        }
        logId = NextRequestId();
        logPending = true;
    }
    logStatus = status;
    keepAlive = false;
    Response answer = Response::Error(status, message);
    auto reply = std::make_shared<bhttp::response<bhttp::string_body>>();
    ApplyHeaders(*reply, answer);
    reply->body() = answer.Body();
    reply->prepare_payload();
    Tcp().expires_after(state->options.WriteTimeout);
    bhttp::async_write(stream, *reply, [self = Self(), reply](beast::error_code ec, std::size_t) {
        self->LogRequest();
        if (ec) return self->Close();
        self->DrainAndClose();
    });
}

// Closing a socket with unread input can make TCP send a reset, which may destroy the reply before
// the client has read it. So the sending side is shut first and input is read and thrown away
// until the client closes or stays quiet for DrainTime. Later rounds repeat the shutdown, whose
// error is ignored.
template <typename Stream>
void BasicSession<Stream>::DrainAndClose() {
    if (closed) return;
    beast::error_code ignored;
    Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
    drainBuffer.resize(DrainBlock);
    Tcp().expires_after(DrainTime);
    stream.async_read_some(net::buffer(drainBuffer), [self = Self()](beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->DrainAndClose();
    });
}

template <typename Stream>
void BasicSession<Stream>::Close() {
    // The first caller does the work and later ones return, so the connection is unregistered
    // once.
    if (closed.exchange(true)) return;
    // Covers a request cut off before Finished() or Refuse() could log it; otherwise this does
    // nothing.
    LogRequest();
    // A pending timer's handler holds the session, so without the cancel a closed connection would
    // live on until the timer was due.
    for (auto& weak : timers) {
        if (auto timer = weak.lock()) timer->cancel();
    }
    timers.clear();
    beast::error_code ignored;
    Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Tcp().close();
    work.reset();
    state->Unregister(this);
}

template <typename Stream>
void BasicSession<Stream>::LogRequest() {
    // Several paths end here for the same request, and the flag lets the first through. The time
    // runs from the parsed header to the end of the answer, so it includes receiving the body.
    if (!logPending) return;
    logPending = false;
    if (!state->options.OnRequest) return;
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
    RequestScope scope(logId);
    try {
        state->options.OnRequest(RequestLog{logMethod, logPath, logStatus, elapsed.count(), logId});
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("http: request log hook failed: ") + e.what());
    }
}

template <typename Stream>
void BasicSession<Stream>::Schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    net::post(stream.get_executor(), [self = Self(), delay, fn = std::move(fn)]() mutable {
        if (self->closed) return;
        auto timer = std::make_shared<net::steady_timer>(self->stream.get_executor(), delay);
        // Timers that have fired leave expired entries behind. Clearing them on each call keeps
        // the list from growing with a long stream: one tick every 100 ms would add ten entries a
        // second.
        std::erase_if(self->timers, [](const auto& weak) { return weak.expired(); });
        self->timers.push_back(timer);
        // The stream's request, taken now: by the time the timer fires, a later one may be running.
        timer->async_wait([self, timer, fn = std::move(fn), id = self->logId](beast::error_code ec) {
            // Close() cancels with an error code, but a timer that had already expired by then
            // arrives without one, hence the second test.
            if (ec || self->closed) return;
            RequestScope scope(id);
            try {
                fn();
            } catch (const std::exception& e) {
                engine::Log::Warning(std::string("http: stream timer failed: ") + e.what());
            }
        });
    });
}

// The template's methods are defined in this .cpp, so other files can link to them for just the
// stream types instantiated here.
template class BasicSession<beast::tcp_stream>;
template class BasicSession<TlsStream>;

}  // namespace velunora::server::http::detail
