// The start-up bench's floor: a bare gtkmm window of 1280 x 720 with one CJK label. Prints
// "first-draw <ms> <resident kB>" at its first draw, the time counted from the moment the
// bench passed in KV_FLOOR_T0_NS (steady clock), then exits.
#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* t0 = std::getenv("KV_FLOOR_T0_NS");
  const auto start = t0 != nullptr ? std::chrono::steady_clock::time_point(std::chrono::nanoseconds(std::atoll(t0)))
                                   : std::chrono::steady_clock::now();
  auto app = Gtk::Application::create(argc, argv, "com.corvane.bench.floor", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_default_size(1280, 720);
  Gtk::Label label("点外卖,每一单分账可查");
  window.add(label);
  label.show();
  bool drawn = false;
  window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (!drawn) {
          drawn = true;
          const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          std::printf("first-draw %.1f %ld\n", ms, residentKb());
          std::fflush(stdout);
          Glib::signal_idle().connect_once([&] { window.hide(); });
        }
        return false;
      },
      true);
  return app->run(window);
}
