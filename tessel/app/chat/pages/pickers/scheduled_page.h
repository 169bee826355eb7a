// 定时消息: one chat's scheduled messages, each with "立即发送" and "删除".
#pragma once

#include <memory>

#include "app/chat/pages/pickers/scheduled_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace scheduled_page {

// Draws from a ScheduledState held by shared_ptr, because its running calls may outlast the page.
// State changes reach redraw() through redraw_, so several parts of the screen are never patched
// one by one.
class ScheduledPage : public KvPageScaffold {
 public:
  ScheduledPage(const PageContext& ctx, int64_t chatId);
  ~ScheduledPage() override;
  ScheduledState& state() { return *state_; }

 private:
  void redraw();
  PageContext ctx_;
  std::shared_ptr<ScheduledState> state_;
  Gtk::Box* column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx, int64_t chatId);

}  // namespace scheduled_page
