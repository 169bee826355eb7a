// The settings of the user's own chat-completions server, kept on this device only, and
// the one request that asks it for a text. The request goes straight to that server on
// a session of its own: no service header, no redirect followed, so the key reaches
// only the address the user typed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/kv_clock.h"
#include "runtime/task.h"

namespace prefs {
class Store;
}

// What one request gave: `text` on success, else `error` says why.
struct Completion {
  std::string error;
  std::string text;
};

class LocalModel {
 public:
  static constexpr const char* kPrefKey = "kv_ai_local_model";
  static constexpr kv_clock::Duration kTimeout = std::chrono::seconds(90);

  LocalModel() = default;
  // Endpoint and model are kept trimmed, the key exactly as typed.
  LocalModel(std::string_view endpoint, std::string_view model, std::string apiKey);

  const std::string& endpoint() const { return endpoint_; }
  const std::string& model() const { return model_; }
  const std::string& apiKey() const { return apiKey_; }
  bool ok() const { return !endpoint_.empty() && !model_.empty(); }
  bool operator==(const LocalModel&) const = default;

  // Never fails: anything wrong gives the empty model.
  static Task<LocalModel> load(prefs::Store& prefs);
  Task<void> save(prefs::Store& prefs) const;
  // Never throws.
  Task<Completion> complete(std::string prompt, std::string system = "") const;

  static std::string clean(std::string_view text);
  // The first 120 UTF-16 units.
  static std::string _head(std::string_view text);
  // `body` when it is UTF-8, else decoded by `charset` (the reply's declared one; none: Latin-1).
  static std::string _utf8(const std::string& body, const std::string& charset);

 private:
  std::string endpoint_, model_, apiKey_;
};
