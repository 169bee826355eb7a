// How every screen reaches the signed-in state: the run's one client, the sign-in counter
// screens reload on, and the gate in front of actions that need a session.
#pragma once

#include <cstdint>

#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;
class PageContext;

namespace session {

// The run's one client (the composition root's); set by the root app before any page.
ApiClient& rootApi();
void setRootApi(ApiClient* client);

// Raised by one after each sign-in through ensureLoggedIn, after a remote sign-out and
// after a 401 ended the session; its value means only "changed".
Notifier<int64_t>& authTick();
void bumpAuthTick();

// True at once with a session; otherwise opens the sign-in page (QR panel first) on the
// context's navigator and answers whether it ended signed in.
Task<bool> ensureLoggedIn(PageContext ctx);

// Forgets the device this machine last signed in with by QR code or one click (its key
// is a credential): for an account that is gone.
void forgetRememberedDevice();

}  // namespace session
