/*
 * Runs libsoup requests as coroutines, either collecting the reply (exchange) or passing chunks to
 * a sink (stream). Both wait for the head through sendHead and then read the body with readChunk.
 * Each phase has its own cancellable, which Follow ties to the caller's scope and Deadline to a
 * time limit. GLib reports both as a cancelled operation, so fail asks these two objects which one
 * it was before it classifies the error. setBody keeps the request body for restarts.
 */
#include "shared/client/soup_io.h"

#include <memory>

#include "runtime/cancel_scope.h"
#include "runtime/guarded.h"
#include "runtime/timer.h"
#include "shared/client/api_errors.h"

namespace soup_io {
namespace {

template <class T>
using GPtr = std::unique_ptr<T, ObjectUnref>;

// What went wrong below HTTP, decided from the GError's domain and code.
api_errors::Kind classify(const GError* error) {
  if (!error) return api_errors::Kind::Other;
  if (error->domain == G_RESOLVER_ERROR) return api_errors::Kind::Socket;
  if (error->domain == G_TLS_ERROR) return api_errors::Kind::Tls;
  if (error->domain == SOUP_SESSION_ERROR) return api_errors::Kind::Client;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT:
        return api_errors::Kind::Timeout;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_ADDRESS_IN_USE:
      case G_IO_ERROR_PROXY_FAILED:
        return api_errors::Kind::Socket;
      default:
        // Closed before the head, aborted, partial input: the HTTP exchange failed.
        return api_errors::Kind::Client;
    }
  }
  return api_errors::Kind::Other;
}

api_errors::TransportError fromGError(const GError* error) {
  return api_errors::TransportError(classify(error), error && error->message ? error->message : "transport error");
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Cancels `cancellable` when the limit passes and remembers that it did.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::optional<kv_clock::Duration> limit) : fired_(std::make_shared<bool>(false)) {
    // Without a limit no timer is started, and fired() stays false.
    if (!limit) return;
    GCancellable* c = G_CANCELLABLE(g_object_ref(cancellable));
    auto fired = fired_;
    // The callback holds a raw pointer, backed by the reference that cancellable_ takes over
    // below. The flag is shared, so the callback owns its part of it.
    handle_ = timer::after(*limit, [c, fired] {
      *fired = true;
      g_cancellable_cancel(c);
    });
    cancellable_.reset(c);
  }
  bool fired() const { return *fired_; }

 private:
  std::shared_ptr<bool> fired_;
  GPtr<GCancellable> cancellable_;  // outlives the timer's callback
  // Declared after cancellable_ and therefore destroyed before it, while the object the callback
  // points to is still referenced.
  timer::Handle handle_;
};

// Cancels `inner` when `outer` (a caller's scope) is cancelled, for as long as it lives.
class Follow {
 public:
  Follow(GCancellable* outer, GCancellable* inner) : outer_(outer) {
    if (!outer_) return;
    g_object_ref(outer_);
    // If outer is already cancelled, GLib runs the callback at once and returns 0, which the
    // disconnect in the destructor ignores. The extra reference on inner is released with the
    // connection.
    id_ = g_cancellable_connect(outer_, G_CALLBACK(+[](GCancellable*, gpointer c) {
                                  g_cancellable_cancel(G_CANCELLABLE(c));
                                }),
                                g_object_ref(inner), g_object_unref);
  }
  ~Follow() {
    if (!outer_) return;
    g_cancellable_disconnect(outer_, id_);
    g_object_unref(outer_);
  }
  // A copy would disconnect and unref outer a second time.
  Follow(const Follow&) = delete;
  Follow& operator=(const Follow&) = delete;
  bool cancelled() const { return outer_ && g_cancellable_is_cancelled(outer_); }

 private:
  GCancellable* outer_;
  gulong id_ = 0;
};

[[noreturn]] void fail(GError* raw, const Deadline& deadline, const Follow& scope, const char* timeoutText) {
  // Takes ownership first, so the error is freed whichever throw follows.
  ErrorPtr err(raw);
  // The caller's cancel wins over a limit that passed as well, so a closed scope is not reported
  // as a timeout.
  if (scope.cancelled()) throw Cancelled();
  if (deadline.fired()) throw api_errors::timeout(timeoutText);
  throw fromGError(err.get());
}

Task<GPtr<GInputStream>> sendHead(SoupSession* session, SoupMessage* msg, kv_clock::Duration limit,
                                  GCancellable* outer) {
  GPtr<GCancellable> cancel(g_cancellable_new());
  Follow scope(outer, cancel.get());
  // This limit ends with the head: the timer goes when the coroutine returns the stream, and
  // reading the body is timed separately.
  Deadline deadline(cancel.get(), limit);
  auto res = co_await gio([&](GAsyncReadyCallback cb, gpointer data) {
    soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, cancel.get(), cb, data);
  });
  GError* err = nullptr;
  GPtr<GInputStream> stream(soup_session_send_finish(session, res.get(), &err));
  if (!stream) fail(err, deadline, scope, "等待响应超时");
  co_return stream;
}

struct BytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// An upper bound for one read; a read may bring less, and only zero bytes mean the end.
constexpr gsize kChunk = 64 * 1024;

