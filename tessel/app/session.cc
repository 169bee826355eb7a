/*
 * Holds the shared client pointer, which it does not own, and the sign-in counter in
 * function-local statics; setRootApi must run before rootApi, which throws while the pointer is
 * null.
 */
#include "app/session.h"

#include <glib.h>

#include <stdexcept>

namespace session {

namespace {
ApiClient*& root() {
  static ApiClient* client = nullptr;
  return client;
}
}  // namespace

ApiClient& rootApi() {
  if (root() == nullptr) throw std::logic_error("session::rootApi used before the root app set it");
  return *root();
}

void setRootApi(ApiClient* client) { root() = client; }

Notifier<int64_t>& authTick() {
  static Notifier<int64_t> tick(0);
  return tick;
}

void bumpAuthTick() { authTick().set(authTick().value() + 1); }

}  // namespace session
