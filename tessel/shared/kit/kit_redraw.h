// Runs a view's redraw once per main-loop turn however often its state changes, and
// never after the view has gone. No GTK here: the main loop's idle source only.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

class KvRedraw {
 public:
  explicit KvRedraw(std::function<void()> fn) : shared_(std::make_shared<Shared>(Shared{std::move(fn)})) {}
  KvRedraw(const KvRedraw&) = delete;
  KvRedraw& operator=(const KvRedraw&) = delete;

  void schedule() {
    if (shared_->queued) return;
    shared_->queued = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &KvRedraw::run, new std::weak_ptr<Shared>(shared_), &KvRedraw::drop);
  }

 private:
  struct Shared {
    std::function<void()> fn;
    bool queued = false;
  };
  static gboolean run(gpointer data) {
    // The owner may go inside its own redraw: the lock keeps the function alive until then.
    if (auto s = static_cast<std::weak_ptr<Shared>*>(data)->lock()) {
      s->queued = false;
      s->fn();
    }
    return G_SOURCE_REMOVE;
  }
  static void drop(gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); }

  std::shared_ptr<Shared> shared_;
};