// The next chunk of the body; empty at its end.
Task<BytesPtr> readChunk(GInputStream* stream, GCancellable* cancel, const Deadline& deadline, const Follow& scope) {
  auto res = co_await gio([&](GAsyncReadyCallback cb, gpointer data) {
    g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancel, cb, data);
  });
  GError* err = nullptr;
  BytesPtr bytes(g_input_stream_read_bytes_finish(stream, res.get(), &err));
  if (!bytes) fail(err, deadline, scope, "读取响应内容超时");
  co_return bytes;
}

Task<std::string> readBody(GInputStream* stream, std::optional<kv_clock::Duration> limit, GCancellable* outer) {
  GPtr<GCancellable> cancel(g_cancellable_new());
  Follow scope(outer, cancel.get());
  // One deadline covers the whole body here, whereas stream() starts a new one for each chunk.
  Deadline deadline(cancel.get(), limit);
  std::string body;
  for (;;) {
    BytesPtr bytes = co_await readChunk(stream, cancel.get(), deadline, scope);
    gsize n = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &n));
    // GLib may give a null pointer for empty bytes, and append needs a valid one.
    body.append(data ? data : "", n);
    // Tested before the deadline, so a body that has reached its end is returned even if the limit
    // passed meanwhile.
    if (n == 0) break;
    if (deadline.fired()) throw api_errors::timeout("读取响应内容超时");
  }
  co_return body;
}

struct KeptBody {
  GBytes* bytes;
  ~KeptBody() { g_bytes_unref(bytes); }
};

}  // namespace

void dropBody(SoupMessage* msg) {
  // Clearing the data frees the kept bytes; a connected restart handler then finds nothing and
  // leaves the message without a body.
  g_object_set_data(G_OBJECT(msg), "kv-body", nullptr);
  soup_message_set_request_body(msg, nullptr, nullptr, 0);
}

void setBody(SoupMessage* msg, const char* contentType, GBytes* body) {
  soup_message_set_request_body_from_bytes(msg, contentType, body);
  // Must be read before the data is replaced; it keeps a second setBody from connecting another
  // handler. Replacing the data frees the earlier KeptBody.
  const bool first = g_object_get_data(G_OBJECT(msg), "kv-body") == nullptr;
  g_object_set_data_full(G_OBJECT(msg), "kv-body", new KeptBody{g_bytes_ref(body)},
                         [](gpointer p) { delete static_cast<KeptBody*>(p); });
  if (!first) return;
  g_signal_connect(msg, "restarted", G_CALLBACK(guarded::callback<[](SoupMessage* m, gpointer) {
                     if (auto* kept = static_cast<KeptBody*>(g_object_get_data(G_OBJECT(m), "kv-body"))) {
                       // libsoup needs the body set again when a redirect or authentication
                       // restarts the message. The null type leaves the Content-Type header as it
                       // was.
                       soup_message_set_request_body_from_bytes(m, nullptr, kept->bytes);
                     }
                   }>),
                   nullptr);
}

SoupSession* newSession() {
  // A timeout of 0 turns off libsoup's own socket limit, leaving the waiting times to Deadline.
  return soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, "max-conns", 256, "max-conns-per-host", 64,
                                       nullptr);
}

Task<Reply> exchange(SoupSession* session, SoupMessage* msgIn, kv_clock::Duration headLimit,
                     std::optional<kv_clock::Duration> bodyLimit, GCancellable* outer) {
  if (outer && g_cancellable_is_cancelled(outer)) throw Cancelled();
  // Held across the awaits, so the caller may drop its own reference meanwhile.
  GPtr<SoupMessage> msg(SOUP_MESSAGE(g_object_ref(msgIn)));
  // The caller's scope may end while we wait: hold it for the whole exchange.
  GPtr<GCancellable> scope(outer ? G_CANCELLABLE(g_object_ref(outer)) : nullptr);
  auto stream = co_await sendHead(session, msg.get(), headLimit, scope.get());
  Reply reply;
  reply.status = static_cast<int>(soup_message_get_status(msg.get()));
  // The body limit starts only now: limits of 10 and 30 seconds allow up to 40 in all. An HTTP
  // error status is returned like any other reply.
  reply.body = co_await readBody(stream.get(), bodyLimit, scope.get());
  co_return reply;
}

Task<void> stream(SoupSession* session, SoupMessage* msgIn, kv_clock::Duration headLimit,
                  std::optional<kv_clock::Duration> stallLimit, Sink& sink, GCancellable* outer) {
  if (outer && g_cancellable_is_cancelled(outer)) throw Cancelled();
  GPtr<SoupMessage> msg(SOUP_MESSAGE(g_object_ref(msgIn)));
  GPtr<GCancellable> held(outer ? G_CANCELLABLE(g_object_ref(outer)) : nullptr);
  auto body = co_await sendHead(session, msg.get(), headLimit, held.get());
  // The sink sees the head before any chunk, and no limit runs while it handles it.
  co_await sink.head(msg.get());
  GPtr<GCancellable> cancel(g_cancellable_new());
  Follow scope(held.get(), cancel.get());
  for (;;) {
    BytesPtr bytes;
    {
      // The inner block ends the timer before the sink runs, so a slow sink does not count as a
      // stalled connection.
      Deadline deadline(cancel.get(), stallLimit);
      bytes = co_await readChunk(body.get(), cancel.get(), deadline, scope);
    }
    if (g_bytes_get_size(bytes.get()) == 0) break;
    co_await sink.chunk(bytes.get());
    // The scope may have been cancelled while the sink was working; this stops before another read
    // is started.
    if (scope.cancelled()) throw Cancelled();
  }
}

}  // namespace soup_io
