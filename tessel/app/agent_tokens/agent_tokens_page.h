// AI 助手: the account's agent tokens (logic: agent_tokens.h), the issue dialog, the
// show-once dialog of a new token, revocation, the activity sheet and the guide.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/agent_tokens/agent_tokens.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;

class AgentTokensPage : public KvPageScaffold {
 public:
  explicit AgentTokensPage(const PageContext& ctx);
  ~AgentTokensPage() override;

  agent_tokens::AgentTokensState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* card(const agent_tokens::Json& token);
  Task<void> create();
  Task<void> revoke(agent_tokens::Json token);
  Task<void> showActivity();
  Task<void> openGuide();
  Task<void> reload();

  PageContext ctx_;
  std::shared_ptr<agent_tokens::AgentTokensState> state_;
  agent_tokens::IssueForm draft_;  // what the issue dialog opens with: a refused form until one goes through
  Gtk::Box* list_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace agent_tokens_page {

void open(const PageContext& ctx);
// The issue dialog, opened with `start`: the choices when "签发" closed it, none for "取消".
Task<std::optional<agent_tokens::IssueForm>> askIssue(PageContext ctx, agent_tokens::IssueForm start = {});
// The show-once dialog of a new token; ends with "我存好了". Its texts go when it closes.
Task<void> showOnce(PageContext ctx, agent_tokens::Issued issued);

}  // namespace agent_tokens_page
