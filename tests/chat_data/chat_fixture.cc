/*
 * Runs each chat test on virtual time against the fake server, with the app's single store, which
 * outlives the tests. Construction installs the clock and the destructor puts the store back to
 * rest. Waiting comes in two kinds: until and settle let the loop work, while advance and
 * advanceUntil also move the virtual clock. The remaining helpers make server-side data or read
 * back what the client sent and holds.
 */
#include "chat_fixture.h"

#include <glib.h>

#include "runtime/lifecycle.h"
#include "runtime/kv_clock.h"
#include "support/main_loop.h"

using namespace std::chrono_literals;

namespace chat_test {

ChatTest::ChatTest() {
  kv_clock::useVirtual(test_loop::VirtualClock::start());
  // The server reads the same virtual clock, so both sides agree on the time.
  fp.clock = [] { return kv_clock::nowMs(); };
  // A fixed seed makes the jittered waits repeat from run to run.
  chat::ChatRealtime::seedJitter(7);
  lifecycle::state().set(lifecycle::State::resumed);
}

ChatTest::~ChatTest() {
  store.stop();
  store.openChatId.reset();
  store.connState = chat::ConnState::offline;
  settle(std::chrono::milliseconds(20));
}

void ChatTest::startChat(bool waitOnline) {
  // Counted before the start, so a sync from an earlier start in the same test is not taken for
  // this one.
  const size_t syncs = fp.requestsTo("POST", "/chat/v1/sync").size();
  run(store.start(api));
  ASSERT_TRUE(until([&] { return store.loaded && (!waitOnline || store.connState == chat::ConnState::online); }, 10s))
      << "chat did not come up";
  // Loaded and online: the catch-up sync that follows has run too.
  if (waitOnline) {
    ASSERT_TRUE(until([&] { return fp.requestsTo("POST", "/chat/v1/sync").size() > syncs && !store.syncing; }, 10s));
  }
  settle();
}

bool ChatTest::until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test_loop::runUntil(done, limit);
}

void ChatTest::settle(std::chrono::milliseconds d) { test_loop::settle(d); }

// Virtual time moves only once the loop is idle, so a slow transfer never lets a
// deadline or a retry wait pass early.
void ChatTest::advance(std::chrono::milliseconds d, std::chrono::milliseconds step) {
  test_loop::advance(d, {.step = step, .each = std::chrono::milliseconds(0), .after = std::chrono::milliseconds(20)});
}

bool ChatTest::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                            std::chrono::milliseconds step) {
  // The check comes before each step and the limit is included: 1000 ms in steps of 250 gives five
  // checks and five moves.
  for (auto spent = std::chrono::milliseconds(0); spent <= limit; spent += step) {
    if (test_loop::drain(done)) return true;
    kv_clock::advance(step);
  }
  return until(done, std::chrono::seconds(5));
}

int64_t ChatTest::newChat(const std::string& type, const std::string& title, std::vector<int64_t> others) {
  // The signed-in user is always the first member.
  others.insert(others.begin(), me.id);
  return area_chat::createChat(fp, type, title, others);
}

fake::User ChatTest::otherUser(const std::string& name) { return fp.signedInUser(name).first; }

json ChatTest::post(int64_t chatId, int64_t sender, const std::string& text, bool push) {
  return area_chat::postMessage(fp, chatId, sender, {{"kind", "text"}, {"text", text}}, push);
}

std::shared_ptr<fake::SocketConn> ChatTest::lastSocket() {
  auto all = fp.sockets("/ws/v2");
  return all.empty() ? nullptr : all.back();
}

std::vector<json> ChatTest::clientFrames() {
  auto s = lastSocket();
  return s ? s->receivedJson() : std::vector<json>{};
}

std::vector<int64_t> ChatTest::seqs(int64_t chatId) {
  std::vector<int64_t> out;
  for (const auto& m : store.timeline(chatId).items) out.push_back(m->seq);
  return out;
}

}  // namespace chat_test
