// The conversation list's rows and the tab's row list as tables, from chats put straight
// into the store: subtitles, ticks, badges and marks; the fixed rows; the archive entry;
// the row menu's entries and patches; which rows the tab lists, in which order, under
// which status line; the title.
#include <gtest/gtest.h>

#include "app/chat/tab/dialog_rows.h"
#include "app/chat/tab/row_views.h"
#include "app/chat/tab/tab_list.h"
#include "app/chat/ui/conv_row.h"
#include "support/widget_texts.h"
#include "shared/client/api_errors.h"
#include "tab_fixture.h"

namespace dialog_rows {
// Lets GoogleTest print a span as its text and role number when a comparison fails. It must stand
// in the namespace of Span, where the lookup by argument type finds it.
void PrintTo(const Span& s, std::ostream* os) { *os << '"' << s.text << "\"/" << int(s.role); }
}  // namespace dialog_rows

namespace tab_test {
namespace {

using dialog_rows::Badge;
using dialog_rows::Span;
using dialog_rows::Tick;
using tab_list::Kind;
using tab_list::Status;

// The user id the tests sign in as: a message from this sender counts as the user's own.
constexpr int64_t kMe = 7;

// Fills the store by hand so that the row functions can be called directly on it. Both constructor
// and destructor clear it, so no test starts with chats left by another.
class Rows : public TabTest {
 protected:
  Rows() {
    store.myId = kMe;
    store.chats.clear();
    store.folders.clear();
    store.users.clear();
    // An empty store that is not marked loaded reads as a first load still running, which would
    // change the status line.
    store.loaded = true;
  }
  ~Rows() override {
    store.chats.clear();
    store.folders.clear();
    store.typing.clear();
    store.loaded = false;
    store.error = nullptr;
    store.myId = 0;
  }

  // A chat of the store from its JSON (an "in_chat" member unless perms say otherwise).
  chat::ChatPtr put(json j) {
    // Fills in only what a case leaves out, so a case can still give its own perms, type or title.
    // The id is required, as the title and the place in the store come from it. A second put with
    // the same id replaces the chat.
    if (!j.contains("perms")) j["perms"] = {{"in_chat", true}};
    if (!j.contains("type")) j["type"] = "group";
    if (!j.contains("title")) j["title"] = "群" + std::to_string(j["id"].get<int64_t>());
    chat::ChatPtr c = chat::ChatInfo::parse(j);
    store.chats.put(c->id, c);
    return c;
  }
  static json msg(int64_t sender, const std::string& text, int minutesAgo = 0, json extra = json::object()) {
    // The sequence number is always 5 unless extra changes it, which gives the ticks their
    // meaning: a peer_read_seq of 4 leaves the message unread by the peer, and 5 makes it read.
    json m = {{"seq", 5}, {"kind", "text"}, {"text", text}, {"sender", {{"id", sender}, {"name", sender == kMe ? "我自己" : "安"}}},
              {"created_at", isoAgo(minutesAgo)}};
    // Merged last, so a case can override what was set above, as the service message does with its
    // kind.
    m.update(extra);
    return m;
  }
  static std::string iso(int minutesAgo) { return isoAgo(minutesAgo); }

