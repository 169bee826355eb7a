/*
 * Builds one fixed list of named chat messages, covering text entities, media, replies, service
 * notes and the sending states, and hands it out through all() and byName(). The seed posts the
 * same list into a group, a private chat and a channel, each taking the subset that suits its
 * members, so a lookup by name and the seeded chats show the same content. Messages with links and
 * several larger chats are then added. The list is built once and never changed; the seed alters
 * copies.
 */
#include "chat_fixtures.h"

#include <stdexcept>

#include "area_auth.h"
#include "area_chat.h"
#include "area_forum.h"
#include "area_video.h"
#include "fake_platform.h"

namespace chat_fixtures {
namespace {

using json = nlohmann::json;

// Offsets and lengths count UTF-16 code units, not bytes or characters, so an emoji outside the
// basic plane takes two. Keys in extra are merged into the same object, for instance the url of a
// text_link.
json ent(const char* type, int offset, int length, json extra = json::object()) {
  json e = {{"type", type}, {"offset", offset}, {"length", length}};
  for (auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

// Keys in extra are written last and so replace the defaults: the "file" fixture overrides size
// this way. The url follows from the id, so 901 gives /media/v1/media/901/file.
json media(int64_t id, const char* kind, int w, int h, json extra = json::object()) {
  json m = {{"id", id}, {"kind", kind}, {"w", w}, {"h", h}, {"size", 48213}, {"url", "/media/v1/media/" + std::to_string(id) + "/file"}};
  for (auto& [k, v] : extra.items()) m[k] = v;
  return m;
}

// The extra keys go inside the "service" object beside the action, not at the top level of the
// message.
json service(const char* action, json extra = json::object()) {
  json s = {{"action", action}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return {{"kind", "service"}, {"service", s}};
}

// The order matters, because the seed posts the fixtures in this sequence. Editing a text means
// recounting the offsets of its entities by hand. In the first fixture spans overlap on purpose of
// the data: bold 0–4 contains italic 3–4, strike 6–12 contains underline 6–8, and the url at 26
// contains a bold "example".
std::vector<Fixture> build() {
  std::vector<Fixture> f;
  // "粗体 斜体 下划线 删除线 code 块 秘密 example.com/a 链接 @ann 安 #美食 /menu"
  f.push_back({"text_entities", From::ann,
               {{"kind", "text"},
                {"text", "粗体 斜体 下划线 删除线 code 块\n秘密内容 example.com/a 链接 @ann_w 安 #美食 /menu"},
                {"entities", json::array({ent("bold", 0, 5), ent("italic", 3, 2), ent("underline", 6, 3),
                                          ent("strike", 6, 7), ent("code", 14, 4), ent("pre", 19, 1, {{"language", "txt"}}),
                                          ent("spoiler", 21, 4), ent("url", 26, 13), ent("bold", 26, 7),
                                          ent("text_link", 40, 2, {{"url", "https://corvane.cn/help"}}),
                                          ent("mention", 43, 6), ent("text_mention", 50, 1, {{"user_id", 3}}),
                                          ent("hashtag", 52, 3), ent("bot_command", 56, 5)})}}});
  // The two emoji take units 0 to 3, which puts 粗 at 8; counted in characters it would be at 6.
  // The bars around 剧透 are plain text at 13–14 and 17–18, and the spoiler covers only the two
  // characters between them.
  f.push_back({"text_astral", From::bob,
               {{"kind", "text"},
                {"text", "😀🎉 然后 粗体 和 ||剧透|| 🧑‍🍳"},
                {"entities", json::array({ent("bold", 8, 2), ent("spoiler", 15, 2)})}}});
  // Only /skip is marked, as code at 31–35. The other two commands carry no entity, and the first
  // follows a Chinese character with no space before it.
  f.push_back({"text_commands", From::ann, {{"kind", "text"}, {"text", "你好/start 或者 /help@shop_bot,代码里 /skip 不算"},
                                            {"entities", json::array({ent("code", 31, 5)})}}});
  f.push_back({"text_long", From::me,
               {{"kind", "text"},
                {"text", "这是一段比较长的消息,用来看看换行:中文按字换行,English words wrap by word, and a "
                         "verylongwordwithoutanyspacesthatmustbreakbycharacter 结束。"}}});
  f.push_back({"big_emoji", From::ann, {{"kind", "text"}, {"text", "😀🎉"}}});
  f.push_back({"sticker", From::bob,
               {{"kind", "sticker"}, {"sticker", {{"set_id", 5}, {"emoji", "😺"}}}, {"media", json::array({media(901, "sticker", 512, 512)})}}});
  f.push_back({"dice", From::ann, {{"kind", "dice"}, {"dice", {{"emoji", "🎲"}, {"value", 4}}}}});
  f.push_back({"video_note", From::bob,
               {{"kind", "video_note"}, {"media", json::array({media(902, "video_note", 240, 240, {{"duration_ms", 9000}})})}}});
  f.push_back({"photo_caption", From::ann,
               {{"kind", "photo"}, {"text", "今天的午饭\n两行说明"}, {"media", json::array({media(903, "photo", 800, 600)})}}});
  f.push_back({"photo_bare", From::bob, {{"kind", "photo"}, {"media", json::array({media(904, "photo", 600, 800)})}}});
  // The three album messages are tied together by grouped_id "g1" and share a sender. They stay
  // next to each other in the list so that they are also posted in a row; the caption is on the
  // second, and the third is a video.
  f.push_back({"album_1", From::ann,
               {{"kind", "photo"}, {"grouped_id", "g1"}, {"media", json::array({media(905, "photo", 800, 600)})}}});
  f.push_back({"album_2", From::ann,
               {{"kind", "photo"}, {"grouped_id", "g1"}, {"text", "相册的说明在第二条"},
                {"media", json::array({media(906, "photo", 800, 600)})}}});
  f.push_back({"album_3", From::ann,
               {{"kind", "video"}, {"grouped_id", "g1"}, {"media", json::array({media(907, "video", 640, 360, {{"duration_ms", 15000}})})}}});
  f.push_back({"voice", From::bob,
               {{"kind", "voice"},
                {"media", json::array({media(908, "voice", 0, 0, {{"duration_ms", 12400}, {"waveform", {2, 5, 9, 14, 20, 12, 7, 3, 9, 18, 25, 16, 8, 4, 2, 6, 11, 17, 9, 4}}})})}}});
  // The size given here replaces the default that media() sets, about 2.3 MiB instead of 48213
  // bytes.
  f.push_back({"file", From::ann,
               {{"kind", "file"}, {"media", json::array({media(909, "file", 0, 0, {{"name", "菜单.pdf"}, {"size", 2411724}})})}}});
  f.push_back({"location", From::bob,
               {{"kind", "location"}, {"location", {{"lat", 31.2304}, {"lng", 121.4737}, {"title", "人民广场"}, {"address", "上海市黄浦区人民大道"}}}}});
  f.push_back({"contact", From::ann, {{"kind", "contact"}, {"contact", {{"user_id", 3}, {"name", "小博"}, {"username", "bob"}}}}});
  f.push_back({"card", From::bob,
               {{"kind", "card"},
                {"card", {{"type", "track"}, {"title", "夜曲"}, {"subtitle", "周杰伦"}, {"url", "https://corvane.cn/music/t/1"}}}}});
  // The votes 3, 5 and 1 add up to the 9 of total_voters, so change them together.
  f.push_back({"poll", From::ann,
               {{"kind", "poll"},
                {"poll", {{"id", 11}, {"question", "午饭吃什么?"},
                          {"options", json::array({{{"text", "面"}, {"votes", 3}}, {{"text", "饭"}, {"votes", 5}}, {{"text", "饺子"}, {"votes", 1}}})},
                          {"total_voters", 9}, {"anonymous", false}, {"my_votes", {1}}}}}});
  // The direction of a call is not in its fields: this one and call_out_missed hold the same call
  // object and differ only in the sender.
  f.push_back({"call_in_missed", From::ann, {{"kind", "call"}, {"call", {{"state", "missed"}, {"video", false}}}}});
  f.push_back({"call_out_ended", From::me, {{"kind", "call"}, {"call", {{"state", "ended"}, {"video", true}, {"duration", 125}}}}});
  f.push_back({"call_out_missed", From::me, {{"kind", "call"}, {"call", {{"state", "missed"}, {"video", false}}}}});
  // Carries both a from_user and a hidden_name, whereas forward_chat has only a from_chat.
  f.push_back({"forward", From::bob,
               {{"kind", "text"}, {"text", "转给你看看"},
                {"forward", {{"from_user", {{"id", 7}, {"name", "老王"}}}, {"hidden_name", "匿名的人"}}}}});
  f.push_back({"forward_chat", From::ann,
               {{"kind", "text"}, {"text", "频道里转来的"}, {"forward", {{"from_chat", {{"id", 40}, {"title", "美食频道"}}}}}}});
  // The quoted seq, name and preview are literals that the seed passes on unchanged. The preview
  // repeats the opening words of text_entities, the first fixture.
  f.push_back({"reply", From::me,
               {{"kind", "text"}, {"text", "好的,我也去"}, {"reply_to", {{"seq", 1}, {"sender_name", "安"}, {"preview", "粗体 斜体 下划线"}, {"kind", "text"}}}}});
  // A deleted target has neither preview nor kind, so a reader of reply_to must not count on them.
  f.push_back({"reply_deleted", From::bob,
               {{"kind", "text"}, {"text", "那条怎么没了"}, {"reply_to", {{"seq", 2}, {"sender_name", "博"}, {"deleted", true}}}}});
  // The quoted photo has a kind but no preview text, and the reply itself is nothing but emoji.
  f.push_back({"reply_photo", From::ann,
               {{"kind", "text"}, {"text", "😀😀"}, {"reply_to", {{"seq", 9}, {"sender_name", "博"}, {"kind", "photo"}}}}});
  f.push_back({"reactions", From::ann,
               {{"kind", "text"}, {"text", "周五聚餐?"},
                {"reactions", json::array({{{"emoji", "👍"}, {"count", 3}, {"me", true}}, {{"emoji", "🎉"}, {"count", 1}, {"me", false}}})}}});
  // This count and the 9999 of the next fixture lie on either side of ten thousand. Both values
  // reach the group as they are; in the channel the seed writes its own count over them.
  f.push_back({"views", From::bob, {{"kind", "text"}, {"text", "频道公告:本周末店庆"}, {"views", 12345}}});
  f.push_back({"views_small", From::bob, {{"kind", "text"}, {"text", "少量浏览"}, {"views", 9999}}});
  f.push_back({"edited", From::ann, {{"kind", "text"}, {"text", "改过的消息"}, {"edited_at", "2026-03-10T03:00:00Z"}}});
  f.push_back({"silent", From::bob, {{"kind", "text"}, {"text", "悄悄发的"}, {"silent", true}}});
  f.push_back({"signature", From::ann, {{"kind", "text"}, {"text", "编辑部的话"}, {"signature", "小安"}}});
  f.push_back({"keyboard", From::bob,
               {{"kind", "text"}, {"text", "请选择:"},
                {"markup", {{"inline_keyboard", json::array({
                                json::array({{{"text", "确认"}, {"callback_data", "ok"}}, {{"text", "取消"}, {"callback_data", "no"}}}),
                                json::array({{{"text", "打开网页"}, {"url", "https://corvane.cn"}},
                                             {{"text", "小程序"}, {"web_app", {{"app_id", "m1"}}}},
                                             {{"text", "帮助"}, {"callback_data", "帮助"}}})})}}}}});
  // The url entity covers units 4 to 28, the whole link after "看这个 ", and must change with the
  // text.
  f.push_back({"preview", From::ann,
               {{"kind", "text"}, {"text", "看这个 https://corvane.cn/post/1"},
                {"entities", json::array({ent("url", 4, 25)})},
                {"preview", {{"site", "Corvane"}, {"title", "本周热门美食"}, {"description", "十家新店"}, {"url", "https://corvane.cn/post/1"}}}}});
  f.push_back({"service_create", From::ann, service("chat_create", {{"title", "饭搭子"}})});
  f.push_back({"service_title", From::ann, service("title_change", {{"title", "周末饭搭子"}})});
  f.push_back({"service_photo", From::bob, service("photo_change")});
  f.push_back({"service_pin", From::ann, service("pin", {{"preview", "周五聚餐?"}})});
  // The two arrays run in parallel: names[0] belongs to user_ids[0]. The ids are literals, not the
  // ones the seed gets from addUser.
  f.push_back({"service_add", From::ann, service("members_add", {{"names", {"博", "演示用户"}}, {"user_ids", {3, 1}}})});
  f.push_back({"service_join", From::bob, service("member_join", {{"name", "博"}})});
  f.push_back({"service_leave", From::bob, service("member_leave", {{"name", "博"}})});
  f.push_back({"service_kick", From::ann, service("member_kick", {{"user_id", 3}, {"name", "博"}})});
  f.push_back({"service_call", From::ann, service("call")});
  // Nothing in the fields tells this one from own_read except the text, so a read mark has to come
  // from outside the fixture.
  f.push_back({"own_sent", From::me, {{"kind", "text"}, {"text", "我发的,已送达"}}});
  f.push_back({"own_read", From::me, {{"kind", "text"}, {"text", "我发的,已读"}}});
  // The last value is the local state. Anything other than "sent" is left out by the seed, so this
  // one and own_failed are found only through all() and byName().
  f.push_back({"own_sending", From::me, {{"kind", "text"}, {"text", "正在发送…"}, {"random_id", "771"}}, "sending"});
  f.push_back({"own_failed", From::me, {{"kind", "text"}, {"text", "发送失败了"}, {"random_id", "772"}}, "failed"});
  return f;
}

}  // namespace

// Built on the first call and kept for the life of the process, so references into it stay valid.
// Initialising a local static is thread-safe in C++.
const std::vector<Fixture>& all() {
  static const std::vector<Fixture> f = build();
  return f;
}

// A linear search in which the first match wins, so names must be unique. The reference points
// into the list of all() and needs no copy.
const Fixture& byName(const std::string& name) {
  for (const auto& f : all())
    if (f.name == name) return f;
  // An unknown name throws with that name in the message, so a misspelt one is not mistaken for an
  // empty fixture.
  throw std::out_of_range("no chat fixture " + name);
}

// The names for ann and bob repeat those the seed registers the users under; change both places
// together.
const char* nameOf(From from) {
  switch (from) {
    case From::me: return "演示用户";
    case From::ann: return "安";
    case From::bob: return "博";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

namespace {

nlohmann::json text(const std::string& t) { return {{"kind", "text"}, {"text", t}}; }

// A protected chat, groups of 100 and 101 members, a long history and a group where the
// demo user may delete only his own messages.
void seedMore(fake::FakePlatform& p, int64_t me, int64_t ann, int64_t bob) {
  const int64_t secret = area_chat::createChat(p, "group", "内部对账群", {ann, me, bob});
  // Assigns the whole settings object, dropping whatever createChat had put there, and does so
  // before the first message is posted.
  p.model<area_chat::Model>().chats[secret].settings = {{"protected", true}};
  area_chat::postMessage(p, secret, ann, text("这个群的消息不能转发,也不能保存图片。"), false);
  area_chat::postMessage(p, secret, me, text("收到"), false);
  std::vector<int64_t> crowd = {me, ann, bob};
  // Starts at 3, after the users already in the crowd, and adds 98 more to reach 101. The suffix
  // runs from 1003 to 1100, so the phone numbers keep their length and do not repeat.
  for (int i = static_cast<int>(crowd.size()); i < 101; ++i) {
    const std::string phone = "1390001" + std::to_string(1000 + i);
    crowd.push_back(p.addUser({0, phone, "群友" + std::to_string(i), "customer"}).id);
  }
  // Both groups take their members from the front of the crowd, so the last user is in the larger
  // one only. Index 0 is the demo user, who asks; members 1 to 5 answer.
  for (size_t size : {size_t(100), size_t(101)}) {
    std::vector<int64_t> members(crowd.begin(), crowd.begin() + static_cast<std::ptrdiff_t>(size));
    const int64_t g = area_chat::createChat(p, "group", "百人团 " + std::to_string(size), members);
    area_chat::postMessage(p, g, me, text("大家看到请回个 1"), false);
    for (size_t i = 1; i < 6; ++i) area_chat::postMessage(p, g, members[i], text("1"), false);
  }
  // Senders rotate by i % 3, so neighbours never share one: ann sends 3334 messages, the demo user
  // and bob 3333 each. The number in each text gives its place in the chat.
  const int64_t history = area_chat::createChat(p, "group", "一万条消息", {ann, me, bob});
  for (int i = 1; i <= 10000; ++i)
    area_chat::postMessage(p, history, i % 3 == 0 ? me : i % 3 == 1 ? ann : bob, text("第 " + std::to_string(i) + " 条"),
                           false);
  const int64_t mixed = area_chat::createChat(p, "group", "只能删自己的", {ann, me, bob});
  // The two senders alternate, so own messages and those of another lie side by side.
  for (int i = 0; i < 3; ++i) {
    area_chat::postMessage(p, mixed, ann, text("安的消息 " + std::to_string(i + 1)), false);
    area_chat::postMessage(p, mixed, me, text("我的消息 " + std::to_string(i + 1)), false);
  }
}

// The fixtures in a group, a private chat and a channel of the demo user.
void seed(fake::FakePlatform& p) {
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  const int64_t ann = p.addUser({0, "13900000002", "安", "customer"}).id;
  const int64_t bob = p.addUser({0, "13900000003", "博", "customer"}).id;
  auto who = [&](From f) { return f == From::me ? me : f == From::ann ? ann : bob; };
  const int64_t group = area_chat::createChat(p, "group", "周末饭搭子", {ann, me, bob});
  const int64_t single = area_chat::createChat(p, "private", "", {me, ann});
  const int64_t channel = area_chat::createChat(p, "channel", "美食频道", {bob, me});
  for (const auto& f : all()) {
    if (f.local != "sent") continue;
    // A copy, because the list is const and shared, and the pin and view counts belong to single
    // chats.
    nlohmann::json fields = f.fields;
    // Two of the group's texts are pinned; the channel's posts carry view counts.
    if (f.name == "text_long" || f.name == "photo_caption") fields["pinned"] = true;
    // Posted before the view count is written below, so the group keeps the fixture's own fields
    // plus the pin.
    area_chat::postMessage(p, group, who(f.from), fields, false);
    // The private chat leaves out bob, who is not a member, and service notes. It posts f.fields
    // rather than the copy, so the pin stays in the group.
    if (f.from != From::bob && f.fields.value("kind", "") != "service")
      area_chat::postMessage(p, single, who(f.from), f.fields, false);
    if (f.from == From::bob) {
      // Derived from the length of the serialised message, so it varies between posts but repeats
      // from run to run: from 1200 up to 1200 + 37 * 49 = 3013. A length of 120 gives 1200 + 37 *
      // 20 = 1940.
      fields["views"] = 1200 + 37 * static_cast<int64_t>(fields.dump().size() % 50);
      area_chat::postMessage(p, channel, bob, fields, false);
    }
  }
  // A video shared by link: the service's web origin is the platform's own under `make run`.
  const std::string link = p.origin() + "/v/" + area_video::kDemoVid;
  nlohmann::json shared = text("这个弹幕视频太好笑了 " + link);
  // The ten characters and the space before the link put it at 11. size() counts bytes, which
  // equals the UTF-16 length only while the link is plain ASCII.
  shared["entities"] = nlohmann::json::array({ent("url", 11, static_cast<int>(link.size()))});
  area_chat::postMessage(p, single, ann, shared, false);
  // A forum post and a forum tag shared by link.
  p.seedFirst("forum");
  // front() needs at least one post, which is why the forum is seeded just before; without that
  // order the list could still be empty.
  const std::string post = p.origin() + "/forum/p/" + p.model<area_forum::Model>().order.front();
  nlohmann::json postLink = text("论坛里这条红烧肉 " + post);
  postLink["entities"] = nlohmann::json::array({ent("url", 9, static_cast<int>(post.size()))});
  area_chat::postMessage(p, single, ann, postLink, false);
  // The tag is percent-encoded, which keeps the link ASCII and lets size() serve as the entity
  // length below.
  const std::string tag = p.origin() + "/forum/t/%E7%BE%8E%E9%A3%9F";
  nlohmann::json tagLink = text("还有这个话题 " + tag);
  tagLink["entities"] = nlohmann::json::array({ent("url", 7, static_cast<int>(tag.size()))});
  area_chat::postMessage(p, single, ann, tagLink, false);
  seedMore(p, me, ann, bob);
}

}  // namespace
}  // namespace chat_fixtures

// Installs no routes: the empty function fills the install slot, and the area contributes only its
// seed.
FAKE_PLATFORM_AREA(chat_fixtures, [](fake::FakePlatform&) {}, chat_fixtures::seed);
