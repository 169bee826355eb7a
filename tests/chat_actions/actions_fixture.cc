/*
 * Builds the state a message-action test runs in and takes it down again. The constructor points
 * the process-wide hooks at the fixture's own objects. Tests then put chats and messages on the
 * fake server, start the store, and get actions bound to the scripted screen and dialogs. The
 * store is a shared instance that outlives the fixture, so the destructor has to stop it.
 */
#include "actions_fixture.h"

#include "app/session.h"
#include "runtime/channel.h"
#include "shared/kit/kv_style.h"
#include "shared/client/api_config.h"
#include "support/main_loop.h"
#include "support/url_recorder.h"

namespace actions_test {

// The web origin is fixed before anything reads it, for every test of the program.
[[maybe_unused]] static const bool webOriginSet = api_config::setWebOriginForTests(kWeb);

ActionsTest::ActionsTest() {
  kv_style::installTheme();
  channel::setMessenger(&plugins);
  url_recorder::install(plugins, opened);
  session::setRootApi(&api);  // the video page a link opens reads the run's client
}

ActionsTest::~ActionsTest() {
  window.host.clearSnackbars();
  while (window.host.closeTop()) {
  }
  // The store stops and pending work settles while the messenger and root API are still set;
  // clearing them first would leave that work without them.
  store.stop();
  settle(20);
  channel::setMessenger(nullptr);
  session::setRootApi(nullptr);
}

void ActionsTest::startChat() {
  run(store.start(api));
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(until([&] { return store.loaded; })) << "chat did not load";
  settle();
}

bool ActionsTest::until(const std::function<bool()>& done, int ms) {
  return test_loop::runUntil(done, std::chrono::milliseconds(ms));
}

void ActionsTest::settle(int ms) { test_loop::settle(std::chrono::milliseconds(ms)); }

int64_t ActionsTest::newChat(const std::string& type, const std::string& title, std::vector<int64_t> others,
                             const std::string& myRole) {
  others.insert(others.begin(), me.id);
  const int64_t id = area_chat::createChat(fp, type, title, others);
  server().chats[id].members[me.id] = myRole;
  return id;
}

fake::User ActionsTest::otherUser(const std::string& name) { return fp.signedInUser(name).first; }

json ActionsTest::post(int64_t chatId, int64_t sender, json fields) {
  return area_chat::postMessage(fp, chatId, sender, std::move(fields), false);
}

std::shared_ptr<chat::MessageActions> ActionsTest::actionsOn(int64_t chatId) {
  screen.chatId = chatId;
  return chat::MessageActions::create(screen, dialogs);
}

chat::MessagePtr ActionsTest::message(int64_t chatId, int64_t seq) {
  // Loads on each call, so a later call can return a newer copy with, say, changed reactions.
  if (!store.chat(chatId)) run(store.ensureChat(chatId));
  run(store.loadLatest(chatId));
  for (const auto& m : store.timeline(chatId).items)
    if (m->seq == seq) return m;
  ADD_FAILURE() << "no message " << seq << " in chat " << chatId;
  return nullptr;
}

}  // namespace actions_test