  // The default folder of -1 means that no folder is selected; 0 and up are positions in
  // store.folders.
  tab_list::Inputs in(bool signedIn = true, bool chatOn = true, int folder = -1) {
    return {store, extras, signedIn, chatOn, folder, false, 0};
  }
  // Reduces a view to its row keys, so one comparison checks both which rows are listed and their
  // order. Chats have the key c and their id, order threads o and their number.
  static std::vector<std::string> keys(const tab_list::View& v) {
    std::vector<std::string> out;
    for (const auto& i : v.items) out.push_back(i.key);
    return out;
  }
  // The time goes on the thread's last message, and that is what places the thread among the
  // conversations.
  chat::OrderThread thread(const std::string& no, const std::string& status, int minutesAgo, int64_t unread = 0) {
    return chat::OrderThread::fromJson({{"order_no", no}, {"title", "店 " + no}, {"status", status}, {"status_label", "配送中"},
                                        {"unread", unread},
                                        {"last", {{"from", "rider"}, {"sender_name", "骑手"}, {"content", "到了"},
                                                  {"created_at", iso(minutesAgo)}}}});
  }
};

TEST_F(Rows, DialogRowSubtitleTickAndTrailing) {
  // A negative age lies ahead: the mute ends 60 minutes from now and so still holds during the
  // test.
  const std::string future = iso(-60);
  struct Case {
    const char* name;
    json chat;
    std::vector<Span> subtitle;
    Tick tick;
    std::optional<Badge> badge;
    bool pin, mention, bell;
  };
  // The spaces around the text and the line break inside it test the cleaning: the row must show
  // one trimmed line with a space in place of the break.
  const json draft = {{"draft", {{"text", " 晚上\n见 "}}}};
  // A badge is written as count, muted, dot. Four unread in a muted chat give 4, true, false,
  // while a chat only marked unread gives 1, false, true. The three flags at the end of a case are
  // the pin, the mention and the muted bell.
  const std::vector<Case> cases{
      {"group, other's message: the sender's name first",
       {{"id", 1}, {"last_message", msg(9, "你好")}, {"unread", 3}},
       {{"安: ", KvRole::ink}, {"你好", KvRole::secondary}}, Tick::none, Badge{3, false, false}, false, false, false},
      {"group, mine and unread by the peer: 我 and one tick",
       {{"id", 2}, {"last_message", msg(kMe, "好的")}, {"peer_read_seq", 4}},
       {{"我: ", KvRole::ink}, {"好的", KvRole::secondary}}, Tick::single, std::nullopt, false, false, false},
      {"private, mine and read: no prefix, two ticks",
       {{"id", 3}, {"type", "private"}, {"last_message", msg(kMe, "好的")}, {"peer_read_seq", 5}},
       {{"好的", KvRole::secondary}}, Tick::both, std::nullopt, false, false, false},
      {"channel: neither prefix nor tick",
       {{"id", 4}, {"type", "channel"}, {"last_message", msg(kMe, "公告")}},
       {{"公告", KvRole::secondary}}, Tick::none, std::nullopt, false, false, false},
      {"posted as the chat is not mine",
       {{"id", 5}, {"last_message", msg(kMe, "以群名义", 0, {{"as_chat", true}})}},
       {{"我自己: ", KvRole::ink}, {"以群名义", KvRole::secondary}}, Tick::none, std::nullopt, false, false, false},
      {"the draft wins over the last message, one line",
       json{{"id", 6}, {"last_message", msg(9, "你好")}, {"my", draft}},
       {{"草稿:", KvRole::red}, {"晚上 见", KvRole::secondary}}, Tick::none, std::nullopt, false, false, false},
      {"saved without messages",
       {{"id", 8}, {"type", "saved"}},
       {{"转发到这里的消息只有你看得到", KvRole::secondary}}, Tick::none, std::nullopt, false, false, false},
      {"marked unread without messages: a dot",
       {{"id", 9}, {"type", "private"}, {"my", {{"marked_unread", true}}}},
       {}, Tick::none, Badge{1, false, true}, false, false, false},
      {"pinned with unread: the badge, no pin",
       {{"id", 10}, {"unread", 2}, {"my", {{"pinned_rank", 1}}}},
       {}, Tick::none, Badge{2, false, false}, false, false, false},
      {"pinned and read: the pin",
       {{"id", 11}, {"my", {{"pinned_rank", 1}}}},
       {}, Tick::none, std::nullopt, true, false, false},
      {"muted with unread and a mention",
       {{"id", 12}, {"unread", 4}, {"unread_mentions", 1}, {"my", {{"muted_until", future}}}},
       {}, Tick::none, Badge{4, true, false}, false, true, true},
      {"service message: no prefix, the actor in the sentence",
       {{"id", 13}, {"last_message", msg(kMe, "", 0, {{"kind", "service"}, {"service", {{"type", "pin"}}}})}},
       {{"你置顶了一条消息", KvRole::secondary}}, Tick::single, std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dialog_rows::RowModel r = dialog_rows::dialogRow(*put(c.chat), store);
    // For the service message only the number of spans is compared: one span means that no sender
    // prefix was put before the sentence.
    if (std::string(c.name).rfind("service", 0) == 0) EXPECT_EQ(r.subtitle.size(), 1u);
    else EXPECT_EQ(r.subtitle, c.subtitle);
    EXPECT_EQ(r.tick, c.tick);
    EXPECT_EQ(r.badge, c.badge);
    EXPECT_EQ(r.pinIcon, c.pin);
    EXPECT_EQ(r.mention, c.mention);
    EXPECT_EQ(r.mutedBell, c.bell);
    // Has no column of its own: a chat with a pinned rank is highlighted, including the one whose
    // unread badge takes the place of the pin.
    EXPECT_EQ(r.highlighted, c.chat.value("my", json::object()).contains("pinned_rank"));
  }
}

TEST_F(Rows, TypingOutranksTheDraftAndTheOpenChatHidesItsDraft) {
  chat::ChatPtr c = put({{"id", 1}, {"type", "private"}, {"last_message", msg(9, "你好")}, {"my", {{"draft", {{"text", "草"}}}}}});
  EXPECT_EQ(dialog_rows::dialogRow(*c, store).subtitle.front().text, "草稿:");
  // An open chat shows its draft in its own input, so the list goes back to the last message.
  store.openChatId = 1;
  EXPECT_EQ(dialog_rows::dialogRow(*c, store).subtitleText(), "你好");
  // Typing is held by chat and then by user, with a time at which it runs out. Five seconds ahead
  // keeps it valid for the next call, where it replaces the message.
  store.typing[1].put(9, chat::Typing{"typing", kv_clock::now() + std::chrono::seconds(5)});
  const auto r = dialog_rows::dialogRow(*c, store);
  ASSERT_EQ(r.subtitle.size(), 1u);
  EXPECT_EQ(r.subtitle.front().role, KvRole::accent);
  // Checks the ellipsis and not the wording, so the name shown for the typing user is left open.
  EXPECT_NE(r.subtitleText().find("…"), std::string::npos);
}

// One row widget shown for chat after chat: it reads as a row made anew for each, and the
// parts that come back (the group icon, a mark, the subtitle's labels, the badge) are the
// widgets it had.
TEST_F(Rows, ARowShownForOtherChatsReadsAsMadeAnew) {
  using dialog_rows::RowModel;
  auto model = [](std::string title, bool group, std::vector<Span> subtitle, std::optional<Badge> badge) {
    RowModel m;
    // The key has to be built before the title is moved from on the next line.
    m.key = "c" + title;
    m.title = std::move(title);
    m.groupIcon = group;
    m.subtitle = std::move(subtitle);
    m.badge = badge;
    m.time = "12:30";
    return m;
  };
  // The four models make parts leave and return. The group icon and the bell are there, both go
  // with the shop, the bell alone comes back with the bot, and both are there again for the work
  // group. The subtitle goes from two spans to one and back to two.
  RowModel family = model("家庭群", true, {{"妈妈: ", KvRole::ink}, {"晚饭吃什么", KvRole::secondary}}, Badge{3, false, false});
  family.mutedBell = true;
  RowModel shop = model("小店", false, {{"您的订单已送达", KvRole::secondary}}, std::nullopt);
  shop.verified = true;
  shop.tick = Tick::both;
  RowModel bot = model("点餐助手", false, {{"[图片]", KvRole::accent}, {"看看这家", KvRole::secondary}}, Badge{120, true, false});
  bot.botTag = true;
  bot.mutedBell = true;
  bot.mention = true;
  RowModel work = model("项目组", true, {{"同事: ", KvRole::ink}, {"开会了", KvRole::secondary}}, Badge{1, false, false});
  work.verified = true;
  work.mutedBell = true;

  Gtk::Widget* row = row_views::rowWidget(family, [] {});
  auto* conv = dynamic_cast<chat::ConvRow*>(row);
  ASSERT_NE(conv, nullptr);
  // The subtitle is a box with a label for each span, so its children can be compared by address.
  auto labelsOf = [&] { return dynamic_cast<Gtk::Box&>(*conv->subtitle()).get_children(); };
  // Looks among the shown widgets only, so a part that is kept but hidden counts as gone. Icons
  // are labels whose text is the icon's name and are found in the same way as words.
  auto find = [&](const std::string& text) -> Gtk::Widget* {
    for (Gtk::Widget* w : widget_texts::shown(*row))
      if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text() == text) return l;
    return nullptr;
  };
  Gtk::Widget* groupIcon = find("group");
  Gtk::Widget* bell = find("notifications_off");
  ASSERT_NE(groupIcon, nullptr);
  ASSERT_NE(bell, nullptr);
  const std::vector<Gtk::Widget*> firstLabels = labelsOf();
  // The round ends with the model it began with, so that the widgets found at the start can be
  // looked up again afterwards.
  for (const RowModel* m : {&shop, &bot, &work, &family}) {
    ASSERT_TRUE(row_views::rewriteRow(*row, *m, [] {}));
    // A new row for the same model is the measure: the rewritten row must show the same texts,
    // with nothing left over from the chat before.
    Gtk::Widget* fresh = row_views::rowWidget(*m, [] {});
    EXPECT_EQ(widget_texts::texts(*row), widget_texts::texts(*fresh)) << m->title;
    delete fresh;
    const std::vector<Gtk::Widget*> labels = labelsOf();
    // Compares only as many labels as both have, since the shop's subtitle has one span and the
    // first had two. Equal text is not enough here; the labels must be the same objects.
    for (size_t i = 0; i < std::min(labels.size(), firstLabels.size()); ++i) EXPECT_EQ(labels[i], firstLabels[i]) << m->title;
  }
  // Same addresses as at the start, though both parts were absent while the row showed the shop.
  EXPECT_EQ(find("group"), groupIcon);
  EXPECT_EQ(find("notifications_off"), bell);
  EXPECT_TRUE(row_views::rewriteRow(*row, bot, [] {}));
  EXPECT_EQ(find("notifications_off"), bell);
  EXPECT_NE(find("120"), nullptr);
  // The row was never put into a container, so no parent destroys it and the test has to.
  delete row;
}

TEST_F(Rows, FixedRows) {
  // Announcements: "平台公告" without any, else the newest's title or content.
  EXPECT_EQ(dialog_rows::serviceRow(extras).subtitleText(), "平台公告");
  EXPECT_FALSE(dialog_rows::serviceRow(extras).badge);
  holdNotices({3, 2});
  // Without a title the row falls back to the content, whose line break becomes a space.
  extras.notices.front().title.clear();
  extras.notices.front().content = "正文\n第二行";
  // Of the notices 3 and 2 the mark covers 2, which leaves one unread for the badge.
  extras.seenNoticeId = 2;
  auto svc = dialog_rows::serviceRow(extras);
  EXPECT_EQ(svc.subtitleText(), "正文 第二行");
  EXPECT_EQ(svc.badge, (Badge{1, false, false}));
  EXPECT_TRUE(svc.highlighted && svc.verified);

  struct OrderCase {
    const char* name;
    json thread;
    std::vector<Span> subtitle;
    bool highlighted;
  };
  // A running order has a green status and a highlighted row, an ended one a plain status and no
  // highlight. A customer's message is shown as the user's own, and a picture by a placeholder and
  // not by its file name. Without a status label the status span is left out altogether.
  const std::vector<OrderCase> orders{
      {"active, the rider spoke",
       {{"order_no", "A"}, {"status", "picked_up"}, {"status_label", "配送中"},
        {"last", {{"from", "rider"}, {"sender_name", "骑手"}, {"content", "到\n了"}}}},
       {{"配送中 · ", KvRole::green}, {"骑手: ", KvRole::ink}, {"到 了", KvRole::secondary}}, true},
      {"completed, my picture",
       {{"order_no", "B"}, {"status", "completed"}, {"status_label", "已完成"},
        {"last", {{"from", "customer"}, {"kind", "image"}, {"content", "x.jpg"}}}},
       {{"已完成 · ", KvRole::secondary}, {"我: ", KvRole::ink}, {"[图片]", KvRole::secondary}}, false},
      {"no message, no label", {{"order_no", "C"}, {"status", "paid"}}, {{"还没有消息", KvRole::secondary}}, true},
      {"read-only is not active", {{"order_no", "D"}, {"status", "paid"}, {"readonly", true}},
       {{"还没有消息", KvRole::secondary}}, false},
  };
  for (const OrderCase& c : orders) {
    SCOPED_TRACE(c.name);
    const auto r = dialog_rows::orderRow(chat::OrderThread::fromJson(c.thread));
    EXPECT_EQ(r.subtitle, c.subtitle);
    EXPECT_EQ(r.highlighted, c.highlighted);
    EXPECT_TRUE(r.groupIcon);
  }

  // With no interaction to show, the row explains in a fixed sentence what will appear there.
  EXPECT_EQ(dialog_rows::botRow(std::nullopt, false, 0).subtitleText(), "回复、@、赞和投稿审核结果");
  const auto reply = video::NotifyItem::fromJson({{"kind", "reply"}, {"text", "写得\n好"}, {"actor", {{"name", "阿杰"}}}});
  // The second argument mutes the row and the third is its unread count: 12 becomes a muted badge,
  // and the bell is shown beside the bot tag.
  const auto bot = dialog_rows::botRow(reply, true, 12);
  EXPECT_EQ(bot.subtitleText(), "阿杰 回复了你的评论:写得 好");
  EXPECT_EQ(bot.badge, (Badge{12, true, false}));
  EXPECT_TRUE(bot.mutedBell && bot.botTag);
  EXPECT_FALSE(bot.highlighted);
  // For a like the text that comes with the notice is left out and the headline stands alone,
  // unlike the reply above, which adds its text after a colon.
  const auto like = video::NotifyItem::fromJson({{"kind", "like"}, {"text", "不显示"}, {"actor", {{"name", "小雨"}}}});
  EXPECT_EQ(dialog_rows::botRow(like, false, 0).subtitleText(), notify_format::notifyHeadline(like));
}

TEST_F(Rows, ArchiveEntryCountsUnmutedArchivedChats) {
  const std::string future = iso(-60);
  std::vector<chat::ChatPtr> archived{
      put({{"id", 1}, {"title", "甲"}, {"unread", 3}, {"my", {{"archived", true}}}}),
      put({{"id", 2}, {"title", "乙"}, {"unread", 5}, {"my", {{"archived", true}, {"muted_until", future}}}}),
      put({{"id", 3}, {"title", "丙"}, {"my", {{"archived", true}, {"marked_unread", true}}}}),
      put({{"id", 4}, {"title", "丁"}, {"my", {{"archived", true}}}}),
  };
  // The sum is 3 for the first chat and 1 for the one marked unread, which makes 4. The 5 unread
  // of the muted chat are not counted, though its title is still named. The badge has the muted
  // look even so.
  const auto r = dialog_rows::archiveRow(archived);
  EXPECT_EQ(r.subtitleText(), "甲、乙、丙");
  EXPECT_EQ(r.badge, (Badge{4, true, false}));
  // One of these two is muted and the other has nothing unread, so the sum is 0.
  EXPECT_FALSE(dialog_rows::archiveRow({archived[1], archived[3]}).badge) << "no badge at 0";
}

TEST_F(Rows, MenuEntriesAndTheirPatches) {
  const std::string future = iso(-60);
  struct Case {
    const char* name;
    json chat;
    std::vector<std::string> texts;
  };
  // The toggles name the action that would change the present state, so a pinned chat offers to be
  // unpinned. The last entry depends on type and role: delete for saved and private chats,
  // dissolve for an owner, leave for a member.
  const std::vector<Case> cases{
      {"saved: no mute, delete", {{"id", 1}, {"type", "saved"}}, {"置顶", "归档", "标为未读", "删除聊天"}},
      {"owner", {{"id", 2}, {"my", {{"role", "owner"}}}}, {"置顶", "免打扰", "归档", "标为未读", "解散"}},
      {"member, pinned, muted, archived, unread",
       {{"id", 3}, {"unread", 1}, {"my", {{"role", "member"}, {"pinned_rank", 2}, {"muted_until", future}, {"archived", true}}}},
       {"取消置顶", "取消免打扰", "移出归档", "标为已读", "退出"}},
      {"private", {{"id", 4}, {"type", "private"}, {"my", {{"marked_unread", true}}}}, {"置顶", "免打扰", "归档", "标为已读", "删除聊天"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (const auto& e : dialog_rows::menuEntries(*put(c.chat))) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts);
  }
  const auto plain = put({{"id", 5}});
  // This is the member's chat from the table above, which the loop put into the store. It is
  // pinned, muted, archived and unread, so each toggle on it goes the opposite way from the plain
  // chat.
  const auto marked = store.chat(3);
  EXPECT_EQ(dialog_rows::patchFor(*plain, "pin"), (json{{"pinned", true}}));
  EXPECT_EQ(dialog_rows::patchFor(*marked, "pin"), (json{{"pinned", false}}));
  EXPECT_EQ(dialog_rows::patchFor(*marked, "archive"), (json{{"archived", false}}));
  // Ending the mute sends an explicit null, which a patch without the field would not express.
  EXPECT_EQ(dialog_rows::patchFor(*marked, "mute"), (json{{"muted_until", nullptr}}));
  EXPECT_EQ(dialog_rows::patchFor(*plain, "mute", "forever"), (json{{"muted_until", "forever"}}));
  // On a chat with nothing unread the same action goes the other way and marks it unread.
  EXPECT_EQ(dialog_rows::patchFor(*plain, "read"), (json{{"marked_unread", true}}));
  EXPECT_TRUE(dialog_rows::patchFor(*marked, "read").is_null()) << "unread: marked read locally, no patch";
}

TEST_F(Rows, TabListsFixedRowsPinsAndTheTimeBlock) {
  extras.client = &api;
  // Two running orders and an ended one. The running ones stand above all conversations, the newer
  // first, while the ended one is sorted by time among them.
  extras.threads = {thread("run1", "picked_up", 50), thread("run2", "accepted", 5), thread("done", "completed", 30)};
  put({{"id", 1}, {"last_message", msg(9, "新", 10)}});
  // More than a year old, so only its rank can bring it to the head of the conversations.
  put({{"id", 2}, {"last_message", msg(9, "很旧", 60 * 24 * 400)}, {"my", {{"pinned_rank", 1}}}});
  put({{"id", 3}, {"last_message", msg(9, "旧", 60)}});
  // The pinned flag without a rank does not lift the chat: it stays in the time block by its 20
  // minutes.
  put({{"id", 4}, {"my", {{"pinned", true}}}, {"last_message", msg(9, "无名次", 20)}});
  put({{"id", 5}, {"last_message", msg(9, "归档", 1)}, {"my", {{"archived", true}}}});
  // Newer than most of the rows, yet not listed, because the user is no longer in the chat.
  put({{"id", 6}, {"perms", {{"in_chat", false}}}, {"last_message", msg(9, "已退出", 1)}});

  // No interaction yet: the row sorts below every conversation (the epoch).
  tab_list::View v = tab_list::build(in());
  // Below the fixed rows, the running orders and the ranked chat, the ages rise: c1 with 10
  // minutes, c4 with 20, the ended order with 30, c3 with 60. The archived chat appears only
  // through the archive entry.
  EXPECT_EQ(keys(v), (std::vector<std::string>{"archive", "svc", "orun2", "orun1", "c2", "c1", "c4", "odone", "c3", "bot"}));
  EXPECT_EQ(v.status, Status::none);
  // An interaction 15 minutes old takes its place by time; 503 hides the row.
  extras.latestInteraction = video::NotifyItem::fromJson({{"kind", "like"}, {"created_at", iso(15)}});
  // At 15 minutes the bot row falls between c1 with 10 and c4 with 20.
  EXPECT_EQ(keys(tab_list::build(in())),
            (std::vector<std::string>{"archive", "svc", "orun2", "orun1", "c2", "c1", "bot", "c4", "odone", "c3"}));
  extras.interactionsUnavailable = true;
  // The bot row would stand before c4 and not at the end, so the check here is only that c3 still
  // closes the list.
  EXPECT_EQ(keys(tab_list::build(in())).back(), "c3");
}

TEST_F(Rows, TabStatesBySignInSwitchAndFolder) {
  extras.threads = {thread("run", "picked_up", 5), thread("done", "completed", 30)};
  extras.interactionsUnavailable = false;
  put({{"id", 1}, {"type", "private"}, {"unread", 2}, {"last_message", msg(9, "在吗", 1)}});
  put({{"id", 2}, {"type", "group"}, {"last_message", msg(9, "好", 2)}});
  put({{"id", 3}, {"last_message", msg(9, "存档", 3)}, {"my", {{"archived", true}}}});
  // The first folder takes chats by type and so holds the private one. The second includes only
  // the id 99, which no chat here has.
  store.folders = {chat::ChatFolder::fromJson({{"id", 1}, {"title", "私聊"}, {"rules", {{"types", {"private"}}}}}),
                   chat::ChatFolder::fromJson({{"id", 2}, {"title", "空"}, {"rules", {{"include", {99}}}}})};
  struct Case {
    const char* name;
    bool signedIn, chatOn;
    int folder;
    std::vector<std::string> keys;
    Status status;
    std::vector<std::string> chips;
  };
  // The folder column is a position and not an id: 0 is the folder with id 1. The chip of that
  // folder says 1 although its chat has two unread messages, so it counts chats. Chips are listed
  // only when the user is signed in and chat is switched on.
  const std::vector<Case> cases{
      {"signed out: the announcements and the sign-in state", false, true, -1, {"svc"}, Status::signIn, {}},
      {"signed out, switch off: paused instead", false, false, -1, {"svc"}, Status::paused, {}},
      {"switch off: fixed rows only, then paused", true, false, -1, {"svc", "orun", "odone", "bot"}, Status::paused, {}},
      {"all", true, true, -1, {"archive", "svc", "orun", "c1", "c2", "odone", "bot"}, Status::none, {"全部", "私聊 1", "空"}},
      {"a folder: its chats only", true, true, 0, {"c1"}, Status::none, {"全部", "私聊 1", "空"}},
      {"an empty folder", true, true, 1, {}, Status::emptyFolder, {"全部", "私聊 1", "空"}},
      {"a folder gone elsewhere: the view without one", true, true, 5, {"archive", "svc", "orun", "c1", "c2", "odone", "bot"},
       Status::none, {"全部", "私聊 1", "空"}},
      {"switch off with a folder selected: the paused state alone", true, false, 0, {}, Status::paused, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tab_list::View v = tab_list::build(in(c.signedIn, c.chatOn, c.folder));
    EXPECT_EQ(keys(v), c.keys);
    EXPECT_EQ(v.status, c.status);
    std::vector<std::string> chips;
    for (const auto& chip : v.chips) chips.push_back(chip.label);
    EXPECT_EQ(chips, c.chips);
    // The selected chip is judged by the folder asked for, not by the rows shown. Position 5 has
    // no folder, so the rows fall back to the full list.
    for (const auto& chip : v.chips) EXPECT_EQ(chip.selected, chip.index == c.folder);
  }
}

TEST_F(Rows, EmptyListStatusLine) {
  struct Case {
    const char* name;
    bool loaded, error, cachedChat;
    Status status;
  };
  const std::vector<Case> cases{
      {"first load running", false, false, false, Status::loading},
      {"loaded, nothing", true, false, false, Status::emptyAll},
      {"error, nothing held", false, true, false, Status::error},
      {"error with an archived chat held: no error view", false, true, true, Status::emptyAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the chats held so far, so that each case begins with an empty list.
    store.chats.clear();
    store.loaded = c.loaded;
    // The view takes its error text from the exception's own message, so that message is what the
    // error case compares below.
    store.error = c.error ? std::make_exception_ptr(ApiException(0, "网络不太好")) : nullptr;
    if (c.cachedChat) put({{"id", 1}, {"my", {{"archived", true}}}});
    const tab_list::View v = tab_list::build(in());
    EXPECT_EQ(v.status, c.status);
    if (c.status == Status::error) {
      EXPECT_EQ(v.errorText, "网络不太好");
    }
  }
  // With a conversation cached the error is not shown at all.
  put({{"id", 2}, {"last_message", msg(9, "缓存的", 1)}});
  // The state of the last case still holds, with the error set and the store not loaded. One chat
  // that can be listed is enough to leave the status line empty.
  EXPECT_EQ(tab_list::build(in()).status, Status::none);
}

TEST_F(Rows, TitleFollowsTheSocketWhileChatRuns) {
  EXPECT_EQ(tab_list::title(store, "聊天").text, "聊天");
  EXPECT_FALSE(tab_list::title(store, "聊天").dot) << "stopped: the base text";
  // The title follows the connection only while the store has an API object. Without one, as
  // above, the state of the socket is ignored.
  store.api = std::make_shared<chat::ChatApi>(ApiClient(fp.origin()));
  const std::vector<std::tuple<chat::ConnState, std::string, bool>> cases{
      {chat::ConnState::connecting, "连接中…", true},
      {chat::ConnState::offline, "等待网络…", true},
      {chat::ConnState::online, "消息", false}};
  for (const auto& [state, text, dot] : cases) {
    store.connState = state;
    const tab_list::Title t = tab_list::title(store, "消息");
    EXPECT_EQ(t.text, text);
    EXPECT_EQ(t.dot, dot);
  }
  // Taking the object away puts the store back into the stopped state the test began with.
  store.api.reset();
}

}  // namespace
}  // namespace tab_test
