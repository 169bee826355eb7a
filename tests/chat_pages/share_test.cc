// Files and text other programs share: the attachments made of the paths (decoded
// pictures, pictures by name, large files by path only), and sending to the picked chats
// through the outbox, with the refusals before it (signed out, chat not running, empty).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>

#include "app/profile/share_receiver.h"
#include "profile_fixture.h"
#include "support/temp_dir.h"

namespace chat_test {
namespace {

// Checks how shared paths become attachments and how a share travels through sign-in, the chat
// picker and the outbox to the fake server. Small helpers write the input files into a temporary
// directory. The fixture answers sign-in and the picker from its own fields, and wraps the file
// queueing so that the order of chats is recorded while the real queueing still runs. Tests set
// those fields before each share, then read the return value, the snackbar and the messages on the
// server.
std::string png(const TempDir& dir, const std::string& name, int w, int h) {
  const std::string path = dir.file(name);
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pix, 0xcc6633ff);
  gdk_pixbuf_save(pix, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pix);
  return path;
}

// A nonzero `size` stretches the file after the bytes are written, which gives a 30 MB video
// without building 30 MB in memory. Zero leaves the length as written.
std::string fileOf(const TempDir& dir, const std::string& name, const std::string& bytes, uintmax_t size = 0) {
  const std::string path = dir.file(name);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // resize below or a reader opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
  if (size > 0) std::filesystem::resize_file(path, size);
  return path;
}

TEST(ShareAttachments, PhotosByPictureOrNameOthersAsFiles) {
  TempDir dir;
  const int64_t big = 30 * 1024 * 1024;
  const std::string pic = png(dir, "cat", 40, 30);  // a picture without a picture's name
  const std::string heic = fileOf(dir, "IMG_0001.HEIC", "not decodable");
  const std::string video = fileOf(dir, "trip.mp4", "x", big);
  const std::string doc = fileOf(dir, "menu.pdf", "%PDF-1.4");
  const std::vector<chat::LocalAttachment> got = share_receiver::_attachmentsFrom({pic, heic, video, doc});
  ASSERT_EQ(got.size(), 4u);
  // One row for each way of deciding: "cat" is a photo because it decodes, which also gives its 40
  // by 30 size; the HEIC fails to decode and is a photo by its name, so its size stays 0 by 0; the
  // other two are plain files.
  const struct Case {
    std::string name, kind;
    int64_t size, width, height;
    bool bytes;
  } cases[] = {
      {"cat", "photo", static_cast<int64_t>(std::filesystem::file_size(pic)), 40, 30, true},
      {"IMG_0001.HEIC", "photo", 13, 0, 0, true},
      {"trip.mp4", "file", big, 0, 0, false},
      {"menu.pdf", "file", 8, 0, 0, false},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    const Case& c = cases[i];
    const chat::LocalAttachment& a = got[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    // Photos carry their bytes, while files are left on disk and known by path, so a large video
    // is not read into memory here.
    EXPECT_EQ(a.bytes.has_value(), c.bytes);
    EXPECT_EQ(a.durationMs, 0);
    EXPECT_TRUE(a.waveform.empty());
  }
  // The name is the last segment, split at either slash.
  EXPECT_EQ(share_receiver::_attachmentsFrom({dir.path() + "\\odd\\name.png"}).front().name, "name.png");
}

class ShareTest : public UserPagesTest {
 protected:
  // Chat is not started here, because one test needs to share while it is not running.
  ShareTest() {
    page.dest.account.ensureSignedIn = [this](const PageContext&) -> Task<bool> {
      ++signIns;
      co_return signInAnswer;
    };
    // The queueing order, recorded on the way to the outbox.
    auto files = page.dest.chat.queueFiles;
    // Calls the copy taken just before this assignment. Calling the member itself would reach this
    // wrapper again and never end.
    page.dest.chat.queueFiles = [this, files](const PageContext& c, int64_t chatId, std::vector<chat::LocalAttachment> f,
                                              std::string caption) {
      queued.push_back(chatId);
      return files(c, chatId, std::move(f), std::move(caption));
    };
    page.dest.chatAdmin.pickForwardTargets = [this](const PageContext&, std::string title) -> Task<std::optional<std::vector<int64_t>>> {
      pickTitles.push_back(title);
      co_return picked;
    };
  }
  // Runs the share to its end and returns the number of chats it went to, 0 when it was stopped on
  // the way.
  int sent(IncomingShare share) { return run(share_receiver::sendIncomingShare(page.ctx, std::move(share))); }
  std::vector<json> messagesIn(int64_t chatId) {
    std::vector<json> out;
    for (const auto& [seq, m] : server().chats[chatId].messages) out.push_back(m);
    return out;
  }
  int signIns = 0;
  bool signInAnswer = true;
  std::vector<std::string> pickTitles;
  std::vector<int64_t> queued;
  // Empty by default, which stands for a picker closed without a choice.
  std::optional<std::vector<int64_t>> picked;
  TempDir dir;
};

// Walks through the gates in order: an empty share ends before sign-in is asked, a refused sign-in
// ends without a message, and chat that is not running is reported before the picker opens. Only
// the last call gets as far as the picker.
TEST_F(ShareTest, NothingSentWhenEmptySignedOutOrChatNotRunning) {
  EXPECT_EQ(sent({"  ", {}}), 0);  // an empty share asks nothing
  EXPECT_EQ(signIns, 0);
  signInAnswer = false;
  EXPECT_EQ(sent({"你好", {}}), 0);
  EXPECT_EQ(signIns, 1);
  EXPECT_FALSE(window.host.currentSnackbarText().has_value());
  signInAnswer = true;
  EXPECT_EQ(sent({"你好", {}}), 0);  // chat not started
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "消息模块还没准备好,稍后再试");
  EXPECT_TRUE(pickTitles.empty());
  startChat();
  EXPECT_EQ(sent({"你好", {}}), 0);  // no chat picked
  EXPECT_EQ(pickTitles, std::vector<std::string>{"分享到"});
}

TEST_F(ShareTest, TextToOneChatAndAPictureToThreeInOrder) {
  const int64_t a = newChat("group", "读书会"), b = newChat("group", "跑步团"), c = newChat("group", "饭搭子");
  startChat();
  picked = std::vector<int64_t>{b};
  EXPECT_EQ(sent({"  今晚七点见 ", {}}), 1);
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "已分享");
  ASSERT_TRUE(until([&] { return messagesIn(b).size() == 1; }));
  EXPECT_EQ(messagesIn(b)[0]["kind"], "text");
  EXPECT_EQ(messagesIn(b)[0]["text"], "今晚七点见");

  // Removes "已分享" so that the wait below can only be met by the message for the second share.
  window.host.clearSnackbars();
  // Picked in a different order from the one the chats were created in, so a list sorted by id or
  // age would not pass.
  picked = std::vector<int64_t>{c, a, b};
  EXPECT_EQ(sent({"", {png(dir, "dish.png", 64, 48)}}), 3);
  // Holds only the picture's three chats: the text sent earlier did not go through queueFiles.
  EXPECT_EQ(queued, (std::vector<int64_t>{c, a, b}));
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "已分享到 3 个会话"; }));
  // Chat b already had the text, so the picture makes two there and one in each of the others.
  ASSERT_TRUE(until([&] { return messagesIn(a).size() == 1 && messagesIn(b).size() == 2 && messagesIn(c).size() == 1; }));
  for (int64_t id : {a, c}) EXPECT_EQ(messagesIn(id).back()["media"][0]["kind"], "photo");
}

}  // namespace
}  // namespace chat_test
