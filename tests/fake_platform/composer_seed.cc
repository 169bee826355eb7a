// The demo user's chats for the composer in `make run`: a group of 12 (some without
// usernames, Chinese names) with two bots, one with commands and one with a mini-app
// menu; a group where a restriction silences the demo user; a saved draft with styles.
#include <string>

#include "area_auth.h"
#include "area_chat.h"
#include "area_chat_extras.h"
#include "fake_platform.h"

namespace composer_seed {
namespace {

using json = nlohmann::json;

void seed(fake::FakePlatform& p) {
  p.seedFirst("chat_admin");
  const int64_t me = area_auth::demoUser(p);
  auto& m = p.model<area_chat::Model>();
  const std::pair<const char*, const char*> people[] = {
      {"李小厨", "li_chef"}, {"张三", ""},     {"王五", "wangwu"}, {"陈大米", ""},  {"Alice", "alice"},
      {"赵吃吃", "zhao"},    {"孙甜甜", ""},   {"Bob", "bob"},     {"周辣辣", ""}, {"吴面面", "wu_noodle"}};
  std::vector<int64_t> members{me};
  for (size_t i = 0; i < std::size(people); ++i) {
    const int64_t id = p.addUser({0, "1390000031" + std::to_string(i), people[i].first, "customer"}).id;
    if (*people[i].second) m.users[id].username = people[i].second;
    members.push_back(id);
  }
  const int64_t helper = p.addUser({0, "13900000330", "外卖小助手", "customer"}).id;
  const int64_t shop = p.addUser({0, "13900000331", "点单小程序", "customer"}).id;
  m.users[helper].username = "takeout_bot";
  members.push_back(helper);
  members.push_back(shop);
  const int64_t group = area_chat::createChat(p, "group", "周末聚餐群", members);
  area_chat::setBots(
      p, group,
      json::array({{{"user_id", helper}, {"name", "外卖小助手"}, {"username", "takeout_bot"},
                    {"commands", {{{"command", "order"}, {"description", "下单"}}, {{"command", "track"}, {"description", "查骑手"}},
                                  {{"command", "help"}, {"description", "帮助"}}}},
                    {"menu_button", {{"type", "commands"}}}},
                   {{"user_id", shop}, {"name", "点单小程序"}, {"commands", json::array()},
                    {"menu_button", {{"type", "web_app"}, {"text", "点单"}, {"app_id", "kv0123456789abcdef"}}}}}));
  area_chat::postMessage(p, group, members[1], {{"kind", "text"}, {"text", "周六去吃火锅吗?@" + std::string("alice")}}, false);
  // The saved draft comes back with its styles.
  m.users[me].dialogs[group].my["draft"] = {
      {"text", "周六 晚上七点 老地方"},
      {"entities", json::array({{{"type", "bold"}, {"offset", 0}, {"length", 2}},
                                {{"type", "italic"}, {"offset", 3}, {"length", 4}}})}};

  const int64_t quiet = area_chat::createChat(p, "group", "团购通知群", {members[1], me});
  m.chats[quiet].silenced.insert(me);
  area_chat::postMessage(p, quiet, members[1], {{"kind", "text"}, {"text", "今天团购截止到晚上九点"}}, false);
}

}  // namespace
}  // namespace composer_seed

FAKE_PLATFORM_AREA(composer_seed, [](fake::FakePlatform&) {}, composer_seed::seed);
