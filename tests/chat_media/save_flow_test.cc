// Opening and saving a chat file from a page: the address asked for now, the progress
// snackbar on the page's overlay, the saved-media list, and protected chats.
#include <gtkmm.h>
#include <kvembed/channel.h>

#include "app/chat/downloads.h"
#include "app/chat/ui/media_save.h"
#include "app/chat/ui/media_save_io.h"
#include "chat_fixture.h"
#include "runtime/channel.h"
#include "runtime/temp_folder.h"
#include "runtime/url_launcher.h"
#include "shared/service/evidence_photo.h"
#include "support/page_context.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// The constructor body runs after the members below exist, so tmp.path() and plugins are ready
// when the temp folder and the messenger are set, and both are in place before startChat(). The
// destructor body runs before those members go, so the global messenger pointer is cleared while
// plugins still lives. Launches and dialogs land in vectors that the tests count.
class SaveFlowTest : public ChatTest {
 protected:
  SaveFlowTest() {
    temp_folder::setRootForTests(tmp.path());
    plugins.setMethodHandler(url_launcher::kChannel, [this](const std::string&, const json& a, kvembed::MethodResult r) {
      launched.push_back(a.value("url", ""));
      // launchWorks is read when the call comes in, so a test can turn it off after the fixture is
      // built.
      if (launchWorks) r.success(true);
      else r.error("launch_failed", "no application");
    });
    plugins.setMethodHandler(evidence_photo::kFileSelectorChannel,
                             [this](const std::string&, const json& a, kvembed::MethodResult r) {
                               dialogs.push_back(a);
                               // Null is the answer of a cancelled dialog: these tests count the
                               // offers, not the saved copies.
                               r.success(nullptr);
                             });
    channel::setMessenger(&plugins);
    startChat();
  }
  ~SaveFlowTest() override {
    channel::setMessenger(nullptr);
    temp_folder::setRootForTests("");
  }
  // The size matches the bytes and the address has no query yet, so opening the file first takes a
  // POST to the sign endpoint.
  chat::MediaInfo seeded(int64_t id, std::string bytes, const std::string& name) {
    server().files[id] = {.bytes = bytes, .contentType = "application/pdf"};
    return chat::MediaInfo{.id = id, .kind = "file", .size = static_cast<int64_t>(bytes.size()), .name = name,
                           .url = "/media/v1/media/" + std::to_string(id) + "/file"};
  }
  std::optional<std::string> snackText() { return window.host.currentSnackbarText(); }

  TempDir tmp;
  kvembed::Messenger plugins;
  bool launchWorks = true;
  std::vector<std::string> launched;
  std::vector<json> dialogs;
  test_window::Window window{600, 500};
  test_pages::Context page{api, window};
  LifeToken life;
};

TEST_F(SaveFlowTest, TwoOpensShareOneDownloadWithOneProgressSnackbarAndRecordTwice) {
  const int64_t chatId = newChat("group", "资料群");
  run(store.refreshChat(chatId));
  ASSERT_EQ(media_save::metaOf(chatId).chatTitle, "资料群");
  const auto m = seeded(701, std::string(96 * 1024, 'p'), "手册.pdf");
  // 96 KiB in pieces of 4096 bytes makes 24 pieces, about 240 ms at 10 ms each, which leaves time
  // to see a percentage on the snackbar.
  fp.fault("GET", "/media/v1/media/701/file", fake::Fault::trickle(4096, 10ms));
  int recorded = 0;
  sigc::connection sub = chat::Downloads::instance().changed.connect([&] { ++recorded; });
  Task<void> first = media_save::openChatFile(page, life.guard(), m, media_save::metaOf(chatId));
  Task<void> second = media_save::openChatFile(page, life.guard(), m, media_save::metaOf(chatId));
  ASSERT_TRUE(until([&] { return snackText().value_or("").starts_with("正在下载 "); }))
      << snackText().value_or("(none)");
  const std::string seen = *snackText();
  EXPECT_NE(seen, "正在下载 100%");
  ASSERT_TRUE(until([&] { return first.done() && second.done(); }, 10s));
  EXPECT_EQ(fp.requestsTo("GET", "/media/v1/media/701/file").size(), 1u);
  EXPECT_EQ(window.host.queuedSnackbars(), 0u) << "one progress snackbar, closed at the end";
  EXPECT_FALSE(snackText());
  // The download is shared but the launch is not: two opens give two launches.
  EXPECT_EQ(launched.size(), 2u);
  EXPECT_EQ(recorded, 2) << "each open records its download";
  auto items = chat::Downloads::instance().items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].mediaId, 701);
  EXPECT_EQ(items[0].chatTitle, "资料群");
  EXPECT_EQ(items[0].path, media_save_io::folderOf(701) + "/手册.pdf");
  // Two records of media 701 still leave one entry, so recording the same media again adds no
  // duplicate.
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.mediaId == 701; }), 1);
  sub.disconnect();
}

