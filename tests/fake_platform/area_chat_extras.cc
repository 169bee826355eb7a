// Announcement history, interaction notices and order group chats, with the demo user's
// chats around them: pinned, archived, muted, marked unread, saved, and three folders.
#include "area_chat_extras.h"

#include <algorithm>

#include "area_auth.h"
#include "area_chat.h"
#include "area_orders.h"

namespace area_chat_extras {

using fake::HttpError;
using fake::Reply;

namespace {

// Serves the fake platform's announcement and notice routes, and builds the data a signed-in demo
// user sees in notices, order chats and the chat list. The seeding step fills the shared Model,
// the routes from install read it, and helpers such as addNotice and releaseUnread change it while
// the platform runs. Every unread figure for notices comes from unreadOf, which recounts the
// stored lists on each call, so pages, events and the unread route agree. Notice lists are held
// per user and kind with the newest first, and paging relies on that order.
const std::map<std::string, std::string> kStatusLabels{
    {"pending_payment", "待支付"}, {"paid", "待接单"},     {"accepted", "备餐中"},  {"ready", "待取餐"},
    {"picked_up", "配送中"},       {"delivered", "已送达"}, {"completed", "已完成"}, {"cancelled", "已取消"}};

// An absent or empty parameter gives the fallback, while anything left after the digits is a 422,
// so "12x" and "abc" both fail. Values too large for 64 bits come back from strtoll as its limits,
// not as an error.
int64_t number(const std::optional<std::string>& text, int64_t fallback) {
  if (!text || text->empty()) return fallback;
  char* end = nullptr;
  const long long v = std::strtoll(text->c_str(), &end, 10);
  if (*end != '\0') throw HttpError(422, "参数格式不对");
  return v;
}

}  // namespace

// The minutes are an offset from now, negative for the past, as the seeding passes them.
json announcement(int64_t id, const std::string& title, int minutes) {
  return {{"id", id}, {"title", title}, {"content", title + "。详情见平台公告页。"}, {"starts_at", fake::stamp(minutes)}};
}

// Builds the list row for one order's group chat from the order, its unread count and its newest
// message. An order number that is not in the model makes at() throw.
json orderThread(fake::FakePlatform& p, const std::string& no) {
  const auto& orders = p.model<area_orders::Model>();
  const json& o = orders.orders.at(no);
  const std::string status = o.value("status", "");
  json t = {{"order_no", no},
            {"title", o.value("merchant_name", "订单") + " 订单群"},
            {"status", status},
            {"status_label", kStatusLabels.count(status) ? kStatusLabels.at(status) : status},
            {"readonly", false},
            {"unread", p.model<Model>().threadUnread[no]},
            {"updated_at", o.value("created_at", fake::stamp())},
            {"last", nullptr}};
  // Looked up with find because the orders model is const here; an order with no messages keeps
  // "last" as null.
  auto it = orders.messages.find(no);
  if (it != orders.messages.end() && !it->second.empty()) {
    // Messages are kept oldest first, so the last element is the newest. Each field has a default
    // because stored messages need not carry them all.
    const json& m = it->second.back();
    t["last"] = {{"from", m.value("from", "customer")},
                 {"sender_name", m.value("sender_name", "")},
                 {"kind", m.value("kind", "text")},
                 {"content", m.value("content", "")},
                 {"created_at", m.value("created_at", "")}};
  }
  return t;
}

namespace {
// 200 notices over ten days, every kind and target; the newest 23 unread.
void seedNotices(fake::FakePlatform& p, int64_t demo) {
  // Items are pushed from newest to oldest, which gives each kind's list the newest-first order
  // that the paging route and addNotice keep.
  auto& m = p.model<Model>();
  const char* kinds[] = {"reply", "like", "at", "follow", "system", "repost", "quote"};
  const json people[] = {{{"id", 9101}, {"name", "阿杰"}, {"avatar", ""}}, {{"id", 9102}, {"name", "小雨"}, {"avatar", ""}},
                         {{"id", 9103}, {"name", "老周"}, {"avatar", ""}}, {{"id", 9104}, {"name", "林林"}, {"avatar", ""}}};
  const char* actions[] = {"approve", "reject", "failed", "remove", "appeal_upheld", "approve_changes", "published"};
  for (int i = 0; i < 200; ++i) {
    // Kind follows i % 7 and target i % 4. As 7 and 4 share no factor, each 28 notices in a row
    // pair every kind with every target branch.
    const std::string kind = kinds[i % 7];
    json n = {{"id", 5000 + i}, {"kind", kind}, {"read", i >= 23}, {"created_at", fake::stamp(-72 * i - 5)},
              {"actor", people[i % 4]}, {"data", json::object()}};
    // The target: a video, a post, a track or (for system results) a release.
    switch (i % 4) {
      case 0:
        n["video"] = {{"vid", "sv7Kp2mQx9Ab"}, {"title", "七分钟弹幕实验"}, {"cover", ""}};
        // Only a reply whose index is a multiple of 56 (0, 56, 112, 168) targets a comment; the
        // other notices in this branch target the video.
        n["data"]["target"] = kind == "reply" && i % 8 == 0 ? "comment" : "video";
        break;
      case 1: n["post"] = {{"pid", std::string("p").append(std::to_string(700 + i))}, {"text", i % 9 == 1 ? "" : "周末去吃了那家新开的面馆"}}; break;
      case 2:
        n["track"] = {{"tid", std::string("t").append(std::to_string(300 + i))}, {"title", "夜行"}, {"cover", ""}};
        n["data"]["target"] = "track";
        break;
      default:
        // Other kinds that land here get no target at all. The first system notice with a release
        // is i = 11, since 11 % 7 is 4 and 11 % 4 is 3.
        if (kind == "system") n["release"] = {{"rid", std::string("r").append(std::to_string(40 + i))}, {"title", "城市夜谈 EP"}};
        break;
    }
    if (kind == "reply" || kind == "at" || kind == "quote") {
      n["text"] = i % 5 == 0 ? "该评论已删除" : "说得对,我也这么觉得";
      // Every third index is its own root, so it stands as a top-level comment; the rest point to
      // another root. The deleted flag uses the same i % 5 test as the placeholder text above and
      // must stay in step with it.
      n["comment"] = {{"id", 80000 + i}, {"root_id", i % 3 == 0 ? 80000 + i : 70000 + i}, {"deleted", i % 5 == 0}};
      if (i % 2 == 0) n["data"]["replied_text"] = "这家的汤底很浓";
    }
    if (kind == "like" || kind == "follow" || kind == "repost") {
      // The count runs from 1 to 6. For i = 3 it is 1 + 21 % 6 = 4.
      const int count = 1 + (i * 7) % 6;
      n["count"] = count;
      n["actors"] = json::array();
      // Lists at most two people besides "actor", and none when the count is 1. With k at 1 or 2
      // the index never comes back to the main actor: i = 3 has people[3] as actor and adds
      // people[0] and people[1].
      for (int k = 1; k < std::min(count, 3); ++k) n["actors"].push_back(people[(i + k) % 4]);
      if (kind == "like" && i % 3 == 0) n["text"] = "这家店我也去过!";
    }
    if (kind == "system") {
      n.erase("actor");
      // System notices come every seventh index, so i / 7 goes up by one each time and the actions
      // are taken in turn: i = 4 approves, i = 11 rejects.
      const std::string action = actions[(i / 7) % 7];
      // This assignment replaces the whole data object, so the coins and reason fields have to be
      // added after it.
      n["data"] = {{"action", action}, {"title", action == "approve" ? "你的稿件通过了审核" : "稿件审核结果"}};
      if (action == "approve") n["data"]["coins"] = 10;
      if (action == "reject" || action == "remove") {
        n["data"]["reason_code"] = std::string("R").append(std::to_string(100 + i));
        n["data"]["reason_label"] = "画面含有未授权的商标";
      }
      n["text"] = "《七分钟弹幕实验》";
    }
    m.notices[demo][kind].push_back(std::move(n));
  }
}
}  // namespace

void install(fake::FakePlatform& p) {
  // The handlers keep references to the model and the platform, so both must outlive the routes.
  auto& m = p.model<Model>();
  // Public: the announcements row shows before sign-in too.
  p.route("GET", "/announcements/history", [&m](fake::Request& req) {
    const int64_t limit = std::clamp<int64_t>(number(req.queryValue("limit"), 20), 1, 50);
    // The bound is exclusive, so a client passes the last id it received. With the sixty seeded
    // rows and the default limit, the first page holds 60 to 41 and before_id=41 gives 40 to 21.
    const int64_t before = number(req.queryValue("before_id"), INT64_MAX);
    std::vector<json> page;
    for (const json& a : m.announcements)
      if (a["id"].get<int64_t>() < before) page.push_back(a);
    // Sorting comes before the cut, so the page keeps the highest ids whatever order the
    // announcements are stored in.
    std::sort(page.begin(), page.end(), [](const json& a, const json& b) { return a["id"] > b["id"]; });
    if (int64_t(page.size()) > limit) page.resize(size_t(limit));
    return Reply::json(page);
  });
  // Each kind pages on its own: the cursor is the place of the next item in the kind's list.
  p.route("GET", "/social/v1/notifications", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Checked after sign-in, so a request without a valid user fails on that even while notices
    // are down.
    if (m.noticesDown) throw HttpError(503, "互动消息暂时不可用");
    const auto kind = req.queryValue("kind");
    if (!kind || kind->empty()) throw HttpError(422, "缺少 kind");
    // A kind with no list yet gets an empty one, which yields an empty page and a null cursor, not
    // an error.
    const auto& list = m.notices[me.id][*kind];
    const int64_t from = std::max<int64_t>(number(req.queryValue("cursor"), 0), 0);
    const int64_t limit = std::clamp<int64_t>(number(req.queryValue("limit"), m.noticePage), 1, 50);
    json items = json::array();
    for (int64_t i = from; i < int64_t(list.size()) && i < from + limit; ++i) items.push_back(list[size_t(i)]);
    // With 29 items and a limit of 20, the first page returns cursor "20"; from there 40 is past
    // the end, so the second page has 9 items and a null cursor.
    const bool more = from + limit < int64_t(list.size());
    return Reply::json({{"items", items},
                        {"next_cursor", more ? json(std::to_string(from + limit)) : json(nullptr)},
                        {"unread", unreadOf(p, me.id)}});
  });
  // Answers through the responder, so an HttpError is turned into an error reply here instead of
  // leaving the handler.
  p.routeAsync("GET", "/social/v1/notifications/unread", [&p, &m](fake::Request& req, std::shared_ptr<fake::Responder> r) {
    try {
      const fake::User& me = p.requireUser(req);
      if (m.unreadDown) throw HttpError(500, "未读数暂时取不到");
      if (m.holdUnread) {
        // Keeps the responder and the user id without replying; the request stays open until
        // releaseUnread sends the counts.
        m.heldUnread.emplace_back(me.id, r);
        return;
      }
      r->send(Reply::json(unreadOf(p, me.id)));
    } catch (const HttpError& e) {
      r->send(Reply::error(e.status, e.what()));
    }
  });
  p.route("POST", "/social/v1/notifications/read", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    // Marks every kind at once, including any that unreadOf does not count. Entries that are not
    // objects are left as they are.
    for (auto& [kind, list] : m.notices[me.id])
      for (json& item : list)
        if (item.is_object()) item["read"] = true;
    return Reply::json({{"unread", unreadOf(p, me.id)}});
  });
}

