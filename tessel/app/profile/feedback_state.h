// Feedback apart from its page: the type, the ticket's content and the submit, which
// files an ordinary support ticket on the run's client (a page closed meanwhile still
// files it).
#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace feedback_state {

inline constexpr const char* kTypes[] = {"功能建议", "体验问题", "商家相关", "配送相关", "其他"};
inline constexpr size_t kMaxChars = 500;

// "【意见反馈·<type>】<message>", the message trimmed.
std::string contentOf(const std::string& type, const std::string& message);

class FeedbackState : public ScreenState {
 public:
  explicit FeedbackState(ApiClient& root) : root_(root) {}
  static std::shared_ptr<FeedbackState> create(ApiClient& root) { return std::make_shared<FeedbackState>(root); }

  const std::string& type() const { return type_; }
  void setType(const std::string& type);
  bool submitting() const { return submitting_; }

  // Checks, then POST /tickets. True when filed and the page is still open (it closes).
  Task<bool> submit(std::string message);

  // A snackbar's text and its duration in ms.
  sigc::signal<void(const std::string&, int)> snack;

 private:
  ApiClient& root_;
  std::string type_ = kTypes[0];
  bool submitting_ = false;
};

}  // namespace feedback_state
