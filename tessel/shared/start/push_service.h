// Push notifications through the push service, and the tie between this device and the
// signed-in user (the alias "u<user id>"). Set up only after consent and only where the
// push service exists; this desktop has none, so init, onLogin and onLogout return at
// once. Push is never required: its failures go to the debug output only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"

// What this app needs of the push service's client library.
class PushClient {
 public:
  virtual ~PushClient() = default;
  virtual Task<void> setup(std::string appKey, std::string channel, bool production) = 0;
  virtual Task<void> requestPermission() = 0;
  virtual Task<void> setAlias(std::string alias) = 0;
  virtual Task<void> deleteAlias() = 0;
};

class PushService {
 public:
  // Registers the device with the platform's server: (channel, token, sandbox).
  using Register = std::function<Task<void>(std::string channel, std::string token, bool sandbox)>;

  // The app's name for device registration; the root app sets "user".
  inline static std::optional<std::string> app;
  // Set by the root app at consent, before init.
  inline static Register onRegister;

  // Sets the push service up where it exists (never on this desktop).
  static Task<void> init();
  // Binds this device to the user through the alias; nothing while push is not started.
  static Task<void> onLogin(int64_t userId);
  // Removes the alias; nothing while push is not started.
  static Task<void> onLogout();

  static bool started();
  // Whether this platform has the push service (false on the desktop).
  static bool platformSupported();
  // "u" followed by the user id.
  static std::string aliasOf(int64_t userId);

#ifdef KV_TEST_HOOKS
  // Pretends the platform has a push service served by `client` (null: back to none),
  // and forgets that push was started.
  static void useClientForTests(PushClient* client);
#endif
};