// Counts the seven listed kinds, and the total covers just these. A notice without a "read" field
// counts as unread. The seeded data gives 4 each for reply and like and 3 for each other kind, 23
// in all.
json unreadOf(fake::FakePlatform& p, int64_t userId) {
  auto& kinds = p.model<Model>().notices[userId];
  json out = {{"total", 0}};
  int64_t total = 0;
  for (const char* k : {"reply", "at", "like", "follow", "repost", "quote", "system"}) {
    int64_t n = 0;
    for (const json& item : kinds[k])
      if (item.is_object() && !item.value("read", false)) ++n;
    out[k] = n;
    total += n;
  }
  out["total"] = total;
  return out;
}

// Fills in a missing id and time, puts the notice at the front of its kind's list and tells the
// user. A notice without a kind is filed under "reply".
json addNotice(fake::FakePlatform& p, int64_t userId, json item) {
  if (!item.contains("id")) item["id"] = p.nextId();
  if (!item.contains("created_at")) item["created_at"] = fake::stamp();
  const std::string kind = item.value("kind", "reply");
  auto& list = p.model<Model>().notices[userId][kind];
  list.insert(list.begin(), item);
  // Sent after the insert so that the counts in the event already include the new notice.
  area_chat::userEvent(p, userId, "notify", {{"kind", kind}, {"unread", unreadOf(p, userId)}});
  return item;
}

