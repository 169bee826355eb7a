// A chat client for the kill-and-restart test: it signs in with a given token on a given
// preference file and either queues messages and then idles (to be killed), or restores
// its outbox, waits for it to empty and prints what its timelines hold.
//
//   chat_restart_client send    <origin> <prefs> <token> <user> <chat X> <chat Y> <chat Z> <big file>
//   chat_restart_client restore <origin> <prefs> <token> <user> <chat X> <chat Y> <chat Z>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"

namespace {

struct Args {
  std::string mode = {}, origin = {}, prefsPath = {}, token = {};
  int64_t user = 0;
  std::vector<int64_t> chats = {};
  std::string bigFile = {};
};

Task<void> sendAll(Args a) {
  chat::Outbox& out = chat::ChatStore::instance().outbox();
  co_await out.sendText(a.chats[0], "one");
  co_await out.sendText(a.chats[0], "two");
  std::vector<chat::LocalAttachment> done{{.kind = "photo", .name = "done.jpg", .size = 4, .bytes = chat::Outbox::Bytes{1, 2, 3, 4}}};
  co_await out.sendAttachments(a.chats[1], std::move(done), "uploaded");
  gsize size = 0;
  gchar* ignored = nullptr;
  g_file_get_contents(a.bigFile.c_str(), &ignored, &size, nullptr);
  g_free(ignored);
  std::vector<chat::LocalAttachment> big{{.path = a.bigFile, .kind = "photo", .name = "big.jpg", .size = static_cast<int64_t>(size)}};
  co_await out.sendAttachments(a.chats[2], std::move(big), "interrupted");
  std::printf("QUEUED\n");
  std::fflush(stdout);
}

Task<void> restoreAndReport(Args a) {
  chat::ChatStore& store = chat::ChatStore::instance();
  for (int i = 0; i < 300; ++i) {
    co_await timer::sleep(std::chrono::milliseconds(100));
    bool busy = !store.loaded;
    for (int64_t c : a.chats) {
      busy = busy || store.outbox().queued(c) > 0;
      for (const auto& m : store.timeline(c).items) busy = busy || m->localStatus != chat::LocalStatus::sent;
    }
    if (!busy) break;
  }
  chat::Json report = chat::Json::object();
  for (int64_t c : a.chats) {
    try {
      co_await store.loadLatest(c);
    } catch (const std::exception&) {
    }
    chat::Json list = chat::Json::array();
    for (const auto& m : store.timeline(c).items) {
      list.push_back({{"seq", m->seq}, {"text", m->text}, {"random_id", m->randomId ? chat::Json(*m->randomId) : chat::Json()},
                      {"local", m->localStatus != chat::LocalStatus::sent}});
    }
    report[std::to_string(c)] = list;
  }
  std::printf("%s\n", report.dump().c_str());
  std::fflush(stdout);
  _exit(0);  // no leak report at exit: this program is only a probe
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9) return 2;
  Args a{argv[1], argv[2], argv[3], argv[4], std::stoll(argv[5]), {std::stoll(argv[6]), std::stoll(argv[7]), std::stoll(argv[8])}};
  if (a.mode == "send") {
    if (argc < 10) return 2;
    a.bigFile = argv[9];
  }
  prefs::useStoreAt(a.prefsPath);
  secrets::forceFallback(true);
  ApiClient api(a.origin);
  api.testSession({.token = a.token, .userId = a.user, .name = "客户端", .role = "customer"});
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto run = [](ApiClient& client, Args args) -> Task<void> {
    co_await chat::ChatStore::instance().start(client);
    if (args.mode == "send") co_await sendAll(args);
    else co_await restoreAndReport(args);
  };
  detach(run(api, a));
  g_main_loop_run(loop);
  return 0;
}
