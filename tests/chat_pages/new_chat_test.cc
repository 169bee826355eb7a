// New group or channel: refusals of blank titles, the creation body with "about" always,
// the photo uploaded and patched on only after the chat exists, the skipped members told
// while the chat still opens, and a failed photo patch that neither leaves the page open
// nor lets a second press make a second chat; the creator's own rights come with the chat.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>

#include "app/chat/conversation/conversation_page.h"
#include "app/chat/pages/people/new_chat_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_text_area.h"
#include "support/temp_dir.h"

namespace chat_test {
namespace {

TEST(NewChatWording, ByType) {
  const new_chat_page::Wording group = new_chat_page::wordingOf("group", 0), channel = new_chat_page::wordingOf("channel", 3);
  EXPECT_EQ(group.title, "新建群组");
  EXPECT_EQ(group.nameLabel, "群名称");
  EXPECT_EQ(group.note, "已选 0 位成员。群最多 20 万人;建好之后可以生成邀请链接。");
  EXPECT_EQ(channel.title, "新建频道");
  EXPECT_EQ(channel.nameLabel, "频道名称");
  EXPECT_EQ(channel.refusal, "给频道起个名字");
  EXPECT_EQ(new_chat_page::skippedNotice(0), std::nullopt);
  EXPECT_EQ(new_chat_page::skippedNotice(2), std::optional<std::string>("有 2 人设置了不让直接拉进群,在群资料里把邀请链接发给他们"));
}

class NewChatTest : public UserPagesTest {
 protected:
  NewChatTest() { startChat(); }
  new_chat_page::NewChatPage* open(const std::string& type, std::vector<int64_t> members) {
    auto* p = Gtk::make_managed<new_chat_page::NewChatPage>(page.ctx, type, std::move(members));
    detach(window.nav.push(p));
    window.nav.finishTransition();
    return p;
  }
  // The chats the server made with this title.
  size_t made(const std::string& title) {
    size_t n = 0;
    for (const auto& [id, c] : server().chats) n += c.title == title ? 1 : 0;
    return n;
  }
  int64_t madeId(const std::string& title) {
    for (const auto& [id, c] : server().chats)
      if (c.title == title) return id;
    return 0;
  }
  // The conversation screen on top, opened on the chat.
  bool opened(int64_t chatId) {
    return until([&] {
      window.nav.finishTransition();
      return dynamic_cast<chat::ChatPage*>(window.nav.currentPage()) != nullptr && store.openChatId == chatId;
    });
  }
};

TEST_F(NewChatTest, BlankTitlesAreRefusedWithoutARequest) {
  for (const std::string type : {"group", "channel"}) {
    auto* p = open(type, {});
    for (const std::string title : {"", "   "}) {
      EXPECT_TRUE(retype(&p->titleField(), title));
      ASSERT_TRUE(press("kv-new-chat-create"));
      EXPECT_EQ(window.host.currentSnackbarText().value_or(""), type == "channel" ? "给频道起个名字" : "给群起个名字");
    }
    window.nav.pop();
    window.nav.finishTransition();
  }
  EXPECT_EQ(count("POST", "/chat/v1/chats"), 0u);
}

TEST_F(NewChatTest, CreatesWithAboutAlwaysThenOpensTheChatAndTellsTheSkipped) {
  const fake::User a = otherUser("阿强"), b = otherUser("阿珍");
  server().users[a.id].refusesDirectAdd = true;
  server().users[b.id].refusesDirectAdd = true;
  auto* p = open("group", {a.id, b.id});
  EXPECT_TRUE(shows("已选 2 位成员。群最多 20 万人;建好之后可以生成邀请链接。"));
  screenshot("chat_new_group");
  EXPECT_TRUE(retype(&p->titleField(), "  饭搭子 "));
  ASSERT_TRUE(press("kv-new-chat-create"));
  const int64_t id = [&] {
    EXPECT_TRUE(until([&] { return made("饭搭子") == 1; }));
    return madeId("饭搭子");
  }();
  EXPECT_EQ(fp.requestsTo("POST", "/chat/v1/chats").back().jsonBody(),
            (json{{"type", "group"}, {"title", "饭搭子"}, {"about", ""}, {"member_ids", {a.id, b.id}}}));
  // Every member refused: the chat is still made and opened, and the snackbar counts them.
  ASSERT_TRUE(opened(id));
  ASSERT_TRUE(store.chat(id) != nullptr);
  // The creator owns the chat and may write in it.
  EXPECT_EQ(store.chat(id)->my.role, std::optional<std::string>("owner"));
  EXPECT_TRUE(store.chat(id)->can("send_messages"));
  EXPECT_TRUE(store.chat(id)->can("is_admin"));
  EXPECT_FALSE(shows("你在这个群被禁言了"));
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "有 2 人设置了不让直接拉进群,在群资料里把邀请链接发给他们");
  EXPECT_EQ(count("PATCH", "/chat/v1/chats/" + std::to_string(id)), 0u);  // no photo, no patch
  window.nav.pop();
  window.nav.finishTransition();
  EXPECT_EQ(dynamic_cast<new_chat_page::NewChatPage*>(window.nav.currentPage()), nullptr);  // the page went
}

// A picture picked: uploaded while busy, then patched on after the creation, never before.
TEST_F(NewChatTest, PhotoUploadsWhileBusyAndIsPatchedOnAfterCreation) {
  TempDir dir;
  const std::string path = dir.file("cover.png");
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(pix, 0x3366ccff);
  ASSERT_TRUE(gdk_pixbuf_save(pix, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pix);

  auto* p = open("channel", {});
  Task<void> uploading = p->state().uploadPhoto(path);
  EXPECT_TRUE(p->state().busy);
  run(std::move(uploading));
  EXPECT_FALSE(p->state().busy);
  const std::string photo = p->state().photo;
  ASSERT_FALSE(photo.empty());
  EXPECT_EQ(count("POST", "/media/v1/upload"), 1u);
  EXPECT_TRUE(retype(&p->titleField(), "每日菜谱"));
  EXPECT_TRUE(retype(&p->aboutField(), " 一天一道菜 "));
  ASSERT_TRUE(press("kv-new-chat-create"));
  ASSERT_TRUE(until([&] { return made("每日菜谱") == 1; }));
  const int64_t id = madeId("每日菜谱");
  ASSERT_TRUE(opened(id));
  const std::string chatPath = "/chat/v1/chats/" + std::to_string(id);
  size_t createdAt = 0, patchedAt = 0;
  for (size_t i = 0; i < fp.requests().size(); ++i) {
    const fake::RecordedRequest& r = fp.requests()[i];
    if (r.method == "POST" && r.path == "/chat/v1/chats") createdAt = i + 1;
    if (r.method == "PATCH" && r.path == chatPath) patchedAt = i + 1;
  }
  EXPECT_GT(patchedAt, createdAt);
  EXPECT_EQ(fp.requestsTo("POST", "/chat/v1/chats").back().jsonBody()["about"], "一天一道菜");
  EXPECT_EQ(fp.requestsTo("PATCH", chatPath).back().jsonBody(), (json{{"photo", photo}}));
  EXPECT_EQ(store.chat(id)->photo, server().chats[id].photo);
  // A channel's creator posts in it.
  EXPECT_TRUE(store.chat(id)->can("send_messages"));
  EXPECT_EQ(store.chat(id)->my.role, std::optional<std::string>("owner"));
}

// A created chat that comes back without the caller's own state is read again, so the
// creator's rights are the server's, not none.
TEST_F(NewChatTest, AReplyWithoutTheCreatorsRightsIsReadAgain) {
  fp.rewrite("POST", "/chat/v1/chats", [](const fake::Request&, fake::Reply& r) {
    json j = json::parse(r.body);
    j["my"] = json::object();
    j["perms"] = {{"in_chat", true}};
    r.body = j.dump();
  });
  auto* p = open("group", {});
  EXPECT_TRUE(retype(&p->titleField(), "读书会"));
  ASSERT_TRUE(press("kv-new-chat-create"));
  ASSERT_TRUE(until([&] { return made("读书会") == 1; }));
  const int64_t id = madeId("读书会");
  ASSERT_TRUE(opened(id));
  // Held when the conversation opens, not only after some later refresh.
  ASSERT_TRUE(store.chat(id) != nullptr);
  EXPECT_TRUE(store.chat(id)->can("send_messages"));
  EXPECT_EQ(store.chat(id)->my.role, std::optional<std::string>("owner"));
  EXPECT_GE(count("GET", "/chat/v1/chats/" + std::to_string(id)), 1u);
}

// Once the server made the chat a failed photo patch is told, and the chat is kept,
// opened and never made twice.
TEST_F(NewChatTest, FailedPhotoPatchStillOpensTheOneChat) {
  const fake::User shy = otherUser("阿珍");
  server().users[shy.id].refusesDirectAdd = true;
  auto* p = open("group", {shy.id});
  p->state().photo = "/media/v1/files/1";
  area_chat::failNextPhotoPatch(fp);
  // The creation answers late: the button is looked at while it runs.
  fp.fault("POST", "/chat/v1/chats", fake::Fault::lateHead(std::chrono::milliseconds(1000)).times(1));
  EXPECT_TRUE(retype(&p->titleField(), "周末爬山"));
  ASSERT_TRUE(press("kv-new-chat-create"));
  ASSERT_NE(one("kv-new-chat-create"), nullptr);
  EXPECT_FALSE(pointer::whyNot(*one("kv-new-chat-create")).empty()) << "a second press while the first runs finds it off";
  ASSERT_TRUE(until([&] { return made("周末爬山") == 1; }));
  const int64_t id = madeId("周末爬山");
  ASSERT_TRUE(opened(id));
  ASSERT_TRUE(store.chat(id) != nullptr);
  // The failed photo is told and so are the people not added.
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "头像没保存上;有 1 人设置了不让直接拉进群,在群资料里把邀请链接发给他们");
  settle();
  EXPECT_EQ(made("周末爬山"), 1u);
  EXPECT_EQ(count("POST", "/chat/v1/chats"), 1u);
}

}  // namespace
}  // namespace chat_test
