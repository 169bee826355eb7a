// libsoup 3 under coroutines: one exchange is "send, wait for the head under a deadline,
// then read the body under a deadline of its own". Deadlines run on runtime/timer, so
// tests can move them with the virtual clock. GIO errors come out as
// api_errors::TransportError, classified by domain and code.
#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace soup_io {

// The API's session: no I/O timeout of its own (our deadlines decide) and enough
// connections per host that a long poll or a long upload never holds other calls back.
SoupSession* newSession();

struct Reply {
  int status = 0;
  std::string body;
};

// Sends `msg` (a reference is taken for the call's duration). The head must arrive
// within `headLimit`; the body is then read within `bodyLimit`, counted afresh, or
// without a limit when none is given. A passed body deadline fails with the text
// "读取响应内容超时". When `scope` (a caller's CancelScope) is cancelled, the exchange
// stops and ends with Cancelled.
Task<Reply> exchange(SoupSession* session, SoupMessage* msg, kv_clock::Duration headLimit,
                     std::optional<kv_clock::Duration> bodyLimit, GCancellable* scope = nullptr);

// Receives a streamed reply: the head once (status and headers on the message), then
// each chunk of the body in order. Throwing from either ends the exchange with that error.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual Task<void> head(SoupMessage* msg) = 0;
  virtual Task<void> chunk(GBytes* bytes) = 0;
};

// Like `exchange`, but the body is never held whole: each chunk goes to `sink` as it
// arrives. The head must arrive within `headLimit`; each later chunk within `stallLimit`,
// counted afresh per chunk (a long body that keeps moving never times out).
Task<void> stream(SoupSession* session, SoupMessage* msg, kv_clock::Duration headLimit,
                  std::optional<kv_clock::Duration> stallLimit, Sink& sink, GCancellable* scope = nullptr);

// Awaits one GIO async call: `start(callback, data)` begins it; the result comes back
// with a reference of its own. GIO always calls back, also after a cancel.
struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using AsyncResultPtr = std::unique_ptr<GAsyncResult, ObjectUnref>;
struct AsyncResult {
  Completer<AsyncResultPtr> done;
  static void callback(GObject*, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<AsyncResult*>(data);
    self->done.complete(AsyncResultPtr(G_ASYNC_RESULT(g_object_ref(res))));
    delete self;
  }
};
template <class Start>
Task<AsyncResultPtr> gio(Start start) {
  auto* op = new AsyncResult();
  Completer<AsyncResultPtr> done = op->done;
  start(&AsyncResult::callback, op);
  co_return co_await done;
}

// Sets the request body (nullptr content type keeps the message's own, e.g. multipart).
// libsoup re-sends an idempotent request whose kept-alive connection closed before the
// head; the body is set again then, so the re-sent request is not empty.
void setBody(SoupMessage* msg, const char* contentType, GBytes* body);
// Lets go of a finished request's body at once, instead of when the session drops the
// message (a chunk's megabytes would otherwise live on beside the next one's).
void dropBody(SoupMessage* msg);

}  // namespace soup_io