// Answers all held unread requests with the counts as they stand now, not as they were when asked.
// It leaves holdUnread alone, so later requests are still held while that flag is set.
void releaseUnread(fake::FakePlatform& p) {
  // The list is taken out of the model before any reply goes out, so a request held during the
  // loop cannot disturb it. The clear puts the moved-from list in a known empty state.
  auto held = std::move(p.model<Model>().heldUnread);
  p.model<Model>().heldUnread.clear();
  for (auto& [user, r] : held) r->send(Reply::json(unreadOf(p, user)));
}

void seed(fake::FakePlatform& p) {
  // The loop over orders further down needs them to exist already.
  p.seedFirst("orders");
  auto& m = p.model<Model>();
  auto& orders = p.model<area_orders::Model>();
  auto& chats = p.model<area_chat::Model>();
  const int64_t demo = area_auth::demoUser(p);

  // Picked by id % 5. Announcements are eight hours apart: id 60 is stamped now, id 59 is 480
  // minutes ago and id 1 is 28320 minutes ago, just under twenty days.
  const char* topics[] = {"春节配送安排", "新用户红包上线", "雨天配送费调整", "骑手保障计划", "隐私政策更新"};
  // Sixty over the last three weeks, a few a day, so the notices page pages and labels days.
  for (int64_t id = 1; id <= 60; ++id)
    m.announcements.push_back(announcement(id, std::string(topics[id % 5]) + " 第 " + std::to_string(id) + " 期",
                                           int(-60 * 8 * (60 - id))));

  // Order chats: the rider speaks in the running orders; one finished order keeps its talk.
  bool finishedTalk = false;
  for (auto& [no, o] : orders.orders) {
    if (o["user_id"] != demo) continue;
    const std::string s = o["status"];
    // Only messages without a sender become the rider's; those that already name one keep it.
    for (json& msg : orders.messages[no])
      if (!msg.contains("from")) msg.update({{"from", "rider"}, {"sender_name", "骑手小李"}});
    if (s == "picked_up") m.threadUnread[no] = 2;
    // The flag limits the closing message to the first completed order the loop meets.
    if (s == "completed" && !finishedTalk) {
      finishedTalk = true;
      orders.messages[no].push_back({{"to", "group"}, {"from", "merchant"}, {"sender_name", "店长"}, {"kind", "text"},
                                     {"content", "感谢惠顾,欢迎再来"}, {"created_at", fake::stamp(-60 * 30)}});
    }
  }

  seedNotices(p, demo);

  // The demo user's chats, one of each kind the list draws differently.
  const int64_t zhou = p.addUser({0, "13900000011", "小周", "customer"}).id;
  const int64_t lin = p.addUser({0, "13900000012", "小林", "customer"}).id;
  auto say = [&](int64_t chat, int64_t who, const std::string& text) {
    area_chat::postMessage(p, chat, who, {{"kind", "text"}, {"text", text}}, false);
  };
  // Returns a reference to the demo user's own settings for a chat, so the assignments below
  // change the stored dialog and not a copy.
  auto my = [&](int64_t chat) -> json& { return chats.users[demo].dialogs[chat].my; };
  const int64_t family = area_chat::createChat(p, "group", "家庭群", {demo, zhou, lin});
  say(family, zhou, "周末回家吃饭吗");
  say(family, demo, "回,周六中午到");
  my(family)["pinned"] = true;
  my(family)["pinned_rank"] = 1;
  const int64_t work = area_chat::createChat(p, "group", "项目组", {zhou, demo, lin});
  say(work, lin, "下午三点开会");
  say(work, zhou, "收到");
  const int64_t news = area_chat::createChat(p, "channel", "公司通知", {zhou, demo});
  say(news, zhou, "本周五下午停电检修");
  my(news)["muted_until"] = fake::stamp(60 * 24 * 365);
  // A private chat is named after the peer, as the server names it for each side.
  const int64_t friendChat = area_chat::createChat(p, "private", "小林", {demo, lin});
  say(friendChat, lin, "明天一起吃饭?");
  // Cleared after the message is posted, so the chat has no unread count and shows as unread by
  // its mark alone.
  chats.users[demo].dialogs[friendChat].unread = 0;
  my(friendChat)["marked_unread"] = true;
  const int64_t old = area_chat::createChat(p, "group", "老同学", {lin, demo});
  say(old, lin, "毕业十年聚会定在下个月");
  my(old)["archived"] = true;
  const int64_t club = area_chat::createChat(p, "group", "跑步俱乐部", {zhou, demo});
  say(club, zhou, "明早六点河边见");
  my(club)["archived"] = true;
  my(club)["muted_until"] = fake::stamp(60 * 24 * 365);
  area_chat::createChat(p, "saved", "收藏夹", {demo});
  // What the search's kinds list: media, a link, a file, music and a voice note.
  auto media = [&](int64_t chat, int64_t who, const std::string& kind, const std::string& name, int64_t size,
                   const std::string& text) {
    // Audio goes out as a "file" message, while the media entry inside keeps the kind "audio" and
    // its mime type.
    area_chat::postMessage(p, chat, who,
                           {{"kind", kind == "audio" ? "file" : kind},
                            {"text", text},
                            {"media", json::array({{{"id", p.nextId()}, {"kind", kind}, {"name", name}, {"size", size},
                                                    {"mime", kind == "audio" ? "audio/mpeg" : ""}}})}},
                           false);
  };
  media(family, zhou, "photo", "", 180000, "");
  media(family, lin, "video", "", 2400000, "小区门口");
  media(work, lin, "file", "周报模板.docx", 52000, "");
  media(work, zhou, "audio", "会议录音.mp3", 3100000, "");
  media(friendChat, lin, "voice", "", 24000, "");
  // The entity's offset and length count characters, not UTF-8 bytes: three Chinese characters and
  // a space put the link at 4, and it is 29 long.
  area_chat::postMessage(p, work, zhou,
                         {{"kind", "text"},
                          {"text", "文档在 https://docs.example.com/plan"},
                          {"entities", json::array({{{"type", "url"}, {"offset", 4}, {"length", 29}}})}},
                         false);
  // A public poll the others answered.
  const json poll = area_chat::postMessage(
      p, work, lin,
      {{"kind", "poll"},
       {"poll", {{"id", p.nextId()}, {"question", "团建去哪"}, {"anonymous", false}, {"multiple", true},
                 {"options", json::array({{{"text", "爬山"}, {"votes", 2}}, {{"text", "桌游"}, {"votes", 1}}})},
                 {"total_voters", 2}}}},
      false);
  // Must match the vote totals in the poll above: the first option has both voters, the second
  // only zhou, which makes 2 and 1 votes from 2 voters. The key is the chat and the seq given to
  // the posted message.
  chats.pollVotes[{work, poll["seq"].get<int64_t>()}] = {{zhou, json::array({0, 1})}, {lin, json::array({0})}};
  // Scheduled messages of several kinds.
  area_chat::addScheduled(p, family, {{"kind", "text"}, {"text", "记得带伞"}}, fake::stamp(60 * 20));
  area_chat::addScheduled(p, family, {{"kind", "photo"}, {"text", ""}}, fake::stamp(60 * 26));
  area_chat::addScheduled(p, family, {{"kind", "poll"}}, fake::stamp(60 * 24 * 3));
  // Each folder uses a different form of rule: chats listed by id, chats by type, and types
  // narrowed by leaving out read and archived chats. The first needs the ids of chats created
  // above.
  area_chat::setFolders(p, demo,
                        json::array({{{"id", p.nextId()}, {"title", "工作"}, {"rules", {{"include", {work, news}}}}},
                                     {{"id", p.nextId()}, {"title", "群聊"}, {"rules", {{"types", {"group"}}}}},
                                     {{"id", p.nextId()}, {"title", "未读"},
                                      {"rules", {{"types", {"private", "group", "channel", "bot"}}, {"exclude_read", true},
                                                 {"exclude_archived", true}}}}}));
}

}  // namespace area_chat_extras

FAKE_PLATFORM_AREA(chat_extras, area_chat_extras::install, area_chat_extras::seed);
