// A test's side of a plugin channel: calls that wait for their reply, and the events seen.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace plugin_fixture {

using json = nlohmann::json;

class Client {
 public:
  Client(kvembed::Messenger& m, std::string channel);
  ~Client();
  // Calls and iterates the main loop until the reply (fails the test on a time-out,
  // which is generous: a loaded machine under the sanitizers can be very slow).
  kvembed::Reply call(const std::string& method, json args, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Calls and expects success; returns the value.
  json ok(const std::string& method, json args);
  // The error code of a call expected to fail.
  std::string errorCode(const std::string& method, json args);
  // Waits for an event (after those already matched) that satisfies `pred`.
  std::optional<json> waitEvent(const std::function<bool(const json&)>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<json> events;  // with "_ms": monotonic milliseconds of arrival

 private:
  kvembed::Messenger& m_;
  std::string channel_;
  uint64_t token_;
  size_t seen_ = 0;
};


// A mono 16-bit WAV of a sine wave.
std::string sineWav(int sampleRate, double seconds, double freq = 440, double amplitude = 0.5);
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
long long nowMs();
// Whether the desktop has a capture device of the class ("Audio/Source", "Video/Source").
bool hasDevice(const char* deviceClass);

}  // namespace plugin_fixture
