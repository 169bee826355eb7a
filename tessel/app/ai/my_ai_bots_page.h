// 我的 AI 机器人: the user's bots with the service's limits, the device-only local model,
// and the one client-mode bot this page drives while it is open.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/ai/ai_bots_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;

class MyAiBotsPage : public KvPageScaffold {
 public:
  explicit MyAiBotsPage(const PageContext& ctx);
  ~MyAiBotsPage() override;
  const std::shared_ptr<AiBotsState>& state() const { return state_; }

  // The page's dialogs, each ending when it closes.
  Task<void> createBot();
  Task<void> editLocal();
  Task<void> deleteBot(AiBotsState::Json bot);

 private:
  void redraw();
  Gtk::Widget* localGroup();
  Gtk::Widget* botCard(const AiBotsState::Json& bot);
  void showResult(BotDialog d);

  PageContext ctx_;
  std::shared_ptr<AiBotsState> state_;
  Gtk::Box* content_;
  KvPullRefresh* pull_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace my_ai_bots_page {
void open(const PageContext& ctx);
}  // namespace my_ai_bots_page
