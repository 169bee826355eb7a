// App-wide services (remote copy, analytics, channel lists) outlive every page: they
// talk through a handle of their own on the run's session, so a call in flight never
// depends on the caller's object and never ends with a page.
#pragma once

#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"

namespace service_client {

// A handle on `client`'s session whose calls end with nothing but the process.
inline ApiClient of(const ApiClient& client) {
  static CancelScope forever;
  return client.within(forever);
}

}  // namespace service_client
