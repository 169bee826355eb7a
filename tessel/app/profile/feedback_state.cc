/*
 * Holds the chosen type and files the message as a support ticket, reporting refusal, failure and
 * success through snack. submitting_ turns away a second submit while one is running, and changed
 * lets the page follow it.
 */
#include "app/profile/feedback_state.h"

#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/models/service_models.h"

namespace feedback_state {

std::string contentOf(const std::string& type, const std::string& message) {
  return "【意见反馈·" + type + "】" + text::trim(message);
}

void FeedbackState::setType(const std::string& type) {
  type_ = type;
  changed.emit();
}

namespace {

Task<void> file(ApiClient& root, std::string content) {
  Task<models::Ticket> call = root.submitTicket(std::move(content), "");
  co_await std::move(call);
}

}  // namespace

Task<bool> FeedbackState::submit(std::string message) {
  auto self = shared_from_this();
  if (submitting_) co_return false;
  // Counted in graphemes after trimming, so three characters padded with spaces are still refused.
  if (text::graphemeLength(text::trim(message)) < 4) {
    snack.emit("请描述具体内容(至少 4 个字)", 4000);
    co_return false;
  }
  submitting_ = true;
  changed.emit();
  bool ok = false;
  try {
    Task<void> call = file(root_, contentOf(type_, message));
    co_await std::move(call);
    ok = true;
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther), 4000);
  }
  // A closed page gets false even for a filed ticket, and no further signals.
  if (!mounted()) co_return false;
  submitting_ = false;
  changed.emit();
  if (ok) snack.emit("已收到,感谢你的反馈!可在「联系平台客服」查看回复", 4000);
  co_return ok;
}

}  // namespace feedback_state
