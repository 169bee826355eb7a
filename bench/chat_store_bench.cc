// Chat store figures: frames decoded and applied per second into a store of 500 chats
// with 200 loaded messages each (mixed event types), the same frames pushed over
// loopback by the fake platform's socket (beside the same frames to a bare socket, the
// floor of that figure), the dialog-list cache's save and restore of that store, and the
// memory the store holds.
#include <glib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "area_chat.h"
#include "fake_platform.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "shared/client/web_socket.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using chat::Json;
constexpr int kChats = 500;
constexpr int kLoaded = 200;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

size_t heapInUse() { return mallinfo2().uordblks; }

Json message(int64_t chat, int64_t seq, int64_t sender) {
  return {{"chat_id", chat}, {"seq", seq}, {"kind", seq % 7 == 0 ? "photo" : "text"},
          {"sender", {{"id", sender}, {"name", "用户" + std::to_string(sender)}, {"avatar", ""}}},
          {"text", "第 " + std::to_string(seq) + " 条消息,带一点中文和 emoji 😀"},
          {"entities", seq % 5 == 0 ? Json::array({{{"type", "bold"}, {"offset", 0}, {"length", 3}}}) : Json::array()},
          {"media", seq % 7 == 0 ? Json::array({{{"id", seq}, {"kind", "photo"}, {"w", 640}, {"h", 480}, {"url", "/media/1"}}})
                                 : Json::array()},
          {"created_at", "2025-03-07T09:05:00Z"}};
}

// A store of 500 member chats, each with a loaded window of 200 messages.
void fill(chat::ChatStore& store) {
  for (int c = 1; c <= kChats; ++c) {
    Json j = {{"id", c}, {"type", "group"}, {"title", "群 " + std::to_string(c)}, {"pts", kLoaded}, {"last_seq", kLoaded},
              {"perms", {{"in_chat", true}}}, {"my", {{"role", "member"}}}, {"last_message", message(c, kLoaded, 2)}};
    store.chats.put(c, chat::ChatInfo::parse(j));
    auto& tl = store.timeline(c);
    for (int s = 1; s <= kLoaded; ++s) tl.items.push_back(chat::ChatMessage::parse(message(c, s, 2 + s % 3)));
    tl.loaded = true;
  }
  store.loaded = true;
}

// Event `n` of a chat: mostly new messages, with edits, reactions, reads, views and pins.
Json event(int64_t chat, int64_t pts, int64_t seq) {
  Json data;
  std::string type;
  switch (pts % 10) {
    case 0: type = "edit"; data = message(chat, seq - 1, 2); break;
    case 1: type = "react"; data = {{"seq", seq - 2}, {"actor", 3}, {"emoji", "👍"}, {"added", true},
                                    {"reactions", {{{"emoji", "👍"}, {"count", 2}}}}}; break;
    case 2: type = "read"; data = {{"user_id", 3}, {"seq", seq - 1}}; break;
    case 3: type = "views"; data = {{"seq", seq - 3}, {"views", pts}}; break;
    case 4: type = "pin"; data = {{"seqs", {seq - 4}}, {"pinned", true}}; break;
    default: type = "msg"; data = message(chat, seq, 3); break;
  }
  return {{"t", "ev"}, {"chat_id", chat}, {"pts", pts}, {"type", type}, {"data", data}};
}

