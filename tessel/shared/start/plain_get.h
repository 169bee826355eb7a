// Plain GETs of the service's static files (the splash, release manifests, pictures):
// no API headers, no session, one deadline for the head and a fresh one for the body.
#pragma once

#include <optional>
#include <string>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace plain_get {

struct Reply {
  int status = 0;
  std::string body;
};

// Fails as the transport fails (an unusable URL, no connection, a deadline).
Task<Reply> get(std::string url, kv_clock::Duration limit);
// The body of a 200 reply, else none.
Task<std::optional<std::string>> body(std::string url, kv_clock::Duration limit);

}  // namespace plain_get
