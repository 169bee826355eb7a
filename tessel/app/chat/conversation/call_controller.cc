#include "app/chat/conversation/call_controller.h"

namespace chat {

CallController& CallController::instance() {
  static CallController c;
  return c;
}

Task<bool> CallController::start(int64_t peerId, std::string name, std::string avatar, bool video) {
  if (phase_ != Phase::idle && phase_ != Phase::ended) co_return false;
  phase_ = Phase::outgoing;
  status_ = "正在呼叫…";
  started_.push_back({peerId, std::move(name), std::move(avatar), video});
  co_return true;
}

void CallController::hangUp() {
  phase_ = Phase::ended;
  status_.clear();
}

}  // namespace chat
