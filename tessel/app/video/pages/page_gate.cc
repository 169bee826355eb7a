/*
 * Wraps the sign-in check in a closure that also answers false once the guarded page is gone.
 */
#include "app/video/pages/page_gate.h"

#include "app/session.h"

namespace page_gate {

std::function<Task<bool>()> signedInWhileOpen(PageContext ctx, WeakGuard alive) {
  return [ctx, alive]() -> Task<bool> {
    Task<bool> in = session::ensureLoggedIn(ctx);
    const bool ok = co_await std::move(in);
    co_return ok && bool(alive);
  };
}

}  // namespace page_gate
