// Call signalling on /ws/v2: the relay between a caller's socket and the callee's, its
// records (the call history) and the ICE servers. Chat hands it every "call" frame.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_calls {

using json = nlohmann::json;

struct Call {
  std::string id;
  int64_t caller = 0, callee = 0;
  bool video = false;
  std::string state;  // ringing, active, ended, missed, declined, busy, canceled
  std::weak_ptr<fake::SocketConn> callerSocket, answerSocket;
  std::string startedAt;  // stamped with its zone
  int64_t answeredMs = 0;
  int64_t duration = 0;  // seconds, once ended
  bool live() const { return state == "ringing" || state == "active"; }
};

// One frame the relay saw, when (ms of the platform's clock), and from whom.
struct Logged {
  int64_t ms = 0;
  int64_t from = 0;
  json frame;
};

struct Model {
  std::map<std::string, Call> calls;
  std::vector<std::string> order;  // records, oldest first
  std::chrono::milliseconds ringLimit{60000};
  json iceServers = json::array();
  bool iceDown = false;    // ice-servers answers 503
  bool dropRelay = false;  // relayed frames are lost
  bool holdRelay = false;  // relayed frames wait for releaseRelay
  std::vector<std::pair<std::weak_ptr<fake::SocketConn>, json>> held;
  std::vector<Logged> log;
  // Candidates a caller trickled before its invite, passed on after it.
  std::map<std::string, std::vector<json>> early;
  // Users that are not people on sockets (the seeded echo peer): the frames meant for
  // them come here, the call frames and the chat messages of their chats; they answer
  // through fromBot.
  std::map<int64_t, std::function<void(const json& frame)>> bots;
};

// The seeded echo user 回声, whom a bot answers in the fake-platform program.
inline constexpr const char* kEchoPhone = "13900000032";
inline constexpr const char* kEchoName = "回声";

// A frame from an authenticated socket of user `from`.
void onFrame(fake::FakePlatform& p, fake::SocketConn& c, int64_t from, const json& frame);
// A frame to every socket of `userId` (or to its bot).
void push(fake::FakePlatform& p, int64_t userId, const json& frame);
// A frame from a bot user into the relay, as its socket would send it.
void fromBot(fake::FakePlatform& p, int64_t bot, const json& frame);
void releaseRelay(fake::FakePlatform& p);
// A finished call record, for seeds and tests.
void record(fake::FakePlatform& p, int64_t caller, int64_t callee, bool video, const std::string& state,
            int64_t duration, int minutesAgo);

}  // namespace area_calls
