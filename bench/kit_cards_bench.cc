// Builds a page of 50 shop cards (placeholder pictures and texts) in a 1280 × 720
// window and lays it out; then the first paint of it. Medians of repeated runs.
#include "kit_bench_page.h"

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);
  constexpr int kCards = 50, kRuns = 41;
  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(1280, 720);
  win.show_all();
  kit_bench::waitForPaint(win);

  std::vector<double> layout, paint;
  for (int r = 0; r < kRuns; ++r) {
    const auto t0 = kit_bench::Clock::now();
    Gtk::Widget* page = kit_bench::cardsPage(kCards);
    win.add(*page);
    page->show_all();
    win.check_resize();  // the size negotiation, synchronously
    layout.push_back(kit_bench::msSince(t0));
    const auto t1 = kit_bench::Clock::now();
    kit_bench::waitForPaint(win);
    paint.push_back(kit_bench::msSince(t1));
    win.remove();
    delete page;
  }
  kit_bench::printMedian("build + lay out 50 KvCards", layout);
  kit_bench::printMedian("then the next painted frame", paint);
  return 0;
}