TEST_F(SaveFlowTest, NoAddressOrAClosedPageEndsEarly) {
  server().unsignable = {702};
  run(media_save::saveChatMedia(page, life.guard(), seeded(702, "x", "a.pdf"), {}));
  EXPECT_EQ(snackText(), "没拿到文件地址,检查一下网络再试");
  EXPECT_TRUE(fp.requestsTo("GET", "/media/v1/media/702/file").empty());

  // The page goes while the address is asked for: nothing is downloaded.
  auto closing = std::make_unique<LifeToken>();
  Task<void> open = media_save::openChatFile(page, closing->guard(), seeded(703, "y", "b.pdf"), {});
  // Dropping the token ends the page's life after the open was started and before the task is run
  // to its end.
  closing.reset();
  run(std::move(open));
  // One request is for 702 above, which got no address, and one is for 703.
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/sign").size(), 2u) << "the address was asked for";
  EXPECT_TRUE(fp.requestsTo("GET", "/media/v1/media/703/file").empty());
  EXPECT_TRUE(launched.empty());
}

TEST_F(SaveFlowTest, AProtectedChatNeverOffersTheSaveDialog) {
  const int64_t secret = newChat("group", "内部群");
  server().chats[secret].settings = {{"protected", true}};
  run(store.refreshChat(secret));
  ASSERT_FALSE(media_save::savingAllowed(secret));
  const int64_t plain = newChat("group", "普通群");
  // The server has this chat, but no refreshChat() has brought it into the store.
  EXPECT_FALSE(media_save::savingAllowed(plain)) << "not held: not known, not allowed";
  // A working launcher would make the dialog needless in both kinds of chat. With the launch
  // failing, the protected setting decides whether the dialog comes up.
  launchWorks = false;
  run(media_save::openChatFile(page, life.guard(), seeded(704, "%PDF", "c.pdf"), media_save::metaOf(secret)));
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_TRUE(dialogs.empty());
  // It follows the progress snackbar once that one has slid away.
  EXPECT_TRUE(advanceUntil([&] { return snackText() == std::optional<std::string>(media_save_io::kNoAppProtected); }, 3s))
      << "it says why nothing opened: " << snackText().value_or("(none)");
  // The file still came down and is in the list.
  EXPECT_EQ(chat::Downloads::instance().items().at(0).mediaId, 704);

  // Chats the store does not hold are asked for before the dialog is offered.
  const int64_t unheld = newChat("group", "没拿过的群");
  server().chats[unheld].settings = {{"protected", true}};
  const std::pair<int64_t, size_t> cases[] = {{unheld, 0u}, {plain, 1u}};
  int64_t id = 705;
  for (const auto& [chatId, offered] : cases) {
    dialogs.clear();
    // launchWorks is still false, so a chat that turns out to be unprotected reaches the dialog.
    // The ids 705 and 706 differ, so the rounds do not share a finished file.
    run(media_save::openChatFile(page, life.guard(), seeded(id++, "%PDF", "d.pdf"), {.chatId = chatId, .chatTitle = ""}));
    EXPECT_EQ(dialogs.size(), offered) << chatId;
  }
}

}  // namespace
}  // namespace chat_test
