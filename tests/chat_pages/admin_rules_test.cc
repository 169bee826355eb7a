// The administration rules without a window: rights and permissions tables, the texts
// built from settings and rows, request bodies, the member sheet's entries and the
// people picker's assembly.
#include <gtest/gtest.h>

#include "app/chat/pages/admin/chat_admin_rules.h"

namespace {

// A member row as the member list reads it.
chat::ChatMember row(const std::string& role, const std::string& title = "", chat::Json rights = nullptr) {
  // The rights stay null unless a test gives some, which stands for a row that has none of its
  // own.
  return {.user = {}, .role = role, .title = title, .rights = std::move(rights)};
}

using chat::Json;
using namespace chat_admin;

// Only the named permissions are set, and to true; the others are missing, not false. The role is
// separate from them, so a test can combine an owner with no permissions or a member with some.
chat::ChatInfo chatWith(const std::string& type, const std::vector<std::string>& perms, const std::string& role = "member") {
  chat::ChatInfo c;
  c.id = 7;
  c.type = type;
  c.title = "家庭群";
  for (const auto& p : perms) c.perms[p] = true;
  c.my.role = role;
  return c;
}

std::vector<std::string> keysOf(const std::vector<Right>& rights) {
  std::vector<std::string> out;
  for (const auto& r : rights) out.emplace_back(r.key);
  return out;
}

// Bodies are compared as dumped text, so the order of the keys counts as much as their values.
// Json keeps the order of insertion here, which is the order of the rights table and not the
// alphabet.
TEST(AdminRights, PerTypeInitialValuesAndEditable) {
  EXPECT_EQ(keysOf(rightsFor("channel")),
            (std::vector<std::string>{"change_info", "delete_messages", "ban_users", "invite_users", "pin_messages",
                                      "add_admins", "post_messages", "edit_messages"}));
  EXPECT_EQ(keysOf(rightsFor("group")), (std::vector<std::string>{"change_info", "delete_messages", "ban_users",
                                                                   "invite_users", "pin_messages", "add_admins", "anonymous"}));
  struct Case {
    const char* what;
    std::string type;
    chat::ChatMember entry;
    std::string want;
  } cases[] = {
      {"a member gets the defaults", "group", row("member"),
       R"({"change_info":true,"delete_messages":true,"ban_users":true,"invite_users":true,"pin_messages":true,"add_admins":false,"anonymous":false})"},
      {"an admin without rights: all off", "channel", row("admin"),
       R"({"change_info":false,"delete_messages":false,"ban_users":false,"invite_users":false,"pin_messages":false,"add_admins":false,"post_messages":false,"edit_messages":false})"},
      {"an admin's own: true only for true", "group",
       row("admin", "", {{"ban_users", true}, {"pin_messages", "yes"}, {"anonymous", true}}),
       R"({"change_info":false,"delete_messages":false,"ban_users":true,"invite_users":false,"pin_messages":false,"add_admins":false,"anonymous":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(initialRights(c.type, c.entry).dump(), c.want) << c.what;

  // The owner has no rights listed and may still edit add_admins. An administrator needs the right
  // itself to be true, so ban_users set to false and add_admins left out are refused alike.
  chat::MyState owner, admin;
  owner.role = "owner";
  admin.role = "admin";
  admin.rights = {{"invite_users", true}, {"ban_users", false}};
  EXPECT_TRUE(rightEditable(owner, "add_admins"));
  EXPECT_TRUE(rightEditable(admin, "invite_users"));
  EXPECT_FALSE(rightEditable(admin, "ban_users"));
  EXPECT_FALSE(rightEditable(admin, "add_admins"));
}

// A custom title wins over the role's name, the owner's included. Without a known chat the group's
// wording is used. A row taps only if the chat is known, the user has add_admins in it and the row
// is not the owner's.
TEST(AdminRights, AdminRowsSubtitleAndTap) {
  const chat::ChatInfo group = chatWith("group", {"add_admins"});
  const chat::ChatInfo channel = chatWith("channel", {});
  struct Case {
    const chat::ChatInfo* chat;
    chat::ChatMember entry;
    std::string subtitle;
    bool taps;
  } cases[] = {
      {&group, row("owner"), "群主", false},
      {&channel, row("owner"), "所有者", false},
      {nullptr, row("owner"), "群主", false},
      {&group, row("admin", "值班"), "值班", true},
      {&group, row("owner", "家长"), "家长", false},
      {&channel, row("admin"), "管理员", false},
      {nullptr, row("admin"), "管理员", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adminSubtitle(c.chat, c.entry), c.subtitle) << c.entry.role << c.entry.title;
    EXPECT_EQ(adminRowTaps(c.chat, c.entry), c.taps) << c.entry.role << c.entry.title;
  }
}

TEST(ChatPermissions, DefaultsSlowLabelsAndBodies) {
  const Settings none = Settings::from(Json::object());
  EXPECT_EQ(none.perms.dump(),
            R"({"send_messages":true,"send_media":true,"send_stickers":true,"send_polls":true,"embed_links":true,"invite_users":true,"pin_messages":false,"change_info":false})");
  EXPECT_TRUE(none.history);
  EXPECT_TRUE(none.reactions);
  struct Slow {
    int seconds;
    std::string label, subtitle;
  } slows[] = {{120, "2 分钟", "每人每 2 分钟 只能发一条"},
               {90, "1 分钟", "每人每 1 分钟 只能发一条"},
               {7200, "2 小时", "每人每 2 小时 只能发一条"},
               {45, "45 秒", "每人每 45 秒 只能发一条"},
               {0, "0 秒", "关闭"}};
  for (const Slow& s : slows) {
    EXPECT_EQ(slowLabel(s.seconds), s.label);
    EXPECT_EQ(slowSubtitle(s.seconds), s.subtitle);
  }
  EXPECT_EQ(slowChipLabel(0), "关");
  EXPECT_EQ(slowChipLabel(900), "15 分钟");
  // A channel's settings keep the group keys they were loaded with; all seven go, in order.
  const Settings loaded = Settings::from({{"slow_mode", 30.7}, {"join_by_request", true}, {"history_visible", false},
                                          {"signatures", true}, {"reactions", "none"},
                                          {"default_perms", {{"send_media", false}, {"pin_messages", true}}}});
  EXPECT_EQ(loaded.body().dump(),
            R"({"settings":{"default_perms":{"send_messages":true,"send_media":false,"send_stickers":true,"send_polls":true,"embed_links":true,"invite_users":true,"pin_messages":true,"change_info":false},"slow_mode":30,"join_by_request":true,"history_visible":false,"protected":false,"signatures":true,"reactions":"none"}})");
  // Reactions are held as a yes or no and written as a word: yes, the default, goes out as
  // \"all\", and the previous case shows \"none\" being kept.
  EXPECT_EQ(none.body()["settings"]["reactions"], "all");
}

// Covers the short texts of the chat's information page: the permissions summary, the link to
// share, the label beside a member and the notice about people who could not be added.
TEST(ChatInfoRules, SummaryLinksLabelsAndNotices) {
  struct Summary {
    Json settings;
    // Parts that apply are joined in a fixed order, and if none does the text says default. A slow
    // mode of 0 adds nothing, 10.9 is shown as 10, and the text \"yes\" does not count as join
    // approval.
    std::string want;
  } summaries[] = {{Json::object(), "默认"},
                   {{{"slow_mode", 30}, {"join_by_request", true}}, "慢速 30 秒 · 入群要审批"},
                   {{{"slow_mode", 0}, {"protected", true}}, "禁止转发"},
                   {{{"slow_mode", 10.9}, {"join_by_request", "yes"}, {"protected", true}}, "慢速 10 秒 · 禁止转发"}};
  for (const Summary& s : summaries) EXPECT_EQ(permsSummary(s.settings), s.want) << s.settings.dump();

  // The first link is primary but revoked and the second is not primary, so the third is the
  // answer. With the first two alone there is none, as a revoked link is never offered in its
  // place.
  const std::vector<Json> invites = {
      {{"url", "u1"}, {"is_primary", true}, {"revoked", true}},
      {{"url", "u2"}, {"is_primary", false}},
      {{"url", "u3"}, {"is_primary", true}, {"revoked", false}},
  };
  EXPECT_EQ(primaryInvite(invites), "u3");
  EXPECT_EQ(primaryInvite({invites[0], invites[1]}), std::nullopt);

  chat::ChatInfo group = chatWith("group", {});
  chat::ChatInfo channel = chatWith("channel", {});
  EXPECT_EQ(memberLabel(group, row("owner")), "群主");
  EXPECT_EQ(memberLabel(channel, row("owner")), "所有者");
  EXPECT_EQ(memberLabel(group, row("admin", "值班")), "值班");
  // Being restricted outranks a custom title, so the title given here does not show. An ordinary
  // member has no label at all.
  EXPECT_EQ(memberLabel(group, row("restricted", "值班")), "被限制");
  EXPECT_EQ(memberLabel(group, row("member")), std::nullopt);
  EXPECT_TRUE(showsMembers(group));
  EXPECT_FALSE(showsMembers(channel));
  // A channel hides its members from ordinary readers; the is_admin permission is what brings the
  // list back.
  EXPECT_TRUE(showsMembers(chatWith("channel", {"is_admin"})));

  EXPECT_EQ(shareText("家庭群", "https://x/@a"), "加入「家庭群」:https://x/@a");
  // The number is the length of the skipped list, here two ids. An empty list and a missing key
  // both mean that there is nothing to tell.
  EXPECT_EQ(skippedNotice({{"skipped", {1, 2}}}), "有 2 人设置了不让直接拉进群,把邀请链接发给他们吧");
  EXPECT_EQ(skippedNotice({{"skipped", Json::array()}}), std::nullopt);
  EXPECT_EQ(skippedNotice(Json::object()), std::nullopt);
}

TEST(MemberSheet, EntriesFollowRightsTypeAndRoles) {
  // Joins the entries into one string of label=key pairs, so a single comparison covers which
  // entries there are, their order, their wording and their keys.
  auto labels = [](const chat::ChatInfo& c, const chat::ChatMember& member) {
    std::string out;
    for (const auto& e : memberEntries(c, member)) out += (out.empty() ? "" : ",") + e.label + "=" + e.key;
    return out;
  };
  const chat::ChatMember member = row("member"), admin = row("admin"), owner = row("owner"), restricted = row("restricted"),
                         noRole = row("");
  // Entries depend on the user's permissions, the chat's type and the role of the row. Restricting
  // needs a group and someone who is not an administrator, and a restricted member gets the
  // reverse entry instead. The owner's row has the profile alone. Handing the chat over follows
  // the user's role as owner, not their permissions.
  struct Case {
    const char* what;
    chat::ChatInfo chat;
    chat::ChatMember member;
    std::string want;
  } cases[] = {
      {"add_admins only, an ordinary member", chatWith("group", {"add_admins"}, "admin"), member,
       "查看资料=profile,设为管理员=promote"},
      {"both rights on an admin: no restriction", chatWith("group", {"add_admins", "ban_users"}, "admin"), admin,
       "查看资料=profile,修改管理员权限=promote,取消管理员=demote,移出=kick,封禁=ban"},
      {"a channel never restricts", chatWith("channel", {"ban_users"}, "admin"), member, "查看资料=profile,移出=kick,封禁=ban"},
      {"a restricted member is unrestricted", chatWith("group", {"ban_users"}, "admin"), restricted,
       "查看资料=profile,解除限制=unrestrict,移出=kick,封禁=ban"},
      {"the owner's row: profile only", chatWith("group", {"ban_users", "add_admins"}, "owner"), owner, "查看资料=profile"},
      {"the owner on an admin of a channel", chatWith("channel", {"ban_users", "add_admins"}, "owner"), admin,
       "查看资料=profile,修改管理员权限=promote,取消管理员=demote,移出=kick,封禁=ban,转让频道=transfer"},
      {"the owner without rights still transfers", chatWith("group", {}, "owner"), noRole, "查看资料=profile,转让群主=transfer"},
      {"no rights, no role", chatWith("group", {}), noRole, "查看资料=profile"},
      {"a member map without role counts as ordinary", chatWith("group", {"ban_users"}, "admin"), noRole,
       "查看资料=profile,限制发言=restrict,移出=kick,封禁=ban"},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.chat, c.member), c.want) << c.what;
  // The user's role is plain member here, yet the ban entry appears, because the permission
  // decides and not the role. It comes last, so back() finds it.
  const auto entries = memberEntries(chatWith("group", {"ban_users"}), member);
  EXPECT_TRUE(entries.back().danger);
  EXPECT_EQ(entries.back().subtitle, "移出并且不能通过链接再加入");
}

TEST(Invites, SubtitlesAndCreation) {
  struct Case {
    const char* what;
    Json link;
    std::string want;
  } cases[] = {
      {"primary, 3 uses", {{"is_primary", true}, {"title", nullptr}, {"usage_count", 3}, {"usage_limit", nullptr}},
       "主链接 · 已用 3 次"},
      {"named, limited, approval, expiry",
       {{"is_primary", false}, {"title", "Team"}, {"usage_count", 2}, {"usage_limit", 10}, {"requires_approval", true},
        {"expire_at", "2025-03-01T10:30:00Z"}},
       "Team · 已用 2/10 次 · 需审批 · 到期 2025-03-01 18:30"},
      {"an expiry that does not parse", {{"usage_count", 0}, {"expire_at", "later"}}, "已用 0 次 · 到期 "},
  };
  for (const Case& c : cases) EXPECT_EQ(inviteSubtitle(c.link), c.want) << c.what;

  // The current time is passed in, so the expected expiry can be written out as a fixed text.
  const chat::WallTime now = *chat::lenient::_time(Json("2025-03-07T12:00:00Z"));
  // The two numbers are positions in the dialog's lists, not amounts. Position 0 means no expiry
  // and no limit; below, position 2 means one day in the first list and 10 uses in the second. A
  // title of spaces alone becomes empty.
  const NewInvite plain = newInviteAt("  ", 0, 0, false, now);
  EXPECT_EQ(plain.title, "");
  EXPECT_FALSE(plain.expiry);
  EXPECT_FALSE(plain.usageLimit);
  const NewInvite day = newInviteAt(" 春节 ", 2, 2, true, now);
  EXPECT_EQ(day.title, "春节");
  EXPECT_EQ(chat::lenient::utcIso(*day.expiry), "2025-03-08T12:00:00.000Z");
  EXPECT_EQ(day.usageLimit, 10);
  EXPECT_TRUE(day.requiresApproval);
}

TEST(Restriction, DefaultsAndForever) {
  const chat::WallTime now = *chat::lenient::_time(Json("2025-03-07T12:00:00Z"));
  // The defaults take away sending messages and leave the other permissions on, and duration 1 is
  // one day. Position 3 is the permanent one, for which until stays empty instead of holding a far
  // date.
  const Restriction r = restrictionAt(restrictionDefaults(), 1, now);
  EXPECT_EQ(r.perms.dump(),
            R"({"send_messages":false,"send_media":true,"send_stickers":true,"send_polls":true,"embed_links":true,"invite_users":true,"pin_messages":true,"change_info":true})");
  EXPECT_EQ(chat::lenient::utcIso(*r.until), "2025-03-08T12:00:00.000Z");
  EXPECT_EQ(restrictionDurations()[3].label, std::string("永久"));
  EXPECT_FALSE(restrictionAt(restrictionDefaults(), 3, now).until);
}

// The fields of Edit are title, description, photo, username and whether the chat is public. The
// photo is sent only when it differs from the stored one, while the username is sent each time and
// is empty for a private chat, whatever was typed.
TEST(EditChat, Bodies) {
  struct Case {
    const char* what;
    Edit e;
    std::string storePhoto;
    std::string want;
  } cases[] = {
      {"private: an empty username", {" 家庭群 ", "简介", "p.jpg", "family", false}, "p.jpg",
       R"({"title":"家庭群","about":"简介","username":""})"},
      {"public with an empty field", {"群", "", "p.jpg", "", true}, "p.jpg", R"({"title":"群","about":"","username":""})"},
      {"the first at sign goes, spaces too", {"群", " 关于 ", "", "  @fam@ily  ", true}, "",
       R"({"title":"群","about":"关于","username":"fam@ily"})"},
      {"an at sign inside the name", {"群", "", "", "fa@mily", true}, "", R"({"title":"群","about":"","username":"family"})"},
      {"a new photo", {"群", "", "/m/new.jpg", "x", true}, "/m/old.jpg",
       R"({"title":"群","about":"","photo":"/m/new.jpg","username":"x"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(editBody(c.e, c.storePhoto).dump(), c.want) << c.what;
  // The web host without its scheme, then "/@".
  EXPECT_EQ(publicLinkPrefix().find("://"), std::string::npos);
  EXPECT_EQ(publicLinkPrefix().substr(publicLinkPrefix().size() - 2), "/@");
  // The refusal is recognised by its wording, so this text has to match what the server sends;
  // another refusal must not offer the identity check.
  EXPECT_TRUE(needsIdentity("设置公开链接要先完成实名认证"));
  EXPECT_FALSE(needsIdentity("没有权限"));
}

TEST(PeoplePicker, AssemblyFilterAndOrder) {
  auto user = [](int64_t id, std::string name, std::optional<std::string> username = std::nullopt, bool bot = false) {
    chat::ChatUser u;
    u.id = id;
    u.name = std::move(name);
    u.username = std::move(username);
    u.isBot = bot;
    return u;
  };
  auto privateWith = [](chat::ChatUser peer, bool archived = false) {
    auto c = std::make_shared<chat::ChatInfo>();
    c->type = "private";
    c->peer = std::make_shared<chat::ChatUser>(std::move(peer));
    c->my.archived = archived;
    return c;
  };
  auto group = std::make_shared<chat::ChatInfo>();
  group->type = "group";
  // Contacts come first, then the peers of private chats. Person 1 is in both and appears once, 3
  // is left out by request, and the group has no peer to offer. A bot among the contacts stays,
  // while bot 5, known from a chat only, does not, which gives 1, 2, 4, 6.
  const std::vector<chat::ChatUser> contacts = {user(1, "Anna"), user(2, "助手", std::nullopt, true), user(3, "小林")};
  // The store's sorted list leaves archived chats out before they reach the picker.
  const std::vector<chat::ChatPtr> chats = {privateWith(user(1, "Anna")), privateWith(user(4, "Bob", "bob_k")),
                                            privateWith(user(5, "机器人", std::nullopt, true)), group,
                                            privateWith(user(6, "小周"))};
  std::vector<int64_t> ids;
  for (const auto& u : pickablePeople(contacts, chats, {3})) ids.push_back(u.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 4, 6}));

  EXPECT_TRUE(passesFilter(user(4, "Bob", "bob_k"), ""));
  EXPECT_TRUE(passesFilter(user(4, "Bob", "bob_k"), "ob_"));
  EXPECT_TRUE(passesFilter(user(4, "Bob", "bob_k"), "Bo"));
  EXPECT_FALSE(passesFilter(user(4, "Bob", "bob_k"), "BOB"));
  chat::ChatUser aliased = user(7, "Wang");
  // An alias takes the place of the name in the search, so the person is found by the alias and no
  // longer by their own name.
  aliased.contactAlias = "老王";
  EXPECT_TRUE(passesFilter(aliased, "老"));
  EXPECT_FALSE(passesFilter(aliased, "Wang"));

  std::vector<int64_t> selected;
  // Traced: 10 gives {10}, 20 gives {10, 20}, the second 10 removes it and the third appends it
  // again, which ends as {20, 10}.
  for (int64_t id : {10, 20, 10, 10}) toggleSelected(selected, id);
  EXPECT_EQ(selected, (std::vector<int64_t>{20, 10}));
  EXPECT_EQ(pickerTitle("添加成员", 0), "添加成员");
  EXPECT_EQ(pickerTitle("添加成员", 2), "已选 2 人");
}

}  // namespace
