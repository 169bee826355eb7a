// The expression panel in a 420 × 640 window: opened to its first frame on 笑脸 (the
// first category, about 120 colour emoji), and the sticker face switched from the
// recent tab to a set of 120 stickers whose pictures are cached (median of 20 each).
#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/chat/ui/emoji.h"
#include "app/chat/ui/emoji_panel.h"
#include "app/chat/ui/stickers.h"
#include "area_stickers.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  constexpr int kRuns = 20;
  auto [user, token] = setup.fp.signedInUser();
  chat_bench::Session session(setup.fp.origin(), token, user.id);
  chat::ChatStore& store = chat::ChatStore::instance();
  area_stickers::addSet(setup.fp, user.id, "一百二十张", 120);

  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(420, 640);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  win.add(*col);
  win.show_all();
  kit_bench::waitForPaint(win);

  std::vector<double> open;
  for (int r = 0; r < kRuns; ++r) {
    const auto t0 = kit_bench::Clock::now();
    auto* panel = Gtk::make_managed<chat::ExpressionPanel>(nullptr, nullptr, nullptr, true);
    col->pack_start(*panel, Gtk::PACK_EXPAND_WIDGET);
    panel->show_all();
    kit_bench::waitForPaint(win);
    open.push_back(kit_bench::msSince(t0));
    if (panel->emojiFace()->shownCells() != emoji::categories()[0].cells.size()) std::printf("not on 笑脸\n");
    delete panel;
  }
  kit_bench::printMedian("open to first frame on 笑脸", open);

  // The sticker face once, until every picture of the set is in the cache.
  auto* face = Gtk::make_managed<chat::StickerPanel>(nullptr);
  col->pack_start(*face, Gtk::PACK_EXPAND_WIDGET);
  face->show_all();
  while (!face->sets()) gtk_main_iteration();
  if (face->sets()->empty() || face->sets()->front().stickers.size() != 120) {
    std::printf("the set did not load\n");
    return 1;
  }
  face->selectTab(0);
  const auto warm = kit_bench::Clock::now();
  while (kit_bench::msSince(warm) < 3000) gtk_main_iteration_do(false);
  std::vector<double> switching;
  for (int r = 0; r < kRuns; ++r) {
    face->selectTab(-1);
    kit_bench::waitForPaint(win);
    const auto t0 = kit_bench::Clock::now();
    face->selectTab(0);
    kit_bench::waitForPaint(win);
    switching.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("switch to a set of 120 cached stickers", switching);
  store.api.reset();
  store.client = nullptr;
  return 0;
}
