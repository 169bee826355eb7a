#include "runtime/idle_redraw.h"

#include <glib.h>

#include "runtime/guarded.h"
#include "runtime/weak_guard.h"

struct IdleRedraw::Shared {
  std::function<void()> fn;
  int priority = G_PRIORITY_DEFAULT_IDLE;
  bool queued = false;
};

namespace {

gboolean runOnce(gpointer data) {
  guarded::run("an idle callback", *static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}
void dropOnce(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

namespace idle {
void once(WeakGuard guard, std::function<void()> fn) {
  auto* call = new std::function<void()>([guard = std::move(guard), fn = std::move(fn)] {
    if (guard) fn();
  });
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &runOnce, call, &dropOnce);
}
}  // namespace idle

IdleRedraw::IdleRedraw(std::function<void()> fn, Turn turn)
    // GDK lays out and paints at HIGH_IDLE + 10 and + 20: HIGH_IDLE runs before both.
    : shared_(std::make_shared<Shared>(
          Shared{std::move(fn), turn == Turn::beforePaint ? G_PRIORITY_HIGH_IDLE : G_PRIORITY_DEFAULT_IDLE})) {}
IdleRedraw::~IdleRedraw() = default;

bool IdleRedraw::pending() const { return shared_->queued; }

void IdleRedraw::schedule() {
  if (shared_->queued) return;
  shared_->queued = true;
  std::weak_ptr<Shared> weak = shared_;
  auto* call = new std::function<void()>([weak] {
    // The owner may go inside its own redraw: the lock keeps the function alive until then.
    if (auto s = weak.lock()) {
      s->queued = false;
      s->fn();
    }
  });
  g_idle_add_full(shared_->priority, &runOnce, call, &dropOnce);
}
