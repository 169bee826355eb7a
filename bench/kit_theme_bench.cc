// Switches a 1280 × 720 window showing a page of 50 shop cards between light and
// dark: from forcing the brightness to the first frame painted in the new colours.
#include "kit_bench_page.h"
#include "runtime/theme_css.h"

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);
  constexpr int kSwitches = 40;
  theme_css::force(false);
  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(1280, 720);
  win.add(*kit_bench::cardsPage(50));
  win.show_all();
  kit_bench::waitForPaint(win);

  std::vector<double> toDark, toLight, sheet;
  for (int i = 0; i < kSwitches; ++i) {
    const bool dark = i % 2 == 0;
    const auto t0 = kit_bench::Clock::now();
    theme_css::force(dark);
    sheet.push_back(kit_bench::msSince(t0));
    kit_bench::waitForPaint(win);
    (dark ? toDark : toLight).push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("light to dark, to the next painted frame", toDark);
  kit_bench::printMedian("dark to light, to the next painted frame", toLight);
  kit_bench::printMedian("of which the new stylesheet (generate + load)", sheet);
  return 0;
}
