/*
 * Holds the muted flag and the set of badge kinds in one process-wide object, fed from the device
 * store, the server's profile reply and the user's own switches. Server copies pass through
 * applyServer, which writes a changed value back to the device store. The switches go through
 * _patch, which changes memory first and asks the server afterwards. Listeners of the changed
 * signal hear each of these updates.
 */
#include "shared/service/notify_prefs.h"

#include "runtime/prefs.h"
#include "shared/service/notify_format.h"

namespace video {

namespace {
constexpr const char* kMutedKey = "video_notify_muted";
constexpr const char* kKindsKey = "video_notify_badge_kinds";

std::set<std::string> allKinds() {
  const auto& names = notify_format::notifyKindNames();
  return {names.begin(), names.end()};
}
}  // namespace

VideoNotifyPrefs::VideoNotifyPrefs() : badgeKinds(allKinds()) {}

VideoNotifyPrefs& VideoNotifyPrefs::instance() {
  static VideoNotifyPrefs prefs;
  return prefs;
}

void VideoNotifyPrefs::_resetForTest() {
  muted = false;
  badgeKinds = allKinds();
  localRead_ = false;
}

Task<void> VideoNotifyPrefs::load() {
  if (!localRead_) {
    // Set before the read, so a store that throws is not tried again in this run.
    localRead_ = true;
    try {
      const prefs::Store& store = prefs::instance();
      const auto m = store.getBool(kMutedKey);
      const auto k = store.getStringList(kKindsKey);
      if (m) muted = *m;
      if (k) badgeKinds = std::set<std::string>(k->begin(), k->end());
      changed.emit();
    } catch (...) {
      // An unreadable store leaves the defaults.
    }
  }
  std::optional<ProfileCalls> api = sessionProfile ? sessionProfile() : std::nullopt;
  if (!api) co_return;
  try {
    Task<Json> call = api->me();
    const Json me = co_await call;
    applyServer(chat::lenient::at(me, "notify"));
  } catch (...) {
    // The device copy stays.
  }
}

void VideoNotifyPrefs::applyServer(const Json& notify) {
  if (!notify.is_object()) return;
  // Only an explicit JSON false counts. A missing or non-boolean key means not muted, or a kind
  // that is counted, so an empty object turns everything on.
  auto isFalse = [&](const std::string& key) {
    auto it = notify.find(key);
    return it != notify.end() && it->is_boolean() && !it->get<bool>();
  };
  const bool newMuted = isFalse("interactions");
  std::set<std::string> kinds;
  for (const std::string& k : notify_format::notifyKindNames())
    if (!isFalse("interactions_" + k)) kinds.insert(k);
  if (newMuted == muted && kinds == badgeKinds) return;
  muted = newMuted;
  badgeKinds = std::move(kinds);
  changed.emit();
  _cache();
}

void VideoNotifyPrefs::_cache() const {
  prefs::Store& store = prefs::instance();
  store.setBool(kMutedKey, muted);
  store.setStringList(kKindsKey, prefs::StringList(badgeKinds.begin(), badgeKinds.end()));
}

Task<void> VideoNotifyPrefs::_patch(Json changes, std::function<void()> apply) {
  const bool keptMuted = muted;
  const std::set<std::string> keptKinds = badgeKinds;
  apply();
  changed.emit();
  std::optional<ProfileCalls> api = sessionProfile ? sessionProfile() : std::nullopt;
  // Without a session the change lives on the device only, until a later server copy replaces it.
  if (!api) {
    _cache();
    co_return;
  }
  try {
    Task<Json> call = api->patchMe({{"notify", std::move(changes)}});
    const Json reply = co_await call;
    applyServer(chat::lenient::at(reply, "notify"));
    // applyServer leaves the store alone when the reply matches the optimistic values or holds no
    // map, so the copy is written here in any case.
    _cache();
  } catch (...) {
    muted = keptMuted;
    badgeKinds = keptKinds;
    changed.emit();
    throw;
  }
}

Task<void> VideoNotifyPrefs::setMuted(bool m) {
  // The server's key has the opposite sense: muting sends false.
  Task<void> patch = _patch({{"interactions", !m}}, [this, m] { muted = m; });
  co_await patch;
}

Task<void> VideoNotifyPrefs::setKind(std::string kind, bool on) {
  Task<void> patch = _patch({{"interactions_" + kind, on}}, [this, kind, on] {
    std::set<std::string> next = badgeKinds;
    next.erase(kind);
    if (on) next.insert(kind);
    badgeKinds = std::move(next);
  });
  co_await patch;
}

}  // namespace video
