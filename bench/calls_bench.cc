// Two app clients calling each other over the fake platform's /ws/v2 on loopback, each
// with its own WebRTC plugin on test sources: time from `start` to active on both sides
// (callee answering at once, median of 10), then the CPU of a video call with both
// surfaces drawn in windows, beside a voice call of the same length.
#include <gtkmm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/chat/calls/call_controller.h"
#include "call_loop.h"
#include "app/chat/store.h"
#include "audio_player/audio_player_plugin.h"
#include "fake_platform.h"
#include "runtime/channel.h"
#include "shared/client/api_client.h"
#include "shared/kit/video_surface.h"
#include "webrtc/webrtc_plugin.h"

namespace {

using call_loop::iterateUntil;
using call_loop::nowMs;

// Runs a task to its end from ordinary code by turning the main loop, for up to 20 s.
template <class T>
T await(Task<T> t) {
  std::optional<T> out;
  // The lambda captures nothing and takes the task and the slot as parameters. Parameters live in
  // the coroutine's frame, while captures would live in the lambda object, which is gone at the
  // end of this statement with the coroutine still suspended.
  auto wrap = [](Task<T> inner, std::optional<T>& slot) -> Task<void> { slot = co_await inner; }(std::move(t), out);
  iterateUntil([&] { return out.has_value(); }, 20000);
  return *out;
}

void awaitVoid(Task<void> t) {
  bool done = false;
  auto wrap = [](Task<void> inner, bool& flag) -> Task<void> {
    co_await inner;
    flag = true;
  }(std::move(t), done);
  iterateUntil([&] { return done; }, 20000);
}

// One complete client. Each has its own store, messenger and frame registry instead of the shared
// instances, so two can call each other within one process.
struct Device {
  Device(fake::FakePlatform& fp, const fake::User& user, const std::string& token) : api(fp.origin()) {
    api.testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
    webrtc_plugin::Settings s;
    // Live test sources produce at the pace of the clock, as a microphone or camera would.
    // Otherwise they would run as fast as they can and swamp the CPU figure.
    s.audioSource = "audiotestsrc is-live=true wave=sine volume=0.5";
    s.videoSource = "videotestsrc is-live=true pattern=ball";
    s.audioSink = "fakesink sync=false";
    rtc = webrtc_plugin::attach(messenger, &frames, s);
    audio = audio_player_plugin::attach(messenger, nullptr, {"fakesink sync=false", 200});
    awaitVoid(store.start(api));
    // Both conditions matter: the calls are signalled over the store's connection, so nothing may
    // be placed before it is online.
    if (!iterateUntil([&] { return store.loaded && store.connState == chat::ConnState::online; }, 10000)) {
      std::fprintf(stderr, "chat did not come up\n");
      std::exit(1);
    }
    calls.attach();
  }
  ~Device() {
    calls.detach();
    store.stop();
    // The condition never holds, so this simply turns the loop for 500 ms, letting work queued by
    // the two calls above run while the members still exist.
    iterateUntil([] { return false; }, 500);
  }
  ApiClient api;
  chat::ChatStore store;
  kvembed::Messenger messenger;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> rtc, audio;
  // Declared last, so it is built after the store and messenger it points to and destroyed before
  // them.
  chat::CallController calls{chat::CallChat::of(store), &messenger, &messenger};
};

bool both(Device& a, Device& b, chat::CallPhase p) { return a.calls.phase == p && b.calls.phase == p; }

// A starts, B answers as soon as it rings; ms from start to both active.
double placeAndAnswer(Device& a, Device& b, int64_t to, bool video) {
  const double t0 = nowMs();
  if (!await(a.calls.start(to, "乙", "", video))) std::exit(1);
  // B has to be ringing before it can accept, so the time measured includes the invitation's way
  // to B.
  iterateUntil([&] { return b.calls.phase == chat::CallPhase::incoming; }, 10000);
  awaitVoid(b.calls.accept());
  if (!iterateUntil([&] { return both(a, b, chat::CallPhase::active); }, 20000)) {
    std::fprintf(stderr, "the call did not connect: %s / %s\n", a.calls.endReason.c_str(), b.calls.endReason.c_str());
    std::exit(1);
  }
  return nowMs() - t0;
}

// Only A hangs up; B becomes idle when the news reaches it. Waiting for both lets the next call
// start from a clean state on either side.
void hangUp(Device& a, Device& b) {
  a.calls.hangup();
  iterateUntil([&] { return both(a, b, chat::CallPhase::idle); }, 5000);
}

// CPU per side (both sides share the process) over `seconds` of a call.
double callCpu(Device& a, Device& b, int64_t to, bool video, double seconds) {
  placeAndAnswer(a, b, to, video);
  std::vector<std::unique_ptr<Gtk::Window>> windows;
  if (video) {
    // Each side draws the other's picture full size and its own preview.
    for (Device* d : {&a, &b}) {
      auto w = std::make_unique<Gtk::Window>();
      w->set_default_size(640, 480);
      auto* overlay = Gtk::make_managed<Gtk::Overlay>();
      auto* remote = Gtk::make_managed<video_surface::VideoSurface>(&d->frames);
      auto* local = Gtk::make_managed<video_surface::VideoSurface>(&d->frames);
      // The renderer's frame id may not be there yet when the call turns active, and the surface
      // needs it to find its picture.
      iterateUntil([&] { return !d->calls.remoteRenderer.frameId().empty(); }, 5000);
      remote->setSource(d->calls.remoteRenderer.frameId());
      local->setSource(d->calls.localRenderer.frameId());
      local->set_size_request(108, 150);
      local->set_halign(Gtk::ALIGN_END);
      local->set_valign(Gtk::ALIGN_START);
      overlay->add(*remote);
      overlay->add_overlay(*local);
      w->add(*overlay);
      w->show_all();
      windows.push_back(std::move(w));
    }
  }
  // One second for the call to settle, so the cost of connecting and opening windows stays out of
  // the CPU figure.
  iterateUntil([] { return false; }, 1000);
  const double share = call_loop::cpuShareOver(seconds);
  windows.clear();
  hangUp(a, b);
  // Both clients run in this process, so a share of 0.50 counts as 0.25 for each. The fake
  // platform's work is in it too.
  return share / 2;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Seconds per CPU measurement, taken from the first argument; 60 without one.
  const double callSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  // GTK is started through its C call below, so gtkmm's type wrappers have to be registered
  // separately.
  Gtk::Main::init_gtkmm_internals();
  gtk_init(&argc, &argv);
  fake::FakePlatform fp;
  auto [ua, ta] = fp.signedInUser("甲");
  auto [ub, tb] = fp.signedInUser("乙");
  Device a(fp, ua, ta), b(fp, ub, tb);

  std::vector<double> times;
  for (int i = 0; i < 10; ++i) {
    times.push_back(placeAndAnswer(a, b, ub.id, false));
    std::fprintf(stderr, "call %d: %.1f ms\n", i + 1, times.back());
    hangUp(a, b);
  }
  std::sort(times.begin(), times.end());
  // With ten sorted samples the median is the mean of the fifth and sixth.
  std::printf("start to active on both sides: median %.1f ms (min %.1f, max %.1f, 10 calls)\n", (times[4] + times[5]) / 2,
              times.front(), times.back());
  const double voice = callCpu(a, b, ub.id, false, callSeconds);
  std::printf("voice call: %.1f %% of one core per side over %.0f s\n", 100 * voice, callSeconds);
  const double video = callCpu(a, b, ub.id, true, callSeconds);
  std::printf("640 x 480 video call, both surfaces drawn: %.1f %% of one core per side over %.0f s\n", 100 * video,
              callSeconds);
  return 0;
}
