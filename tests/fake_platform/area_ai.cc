// /ai/v1: bots (a username ending in "bot", "client" or "server" mode, at most three per
// user), limits, the probe, and writing tasks for active client-mode bots, each answered
// once under the id it was handed out with.
#include "area_ai.h"

#include <algorithm>

#include "area_auth.h"

namespace area_ai {

using fake::HttpError;
using fake::Reply;

namespace {

// Searches only the caller's own list, so another user's bot gives the same 404 as an unknown id.
// The result refers into the stored vector: changes through it persist, and it must not be used
// after a bot is added to or removed from that list.
json& ownedBot(fake::FakePlatform& p, fake::Request& req) {
  const fake::User& me = p.requireUser(req);
  const int64_t id = fake::pathId(req, "bot");
  for (auto& b : p.model<Model>().bots[me.id])
    if (b["user_id"] == id) return b;
  throw HttpError(404, "机器人不存在");
}

// A missing key, a value that is not a string and an empty string all end in 422 with the caller's
// message.
std::string requiredText(const json& body, const char* key, const char* missing) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) throw HttpError(422, missing);
  return it->get<std::string>();
}

// Tasks queued for the bot go out first, oldest first, and one is made up from the bot's topics
// and persona only when the queue is empty.
json nextTask(Model& m, int64_t bot, const json& b) {
  auto& q = m.queued[bot];
  json t;
  if (!q.empty()) {
    t = q.front();
    q.pop_front();
  } else {
    const bool reply = ++m.lastTask % 2 == 0;
    t = {{"kind", reply ? "reply" : "post"},
         {"prompt", reply ? "有人问:附近哪家面馆好吃?回他一句" : "写一条关于 " + b.value("topics", "生活") + " 的短帖"},
         {"system", b.value("persona", "")}};
  }
  // A queued task that brings its own id keeps it, so the answer can be posted under a known id.
  if (!t.contains("task_id")) t["task_id"] = "t" + std::to_string(++m.lastTask);
  // Only a string id is recorded as open. A task queued with a null id is still handed out, but no
  // answer can match it.
  if (t["task_id"].is_string()) m.open[bot].insert(t["task_id"].get<std::string>());
  return t;
}

}  // namespace

