// The plugins a call speaks to, faked on a messenger of the test's: every call is
// recorded, answered at once with a plausible reply, failed, or held for the test to
// answer later; events are pushed by hand.
#pragma once

#include <kvembed/channel.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fake_devices {

using json = nlohmann::json;

struct Call {
  std::string method;
  json args;
};

class FakeChannel {
 public:
  FakeChannel(kvembed::Messenger& m, std::string channel, std::function<json(const std::string&, const json&)> reply);
  ~FakeChannel();

  std::vector<Call> calls;
  // Methods answered with this error code.
  std::map<std::string, std::string> failing;
  // Methods whose calls wait for answerHeld().
  std::set<std::string> holding;

  // Answers the held calls of `method` with their usual reply.
  void answerHeld(const std::string& method);
  std::vector<std::string> methods() const;
  std::vector<Call> of(const std::string& method) const;
  void event(json e);

 private:
  struct Held {
    std::string method;
    json args;
    kvembed::MethodResult result;
  };
  kvembed::Messenger& m_;
  std::string channel_;
  std::function<json(const std::string&, const json&)> reply_;
  std::vector<Held> held_;
};

// The WebRTC plugin: peers "pc1", "pc2", ...; streams "s1", ... with tracks "<stream>-a"
// and, for video, "<stream>-v"; offers "offer-sdp", answers "answer-sdp".
class FakeRtc : public FakeChannel {
 public:
  explicit FakeRtc(kvembed::Messenger& m);
  void connection(const std::string& peer, const std::string& state);
  void candidate(const std::string& peer, const std::string& text, int index);
  void track(const std::string& peer, const std::string& id, const std::string& kind);
  std::string lastPeer() const;

 private:
  int peers_ = 0, streams_ = 0;
};

// The audio recorder plugin as the tests script it, on a messenger of its own: it writes
// a small file where asked. With `holdStart` a start waits for answerStart().
struct FakeRecorder {
  kvembed::Messenger m;
  bool permission = true, aac = true, noDevice = false, holdStart = false;
  std::vector<std::pair<std::string, json>> calls;
  std::string path;

  FakeRecorder();
  ~FakeRecorder();
  std::string id() const;
  json startArgs() const;
  void level(double dbfs, const std::string& to = "");
  // Answers a held start as the plugin would have.
  void answerStart();
  size_t count(const std::string& method) const;

 private:
  void start(const json& args, kvembed::MethodResult r);
  std::vector<std::pair<json, kvembed::MethodResult>> heldStarts_;
};

// The audio player plugin: everything succeeds.
class FakeAudio : public FakeChannel {
 public:
  explicit FakeAudio(kvembed::Messenger& m);
};

}  // namespace fake_devices
