// Signed in against the fake with the run's root client and a chat session's client, the
// inbox's run-wide parts reset, and helpers to add notices and read what was asked.
#pragma once

#include <gtest/gtest.h>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/session.h"
#include "shared/service/notify_prefs.h"
#include "shared/service/notify_watch.h"
#include "area_chat_extras.h"
#include "runtime/cancel_scope.h"
#include "runtime/prefs.h"
#include "support/signed_in.h"

class NotifyTest : public SignedInTest {
 protected:
  NotifyTest();
  ~NotifyTest() override;
  area_chat_extras::Model& server() { return fp.model<area_chat_extras::Model>(); }
  // A notice of the signed-in user, `minutesAgo` old (not pushed to any socket).
  nlohmann::json notice(const std::string& kind, int minutesAgo, bool read = false, nlohmann::json extra = {});
  size_t asked(const std::string& method, const std::string& path, const std::string& query = "") const;
  void chatSession(bool on);
  video::VideoNotifyPrefs& prefs() { return video::VideoNotifyPrefs::instance(); }
  chat::ChatStore& store() { return chat::ChatStore::instance(); }
  CancelScope run_;  // the chat session's run
};
