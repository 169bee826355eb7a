// Kill and restart: a client program is killed while the platform holds a send it has
// stored, while another message waits out a retry after its upload, and while a third
// is still uploading; restarted on the same preference file and token, every persisted
// message is stored once, in order, shown once with no echo left, the finished upload is
// not repeated and the interrupted photo is neither sent nor shown.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "chat_fixture.h"
#include "support/child_process.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

class RestartTest : public ChatTest {
 protected:
  GPid spawn(const std::vector<std::string>& args, gint* out) { return child_process::spawn(KV_RESTART_CLIENT, args, out); }
  static bool exited(GPid pid) { return child_process::exited(pid); }
  static std::string readAll(gint fd) { return child_process::readAll(fd); }
};

TEST_F(RestartTest, KilledAndRestartedClientSendsEachPersistedMessageOnce) {
  kv_clock::useReal();  // the client runs on the real clock; so does this side
  const int64_t x = newChat("group", "X"), y = newChat("group", "Y"), z = newChat("group", "Z");
  const std::string bigFile = dir() + "/big.bin";
  std::ofstream(bigFile, std::ios::binary) << std::string(8388608 + 10, 'b');
  server().chatSendScripts[x].push_back({.hold = true});
  server().chatSendScripts[y].push_back({.reply = fake::Reply::error(503, "忙")});
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/{n}", fake::Fault::lateHead(60s));
  const std::string prefsPath = dir() + "/client.sqlite";
  const std::vector<std::string> common{fp.origin(), prefsPath, *api.token(), std::to_string(me.id),
                                        std::to_string(x), std::to_string(y), std::to_string(z)};

  std::vector<std::string> sendArgs{"send"};
  sendArgs.insert(sendArgs.end(), common.begin(), common.end());
  sendArgs.push_back(bigFile);
  gint out = -1;
  GPid first = spawn(sendArgs, &out);
  ASSERT_TRUE(until([&] {
    return server().heldSends.size() == 1 && fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(y) + "/messages").size() == 1 &&
           std::any_of(fp.requests().begin(), fp.requests().end(), [](const fake::RecordedRequest& r) { return r.method == "PUT"; });
  }, 30s)) << "the client did not get to its sends";
  settle(300ms);
  kill(first, SIGKILL);
  ASSERT_TRUE(until([&] { return exited(first); }, 10s));
  close(out);
  EXPECT_EQ(server().chats[x].messages.size(), 1u) << "the held send was stored";
  const size_t uploadsBefore = fp.requestsTo("POST", "/media/v1/upload").size();
  ASSERT_EQ(uploadsBefore, 1u);

  std::vector<std::string> restoreArgs{"restore"};
  restoreArgs.insert(restoreArgs.end(), common.begin(), common.end());
  GPid second = spawn(restoreArgs, &out);
  ASSERT_TRUE(until([&] { return exited(second); }, 60s)) << "the restarted client did not finish";
  const json report = json::parse(readAll(out));

  for (const auto& [rid, count] : server().stored) EXPECT_EQ(count, 1) << rid;
  std::vector<std::string> texts;
  for (const auto& [seq, m] : server().chats[x].messages) texts.push_back(m["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(server().chats[y].messages.size(), 1u);
  EXPECT_EQ(server().chats[y].messages.begin()->second["text"], "uploaded");
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/upload").size(), uploadsBefore) << "a finished upload is not repeated";
  EXPECT_TRUE(server().chats[z].messages.empty()) << "the interrupted photo is not sent";

  auto shown = [&](int64_t chat) {
    std::vector<std::string> out;
    for (const auto& m : report[std::to_string(chat)]) {
      EXPECT_FALSE(m["local"].get<bool>()) << "an echo was left";
      out.push_back(m["text"]);
    }
    return out;
  };
  EXPECT_EQ(shown(x), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(shown(y), (std::vector<std::string>{"uploaded"}));
  EXPECT_TRUE(shown(z).empty()) << "the interrupted photo is not shown";
}

}  // namespace
}  // namespace chat_test
