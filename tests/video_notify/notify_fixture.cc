/*
 * Gives each inbox test fresh run-wide state and a fake inbox to fill. The constructor makes api
 * the root client, stops the watcher and resets the preferences; the destructor repeats the
 * resets, then drops the chat client and the root pointer, since those singletons outlive the
 * fixture. Tests normally add notices first, open the page, and then count the requests the fake
 * recorded.
 */
#include "notify_fixture.h"

NotifyTest::NotifyTest() {
  session::setRootApi(&api);
  notifications_page::stopVideoNotifyWatcher();
  prefs()._resetForTest();
}

NotifyTest::~NotifyTest() {
  notifications_page::stopVideoNotifyWatcher();
  prefs()._resetForTest();
  store().api.reset();
  session::setRootApi(nullptr);
}

nlohmann::json NotifyTest::notice(const std::string& kind, int minutesAgo, bool read, nlohmann::json extra) {
  nlohmann::json n = {{"id", fp.nextId()}, {"kind", kind}, {"read", read}, {"created_at", fake::stamp(-minutesAgo)},
                      {"actor", {{"id", 7}, {"name", "阿杰"}}}};
  // The default extra is null, and update() throws on anything but an object. The merge is
  // shallow: a nested object such as actor is replaced, not combined.
  if (extra.is_object()) n.update(extra);
  auto& list = server().notices[me.id][kind];
  // Newest first, as the server keeps them.
  auto at = std::find_if(list.begin(), list.end(), [&](const nlohmann::json& o) { return o["created_at"] < n["created_at"]; });
  // Goes in before the first strictly older notice, so one with an equal stamp lands after those
  // already there.
  list.insert(at, n);
  return n;
}

size_t NotifyTest::asked(const std::string& method, const std::string& path, const std::string& query) const {
  size_t n = 0;
  // An empty query means any query; otherwise the raw query string has to match exactly.
  for (const auto& r : fp.requestsTo(method, path))
    if (query.empty() || r.rawQuery == query) ++n;
  return n;
}

void NotifyTest::chatSession(bool on) {
  // The client is tied to run_, a member that is destroyed only after the destructor's body has
  // dropped the store's reference.
  if (on) store().api = std::make_shared<chat::ChatApi>(api.within(run_));
  else store().api.reset();
}
