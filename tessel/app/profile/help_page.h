// 意见反馈: a suggestion or a problem, filed as a support ticket marked with its type.
// 帮助中心: the platform's frequent questions, ending in a way to the support centre.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/profile/feedback_state.h"
#include "shared/start/remote_copy.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvChip;
class KvTextArea;

class FeedbackPage : public KvPageScaffold {
 public:
  explicit FeedbackPage(const PageContext& ctx);
  ~FeedbackPage() override;
  const std::shared_ptr<feedback_state::FeedbackState>& state() const { return state_; }
  KvTextArea& message() { return *message_; }
  // "提交反馈": closes the page once filed.
  Task<void> submit();

 private:
  void redraw();

  PageContext ctx_;
  std::shared_ptr<feedback_state::FeedbackState> state_;
  std::vector<KvChip*> chips_;
  KvTextArea* message_;
  Gtk::Button* submit_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

class HelpCenterPage : public KvPageScaffold {
 public:
  explicit HelpCenterPage(const PageContext& ctx);
  // The ten built-in questions, shown while the server sent none.
  static std::vector<FaqItem> _localFaq();
  // "仍未解决?联系平台客服": signs in, then opens the support centre.
  Task<void> contactSupport();

 private:
  PageContext ctx_;
  LifeToken life_;
};

namespace help_page {
void openFeedback(const PageContext& ctx);
void openHelpCenter(const PageContext& ctx);
}  // namespace help_page
