// 已拉黑的人: the blocked users, each with its profile and an unblock button.
#pragma once

#include <memory>

#include "app/chat/pages/settings/blocked_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace blocked_page {

class BlockedPage : public KvPageScaffold {
 public:
  explicit BlockedPage(const PageContext& ctx);
  ~BlockedPage() override;
  BlockedState& state() { return *state_; }

 private:
  void redraw();
  PageContext ctx_;
  std::shared_ptr<BlockedState> state_;
  Gtk::Box* column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx);

}  // namespace blocked_page
