// Texts, the help centre's FAQ, feature switches and hidden items the operator changes
// without a new build. Every area reads them only through these lookups, each with a
// built-in fallback, so the app works unchanged when the server sends nothing. Loaded
// from the preference store before the first frame; refreshed from GET /config once per
// launch after consent.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;

// One entry of the help centre's FAQ.
struct FaqItem {
  std::string q;
  std::string a;
  std::string audience = "user";

  // Absent or null keys take their defaults; a value of another type throws.
  static FaqItem fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  bool operator==(const FaqItem&) const = default;
};

class RemoteCopy {
 public:
  // Loads the copy, FAQ and hidden items the last launch stored. A broken stored value
  // ends the load silently; what was read before it stays.
  static void loadCached();
  // Fetches GET /config with `client` and applies it; never fails towards the caller.
  static Task<void> refresh(ApiClient& client);

  // The server's text for `key`, else `fallback`.
  static std::string text(const std::string& key, const std::string& fallback);
  // The switch for `key`; true while the server has not named it.
  static bool feature(const std::string& key);
  // False while the server lists `key` among its hidden items.
  static bool shown(const std::string& key);
  // The server's FAQ when it sent one, else `builtIn` (no filtering by audience).
  static std::vector<FaqItem> faq(const std::vector<FaqItem>& builtIn);
  // Counts up whenever the copy or the hidden items change; pages rebuild on it.
  static Notifier<int>& changed();
  // The audio-visual licence number ("" when none was sent).
  static const std::string& avLicense();

#ifdef KV_TEST_HOOKS
  // Back to the empty state of a fresh process.
  static void resetForTests();
#endif

 private:
  struct State {
    std::map<std::string, std::string> copy;
    std::vector<FaqItem> faq;
    std::set<std::string> hidden;
    std::map<std::string, bool> features;
    std::string avLicense;
  };
  static State& state();
};
