// The third start-up gate: restores the saved session, then lets the home in whether or
// not one was restored (guests sign in when an action needs it). No GTK.
#pragma once

#include <functional>
#include <optional>

#include "runtime/screen_state.h"

class ApiClient;

class AuthGateState : public ScreenState {
 public:
  // `onSessionEnded` runs when a 401 has ended the session (the app bumps its sign-in
  // counter there, so per-user services stop).
  AuthGateState(ApiClient& client, std::function<void()> onSessionEnded);

  // Unset until the restore has finished; false after a 401 ended the session.
  const std::optional<bool>& loggedIn() const { return loggedIn_; }

  // Installs the 401 hook (replacing any earlier one) and restores the session.
  void start();

 private:
  ApiClient& client_;
  std::function<void()> onSessionEnded_;
  std::optional<bool> loggedIn_;
};