std::vector<std::string> frames(int n) {
  std::vector<std::string> out;
  std::vector<int64_t> pts(kChats + 1, kLoaded), seq(kChats + 1, kLoaded);
  for (int i = 0; i < n; ++i) {
    const int64_t c = 1 + i % kChats;
    const Json f = event(c, ++pts[c], seq[c] + 1);
    if (f["type"] == "msg") ++seq[c];
    out.push_back(f.dump());
  }
  return out;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/kv_chat_bench_XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  prefs::useStoreAt(dir + "/prefs.sqlite");
  secrets::forceFallback(true);
  chat::ChatStore& store = chat::ChatStore::instance();

  const size_t heapBefore = heapInUse();
  fill(store);
  const size_t heapAfter = heapInUse();
  std::printf("store of %d chats x %d messages: %.1f MB\n", kChats, kLoaded, (heapAfter - heapBefore) / 1048576.0);

  // Decode and apply in process.
  const int n = 200000;
  const auto texts = frames(n);
  auto t0 = Clock::now();
  // As the socket does: an event frame read straight from its text, any other parsed whole.
  for (const auto& text : texts)
    if (!store.handleEventText(text)) store.handleFrame(Json::parse(text));
  const double inProcess = seconds(t0);
  std::printf("frames decoded and applied: %.0f /s (%d frames, mixed types)\n", n / inProcess, n);

  // Cache save and restore of this store (the save writes the first 200 member chats).
  fake::FakePlatform platform;
  auto [user, token] = platform.signedInUser();
  ApiClient api(platform.origin());
  api.testSession({.token = token, .userId = user.id, .name = user.name, .role = "customer"});
  store.api = std::make_shared<chat::ChatApi>(ApiClient(platform.origin()));
  store.myId = user.id;
  t0 = Clock::now();
  for (int i = 0; i < 20; ++i) store._saveCache();
  std::printf("cache save: %.2f ms\n", seconds(t0) * 1000 / 20);
  t0 = Clock::now();
  for (int i = 0; i < 20; ++i) {
    store.chats.clear();
    store._loadCache();
  }
  std::printf("cache restore: %.2f ms (%zu chats)\n", seconds(t0) * 1000 / 20, store.chats.size());
  store.api.reset();
  store.stop();

  // Over loopback: the fake platform pushes the frames on the real socket.
  std::vector<int64_t> ids;
  for (int c = 0; c < kChats; ++c) ids.push_back(area_chat::createChat(platform, "group", "群", {user.id}));
  test_loop::await(store.start(api));
  test_loop::runUntil([&] { return store.loaded && store.connState == chat::ConnState::online && !store.syncing; },
                      std::chrono::seconds(30));
  for (int64_t id : ids) {
    auto& tl = store.timeline(id);
    for (int s = 1; s <= kLoaded; ++s) tl.items.push_back(chat::ChatMessage::parse(message(id, s, 2)));
    tl.loaded = true;
    store.chat(id)->pts = kLoaded;
    store.chat(id)->lastSeq = kLoaded;
  }
  const int pushed = 50000;
  auto conns = area_chat::socketsOf(platform, user.id);
  if (conns.empty()) {
    std::printf("no socket\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::vector<int64_t> pts(kChats, kLoaded), seq(kChats, kLoaded);
  std::vector<std::string> wire;
  for (int i = 0; i < pushed; ++i) {
    const int k = i % kChats;
    Json f = event(ids[k], ++pts[k], seq[k] + 1);
    if (f["type"] == "msg") ++seq[k];
    wire.push_back(f.dump());
  }
  t0 = Clock::now();
  for (const auto& w : wire) conns[0]->sendText(w);
  const bool done = test_loop::runUntil(
      [&] {
        for (int k = 0; k < kChats; ++k)
          if (store.chat(ids[k])->pts != pts[k]) return false;
        return true;
      },
      std::chrono::seconds(120));
  std::printf("frames pushed over loopback and applied: %.0f /s (%d frames%s)\n", pushed / seconds(t0), pushed,
              done ? "" : ", NOT ALL APPLIED");
  store.stop();

  // That figure's floor: the same frames to a bare socket that only counts them, which
  // leaves the loop, libsoup on both ends and the kernel's loopback.
  int got = 0;
  const std::string auth = Json{{"t", "auth"}, {"token", std::string(token)}}.dump();
  std::unique_ptr<web_socket::Socket> bare;
  web_socket::Handlers handlers;
  handlers.onOpen = [&] { bare->send(auth); };
  handlers.onText = [&](std::string_view) { ++got; };
  bare = web_socket::open(api, "/ws/v2", std::move(handlers));
  test_loop::runUntil([&] { return got > 0; }, std::chrono::seconds(10));  // the ready frame
  conns = area_chat::socketsOf(platform, user.id);
  if (bare && conns.size() == 1) {
    got = 0;
    t0 = Clock::now();
    for (const auto& w : wire) conns[0]->sendText(w);
    const bool all = test_loop::runUntil([&] { return got == pushed; }, std::chrono::seconds(120));
    std::printf("the same frames to a bare socket that only counts them: %.0f /s%s\n", pushed / seconds(t0),
                all ? "" : " (NOT ALL ARRIVED)");
  }
  bare.reset();
  std::filesystem::remove_all(dir);  // the preference file of this run
  return 0;
}
