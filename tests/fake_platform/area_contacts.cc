// The demo user's people and chats for the contacts, new-chat and forward pages: 30
// contacts (four online, a bot, one who allows no direct adds), a stranger found by phone
// and one whose privacy hides them from phone lookups, and 60 chats in all (the chat
// seed's archived ones among them), with a channel the user only reads.
#include "area_auth.h"
#include "area_chat.h"
#include "area_chat_extras.h"

namespace area_contacts {
namespace {

using json = nlohmann::json;

constexpr size_t kContacts = 30, kChats = 60;

void seed(fake::FakePlatform& p) {
  p.seedFirst("chat_admin");
  const int64_t me = area_auth::demoUser(p);
  area_chat::Model& m = p.model<area_chat::Model>();
  std::set<int64_t>& contacts = m.users[me].contacts;
  const char* names[] = {"陈晓", "林小满", "赵磊", "孙悦", "周婷", "吴昊", "郑凯", "王芳", "冯雪", "何静", "许诺", "韩梅",
                         "曹阳", "邓超然", "彭湃", "蒋欣", "沈星", "宋佳", "唐宁", "叶子", "罗伊", "梁晨", "高飞", "马丽",
                         "胡桃", "郭子", "秦川", "钟意", "谢安"};
  std::vector<int64_t> added;
  int phone = 0;
  for (const char* n : names) {
    if (contacts.size() + 1 >= kContacts) break;
    const int64_t id = p.addUser({0, "1393000" + std::to_string(1000 + phone++), n, "customer"}).id;
    contacts.insert(id);
    added.push_back(id);
  }
  const int64_t bot = p.addUser({0, "13930009999", "外卖提醒", "customer"}).id;
  m.users[bot].username = "meal_notice_bot";
  area_chat::profileCard(p, bot) = {{"is_bot", true}, {"bio", "下单后提醒你取餐"}};
  contacts.insert(bot);
  for (size_t i = 0; i < 4 && i < added.size(); ++i) area_chat::profileCard(p, added[i])["last_seen"] = {{"online", true}};
  if (added.size() > 4) {
    m.users[added[4]].username = "lin_xiaoman";
    m.users[added[5]].refusesDirectAdd = true;
  }

  const int64_t found = p.addUser({0, "13900139000", "周小舟", "customer"}).id;
  m.users[found].username = "zhou_boat";
  area_chat::profileCard(p, found)["bio"] = "周末爱去菜市场";
  const int64_t hidden = p.addUser({0, "13900139001", "隐身的人", "customer"}).id;
  area_chat::setPrivacy(p, hidden, "phone_search", "nobody");

  const int64_t reader = p.addUser({0, "13930008888", "每日菜价", "customer"}).id;
  const int64_t prices = area_chat::createChat(p, "channel", "每日菜价", {reader, me});
  area_chat::postMessage(p, prices, reader, {{"kind", "text"}, {"text", "今天番茄 3.5 元一斤"}}, false);

  size_t held = 0;
  for (const auto& [id, c] : m.chats) held += c.members.contains(me) ? 1 : 0;
  const char* topics[] = {"家长群", "老家亲戚", "羽毛球", "跑步打卡", "读书会", "同事午饭", "小区团购", "周末爬山",
                          "摄影交流", "猫咪领养", "考研互助", "家装讨论"};
  for (size_t i = 0; held < kChats; ++i, ++held) {
    const std::string title = std::string(topics[i % std::size(topics)]) + (i < std::size(topics) ? "" : std::to_string(i));
    const int64_t other = added[i % added.size()];
    const int64_t id = area_chat::createChat(p, "group", title, {me, other});
    area_chat::postMessage(p, id, other, {{"kind", "text"}, {"text", "大家好"}}, false);
    // A day old: below the seeded chats of today.
    m.chats[id].createdAt = fake::stamp(-60 * 26 - static_cast<int>(i));
    for (auto& [seq, msg] : m.chats[id].messages) msg["created_at"] = fake::stamp(-60 * 26 - static_cast<int>(i));
  }
}

}  // namespace
}  // namespace area_contacts

FAKE_PLATFORM_AREA(contacts, [](fake::FakePlatform&) {}, area_contacts::seed);