void install(fake::FakePlatform& p) {
  // The handlers keep this reference after install returns, so the model must stay at one address
  // for as long as the routes are served.
  auto& m = p.model<Model>();
  p.route("GET", "/ai/v1/limits", [&p, &m](fake::Request& req) {
    return Reply::json({{"enabled", m.enabled}, {"mine", m.bots[p.requireUser(req).id].size()}, {"per_user", kPerUser}});
  });
  p.route("GET", "/ai/v1/bots", [&p, &m](fake::Request& req) { return Reply::json({{"items", m.bots[p.requireUser(req).id]}}); });
  p.route("POST", "/ai/v1/bots", [&p, &m](fake::Request& req) {
    const fake::User& me = p.requireUser(req);
    const json b = req.objectBody();
    const std::string name = requiredText(b, "name", "请给它起个名字");
    const std::string username = requiredText(b, "username", "请填 Corvane号");
    // The length test guards the subtraction, which would wrap around for shorter names. For
    // "my_bot" the comparison starts at offset 3 and matches; "bot" alone passes as well.
    if (username.size() < 3 || username.compare(username.size() - 3, 3, "bot") != 0)
      throw HttpError(422, "Corvane号必须以 bot 结尾");
    const json mode = b.value("mode", json());
    if (mode != "client" && mode != "server") throw HttpError(422, "模式只能是 client 或 server");
    // Refuses 2.5 and "2" as well as a missing value, which reads as null.
    if (!b.value("posts_per_day", json()).is_number_integer() || !b.value("replies_per_day", json()).is_number_integer())
      throw HttpError(422, "每天的条数要是整数");
    auto& mine = m.bots[me.id];
    // With kPerUser at 3, the third bot is accepted and the fourth gets 409.
    if (static_cast<int>(mine.size()) >= kPerUser) throw HttpError(409, "机器人数量已达上限");
    // Usernames are unique across all users, so every list is searched, not just the caller's.
    for (const auto& [user, list] : m.bots)
      for (const auto& other : list)
        if (other["username"] == username) throw HttpError(409, "这个 Corvane号已经有人用了");
    json bot = {{"user_id", p.nextId()}, {"name", name}, {"username", username}, {"persona", b.value("persona", "")},
                {"topics", b.value("topics", "")}, {"mode", mode}, {"posts_per_day", b["posts_per_day"]},
                {"replies_per_day", b["replies_per_day"]}, {"posts", 0}, {"active", true}};
    mine.push_back(bot);
    return Reply::json(bot);
  });
  p.route("PATCH", "/ai/v1/bots/{bot}", [&p](fake::Request& req) {
    json& b = ownedBot(p, req);
    const json change = req.objectBody();
    // The whole change is checked before any of it is applied, so a refused request leaves the bot
    // as it was. An empty object passes and changes nothing.
    for (const auto& [k, v] : change.items()) {
      if (k != "active") throw HttpError(422, "只能改 active");
      if (!v.is_boolean()) throw HttpError(422, "active 要是布尔值");
    }
    b.update(change);
    return Reply::json(b);
  });
  p.route("DELETE", "/ai/v1/bots/{bot}", [&p, &m](fake::Request& req) {
    // This must be a copy: std::remove shifts the elements while comparing, and a reference into
    // the vector could change value midway.
    const json b = ownedBot(p, req);
    auto& mine = m.bots[p.requireUser(req).id];
    mine.erase(std::remove(mine.begin(), mine.end(), b), mine.end());
    // Ids still waiting for an answer go with the bot, while the texts it submitted stay in
    // posted.
    m.open.erase(b["user_id"].get<int64_t>());
    return Reply::json({{"ok", true}});
  });
  // The service reaches only a server-mode bot's address; a client-mode bot's model is
  // on the user's device.
  p.route("POST", "/ai/v1/bots/{bot}/probe", [&p, &m](fake::Request& req) {
    const json& b = ownedBot(p, req);
    const int64_t id = b["user_id"];
    // A failed probe is an ordinary reply with ok false, not an HTTP error.
    if (b["mode"] != "server") return Reply::json({{"ok", false}, {"error", "本机模式的号服务端探不了"}});
    if (auto it = m.probeError.find(id); it != m.probeError.end()) {
      return Reply::json({{"ok", false}, {"error", it->second}});  // "" too: a probe that caught no reason
    }
    return Reply::json({{"ok", true}, {"reply", "你好,我在。"}});
  });
  p.route("GET", "/ai/v1/bots/{bot}/task", [&p, &m](fake::Request& req) {
    const json& b = ownedBot(p, req);
    // Tested before nextTask is called, so a poll that gets no work neither uses up a queued task
    // nor moves the task counter.
    if (!m.enabled || m.taskless || !b.value("active", false) || b["mode"] != "client")
      return Reply::json({{"task", nullptr}});
    return Reply::json({{"task", nextTask(m, b["user_id"].get<int64_t>(), b)}});
  });
  p.route("POST", "/ai/v1/bots/{bot}/task/{task}", [&p, &m](fake::Request& req) {
    json& b = ownedBot(p, req);
    const int64_t id = b["user_id"];
    auto& open = m.open[id];
    // An answered id has left the set, so a second answer gets the same 404 as an id that was
    // never handed out.
    if (!open.count(req.param("task"))) throw HttpError(404, "这件活儿不存在或已过期");
    // The text is checked before the id is erased, so an empty answer leaves the task open for
    // another try.
    const std::string text = requiredText(req.objectBody(), "text", "内容不能为空");
    open.erase(req.param("task"));
    m.posted[id].push_back(text);
    b["posts"] = b.value("posts", 0) + 1;
    return Reply::json({{"ok", true}, {"text", text}});
  });
}

void seed(fake::FakePlatform& p) {
  auto& m = p.model<Model>();
  // demoUser creates the account if it is not there yet, so this seed does not depend on the auth
  // area being seeded first.
  const int64_t demo = area_auth::demoUser(p);
  // One bot of each mode, so both the probe and the task route have a subject, with room for one
  // more under the limit of 3.
  m.bots[demo] = {{{"user_id", 501}, {"name", "早安机器人"}, {"username", "morning_bot"}, {"persona", "温暖,爱说早安"},
                   {"topics", "生活,早餐"}, {"mode", "server"}, {"posts_per_day", 2}, {"replies_per_day", 5},
                   {"posts", 12}, {"active", true}},
                  {{"user_id", 502}, {"name", "夜宵搭子"}, {"username", "yexiao_bot"},
                   {"persona", "你是一位爱做饭的成都上班族,说话简短、爱吐槽价格"}, {"topics", "做饭,外卖,夜宵"},
                   {"mode", "client"}, {"posts_per_day", 2}, {"replies_per_day", 5}, {"posts", 3}, {"active", true}}};
}

}  // namespace area_ai

FAKE_PLATFORM_AREA(ai, area_ai::install, area_ai::seed);
