/*
 * Lets a test use an asynchronous plugin channel as if it were synchronous. A call runs the main
 * loop until its reply callback has fired, while the listener set up by the constructor stamps
 * incoming events and appends them to a log. Waiting for an event moves a cursor through that log,
 * so the order of waits matters. The free functions make WAV data, read and write files, tell the
 * time and look for capture devices.
 */
#include "plugin_fixture.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gst/gst.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support/main_loop.h"

namespace plugin_fixture {

// Each test program runs with a fresh cache folder; keep GStreamer's plugin registry
// beside the test program instead, so it is scanned once rather than in every test.
static const bool kRegistryPlaced = [] {
  // This runs during static initialisation, before a test calls gst_init, which is when the
  // variable is read. A value already set from outside wins.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe != nullptr && g_getenv("GST_REGISTRY") == nullptr) {
    gchar* dir = g_path_get_dirname(exe);
    gchar* reg = g_build_filename(dir, "gst-registry.bin", nullptr);
    g_setenv("GST_REGISTRY", reg, FALSE);
    g_free(reg);
    g_free(dir);
  }
  g_free(exe);
  return true;
}();

Client::Client(kvembed::Messenger& m, std::string channel) : m_(m), channel_(std::move(channel)) {
  token_ = m_.listen(channel_, [this](const json& e) {
    json copy = e;
    copy["_ms"] = nowMs();
    events.push_back(std::move(copy));
  });
}

// The listener captures `this`, so it must be removed before the object goes.
Client::~Client() { m_.unlisten(token_); }

kvembed::Reply Client::call(const std::string& method, json args, std::chrono::milliseconds timeout) {
  std::optional<kvembed::Reply> reply;
  m_.invoke(channel_, method, std::move(args), [&](kvembed::Reply r) { reply = std::move(r); });
  const bool done = test_loop::runUntil([&] { return reply.has_value(); }, timeout);
  EXPECT_TRUE(done) << method << " got no reply";
  if (!done) return kvembed::Reply{false, nullptr, {"timeout", "no reply", nullptr}};
  return *reply;
}

// The expectation doesn't stop the test: after a failure the caller still gets the reply's value
// and carries on.
json Client::ok(const std::string& method, json args) {
  auto r = call(method, std::move(args));
  EXPECT_TRUE(r.ok) << method << ": " << r.error.code << " " << r.error.message;
  return r.value;
}

std::string Client::errorCode(const std::string& method, json args) {
  auto r = call(method, std::move(args));
  EXPECT_FALSE(r.ok) << method << " should fail";
  return r.ok ? "" : r.error.code;
}

std::optional<json> Client::waitEvent(const std::function<bool(const json&)>& pred, std::chrono::milliseconds timeout) {
  std::optional<json> found;
  test_loop::runUntil(
      [&] {
        // Events that don't match are passed over for good. With A, B, C logged, waiting for B
        // leaves the cursor at C, and a later wait for A won't find it.
        for (; seen_ < events.size(); ++seen_) {
          if (pred(events[seen_])) {
            found = events[seen_++];
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// Lowest byte first, as WAV needs: 16 in four bytes becomes 10 00 00 00 in hex.
static void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

std::string sineWav(int sampleRate, double seconds, double freq, double amplitude) {
  const uint32_t n = uint32_t(std::lround(sampleRate * seconds)), data = n * 2;
  std::string out = "RIFF";
  // The RIFF size counts what follows it: 36 header bytes plus the samples. Half a second at 8000
  // Hz is 4000 samples, 8000 data bytes and a size of 8036.
  put(out, 36 + data, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, sampleRate, 4);
  put(out, sampleRate * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, data, 4);
  // Going through int16_t keeps the two's complement bits of negative samples. An amplitude above
  // 1 would leave the 16-bit range.
  for (uint32_t i = 0; i < n; ++i) put(out, uint16_t(int16_t(std::lround(std::sin(2 * M_PI * freq * i / sampleRate) * amplitude * 32767))), 2);
  return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

// A file that can't be opened reads as "", the same as an empty one.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

long long nowMs() { return g_get_monotonic_time() / 1000; }

bool hasDevice(const char* deviceClass) {
  gst_init(nullptr, nullptr);
  GstDeviceMonitor* mon = gst_device_monitor_new();
  gst_device_monitor_add_filter(mon, deviceClass, nullptr);
  GList* devices = gst_device_monitor_get_devices(mon);
  const bool found = devices != nullptr;
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(mon);
  return found;
}

}  // namespace plugin_fixture
