// The bot runner against the loopback fakes: one tick end to end (pull, local model, post),
// median of 50, beside a bare libsoup POST of the same body to the same model server in
// the same run (ratio, goal at most 1.5); and resident memory after 100 ticks (goal:
// under 1 MB above the 10th tick's).
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ai/bot_runner.h"
#include "app/ai/local_model.h"
#include "area_ai.h"
#include "fake_bench.h"
#include "fake_model_server.h"
#include "frame_stats.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

using frame_stats::Clock;
using frame_stats::msSince;

namespace {

// VmRSS of this process in bytes.
int64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One request on a plain session (libsoup's defaults), read whole; the reply's body.
// With `kept`, a POST too may go on a kept connection (libsoup opens a new one otherwise).
std::string bareSend(SoupSession* session, const char* method, const std::string& url, const std::string& body,
                     const std::string& token = "", bool kept = false) {
  SoupMessage* msg = soup_message_new(method, url.c_str());
  if (kept) soup_message_add_flags(msg, SOUP_MESSAGE_IDEMPOTENT);
  if (!token.empty())
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + token).c_str());
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
    g_bytes_unref(bytes);
  }
  struct Out {
    bool done = false;
    std::string body;
  } out;
  soup_session_send_and_read_async(
      session, msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer d) {
        auto* o = static_cast<Out*>(d);
        if (GBytes* reply = soup_session_send_and_read_finish(SOUP_SESSION(src), res, nullptr)) {
          gsize n = 0;
          const auto* data = static_cast<const char*>(g_bytes_get_data(reply, &n));
          o->body.assign(data ? data : "", n);
          g_bytes_unref(reply);
        }
        o->done = true;
      },
      &out);
  test_loop::runUntil([&] { return out.done; });
  g_object_unref(msg);
  return out.body;
}

void barePost(SoupSession* session, const std::string& url, const std::string& body) {
  bareSend(session, "POST", url, body);
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  auto& fp = setup.fp;
  secrets::forceFallback(true);  // no key: nothing to store
  fake::ModelServer model;
  auto [user, token] = fp.signedInUser("跑分用户");
  ApiClient api(fp.origin());
  api.testSession({.token = token, .userId = user.id, .name = user.name, .role = "customer"});
  const int64_t bot = fp.nextId();
  fp.model<area_ai::Model>().bots[user.id].push_back(
      {{"user_id", bot}, {"name", "跑分"}, {"username", "bench_bot"}, {"persona", "说话简短"}, {"topics", "夜宵"},
       {"mode", "client"}, {"posts_per_day", 2}, {"replies_per_day", 5}, {"posts", 0}, {"active", true}});
  test_loop::await(LocalModel(model.endpoint(), "bench-model", "").save(prefs::instance()));

  auto runner = BotRunner::create(api, prefs::instance(), bot);
  for (int i = 0; i < 5; ++i) test_loop::await(runner->tick());  // warm: connections, caches
  std::vector<double> ticks;
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    test_loop::await(runner->tick());
    ticks.push_back(msSince(t));
  }

  // The same body the tick sent, posted bare.
  const std::string body = model.requests().back().body;
  const std::string url = model.endpoint() + "/chat/completions";
  SoupSession* session = soup_session_new();
  for (int i = 0; i < 5; ++i) barePost(session, url, body);
  std::vector<double> bare;
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    barePost(session, url, body);
    bare.push_back(msSince(t));
  }
  // The same POST on a kept connection, as the tick sends its own.
  std::vector<double> bareKept;
  for (int i = 0; i < 55; ++i) {
    const auto t = Clock::now();
    bareSend(session, "POST", url, body, "", true);
    if (i >= 5) bareKept.push_back(msSince(t));
  }
  // The floor: the tick's three round trips as bare requests (pull, model, submit), on
  // kept connections.
  const std::string taskUrl = fp.origin() + "/ai/v1/bots/" + std::to_string(bot) + "/task";
  auto bareTick = [&] {
    const auto task = nlohmann::json::parse(bareSend(session, "GET", taskUrl, "", token), nullptr, false);
    const std::string id = task.is_object() && task["task"].is_object() ? task["task"].value("task_id", "") : "";
    bareSend(session, "POST", url, body, "", true);
    bareSend(session, "POST", taskUrl + "/" + id, nlohmann::json{{"text", "好"}}.dump(), token, true);
  };
  std::vector<double> floor;
  for (int i = 0; i < 55; ++i) {
    const auto t = Clock::now();
    bareTick();
    if (i >= 5) floor.push_back(msSince(t));
  }
  frame_stats::print("one tick end to end (pull, model, post)", ticks);
  frame_stats::print("bare libsoup POST of the same body", bare);
  frame_stats::print("the same, on a kept connection", bareKept);
  frame_stats::print("floor: the three requests bare, kept", floor);
  std::printf("ratio tick / bare POST: %.2f (goal <= 1.5)\n", median(ticks) / std::max(1e-9, median(bare)));
  std::printf("ratio tick / bare POST on a kept connection: %.2f\n", median(ticks) / std::max(1e-9, median(bareKept)));
  std::printf("ratio tick / floor: %.2f\n", median(ticks) / std::max(1e-9, median(floor)));

  auto fresh = BotRunner::create(api, prefs::instance(), bot);
  int64_t at10 = 0;
  auto& posted = fp.model<area_ai::Model>().posted[bot];
  posted.clear();
  size_t postedCount = 0;
  for (int i = 1; i <= 100; ++i) {
    test_loop::await(fresh->tick());
    // What the fakes keep of each request is theirs, not the client's: let it go.
    fp.clearRequests();
    model.clearRequests();
    postedCount += posted.size();
    posted.clear();
    if (i == 10) at10 = residentBytes();
  }
  const int64_t at100 = residentBytes();
  std::printf("resident after 10 ticks: %.2f MB, after 100: %.2f MB, growth %.3f MB (goal < 1 MB)\n", at10 / 1048576.0,
              at100 / 1048576.0, (at100 - at10) / 1048576.0);
  std::printf("(%zu texts posted)\n", postedCount);
  runner->dispose();
  fresh->dispose();
  g_object_unref(session);
  return 0;
}
