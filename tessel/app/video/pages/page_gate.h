// The sign-in gate a video page hands its state: the actions that need an account await
// it and go on only when it answers true.
#pragma once

#include <functional>

#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

namespace page_gate {

// `session::ensureLoggedIn` on the page's context; true when signed in and the page
// (whose guard this is) is still open.
std::function<Task<bool>()> signedInWhileOpen(PageContext ctx, WeakGuard alive);

}  // namespace page_gate
