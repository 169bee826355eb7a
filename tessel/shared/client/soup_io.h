// libsoup 3 under coroutines: one exchange is "send, wait for the head under a deadline,
// then read the body under a deadline of its own". Deadlines run on runtime/timer, so
// tests can move them with the virtual clock. GIO errors come out as
// api_errors::TransportError, classified by domain and code.
#pragma once

#include <libsoup/soup.h>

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

// Sets the request body (nullptr content type keeps the message's own, e.g. multipart).
// libsoup re-sends an idempotent request whose kept-alive connection closed before the
// head; the body is set again then, so the re-sent request is not empty.
void setBody(SoupMessage* msg, const char* contentType, GBytes* body);

}  // namespace soup_io
