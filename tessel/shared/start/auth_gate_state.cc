#include "shared/start/auth_gate_state.h"

#include "shared/client/api_client.h"

AuthGateState::AuthGateState(ApiClient& client, std::function<void()> onSessionEnded)
    : client_(client), onSessionEnded_(std::move(onSessionEnded)) {}

void AuthGateState::start() {
  // Weak: a gate that has gone leaves a hook that does nothing.
  std::weak_ptr<ScreenState> weak = weak_from_this();
  ApiClient::onUnauthorized = [weak] {
    auto self = std::static_pointer_cast<AuthGateState>(weak.lock());
    if (!self || !self->mounted()) return;
    // The home stays as it is (its start-up must not run twice); the counter tells it.
    self->loggedIn_ = false;
    self->changed.emit();
    if (self->onSessionEnded_) self->onSessionEnded_();
  };
  detach([](std::shared_ptr<AuthGateState> self) -> Task<void> {
    bool restored = false;
    try {
      restored = co_await self->client_.restoreSession();
    } catch (const std::exception&) {
    }
    if (!self->mounted()) co_return;
    self->loggedIn_ = restored;
    self->changed.emit();
  }(std::static_pointer_cast<AuthGateState>(shared_from_this())));
}
