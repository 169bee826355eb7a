// Real-name verification apart from its page: the status as the server tells it, and the
// submit with its local length checks. The identity number is never written to the log.
#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace identity_state {

using Json = ApiClient::Json;

// The refusal of a name and a number (both trimmed), or none when they may be sent.
std::optional<std::string> refusal(const std::string& name, const std::string& idNo);

class IdentityState : public ScreenState {
 public:
  explicit IdentityState(ApiClient& root);
  static std::shared_ptr<IdentityState> create(ApiClient& root) { return std::make_shared<IdentityState>(root); }

  // None until the first status answers.
  const std::optional<Json>& status() const { return status_; }
  // Only JSON true counts.
  bool verified() const;
  std::string realName() const;
  bool submitting() const { return submitting_; }

  // GET /auth/identity-status; any failure reads as not verified.
  Task<void> load();
  // Checks, then POST /auth/verify-identity on the run's client and a reload. True when
  // the server took it.
  Task<bool> submit(std::string name, std::string idNo);

  // A snackbar's text and its duration in ms.
  sigc::signal<void(const std::string&, int)> snack;

 private:
  ApiClient& root_;
  ApiClient api_;
  std::optional<Json> status_;
  bool submitting_ = false;
};

}  // namespace identity_state
