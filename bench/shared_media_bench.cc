// The shared-media grid over 2,000 loaded photos whose thumbnails are in the disk cache,
// scrolled top to bottom 60 px a frame (each: moved, laid out, drawn); then the viewer:
// a page change to a cached 4000 × 3000 photo, to its first painted frame (median of
// 20), and the frames of zooming it from whole to 5×.
#include "app/chat/api.h"
#include "app/chat/pages/media/media_viewer.h"
#include "app/chat/pages/media/shared_media_page.h"
#include "app/chat/store.h"
#include "app/chat/ui/media_views.h"
#include "area_chat.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "kit_bench_page.h"
#include "shared_media_seed.h"
#include "runtime/cancel_scope.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_client.h"
#include "shared/kit/net_image.h"
#include "shared/kit/zoom_view.h"

namespace {

constexpr int kPhotos = 2000;

// Builds the body of a photo message with a single media entry. The width and height are only what
// the message claims: the grid's files below are 120 by 90 while their messages say 800 by 600.
nlohmann::json photoJson(int64_t id, int64_t me, int w, int h) {
  const std::string url = "/media/v1/media/" + std::to_string(id) + "/file?u=" + std::to_string(me);
  return {{"kind", "photo"},
          {"media", {{{"id", id}, {"kind", "photo"}, {"w", w}, {"h", h}, {"size", 1000}, {"url", url}}}}};
}

// Runs the main loop for at least `ms` milliseconds. The iterations do not block, so the time is
// kept even when no event arrives, at the cost of a busy loop.
void runFor(int ms) {
  const auto t0 = kit_bench::Clock::now();
  while (kit_bench::msSince(t0) < ms) gtk_main_iteration_do(false);
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  // Turns off GTK's animations so that transitions do not add frames of their own to the measured
  // ones.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  net_image::useCacheDir(setup.dir.path() + "/images");
  auto [user, token] = setup.fp.signedInUser();
  const auto other = setup.fp.signedInUser("安").first;
  chat_bench::Session session(setup.fp.origin(), token, user.id);
  ApiClient& api = session.api;
  chat::ChatStore& store = chat::ChatStore::instance();

  auto& files = setup.fp.model<area_chat::Model>().files;
  const int64_t chat = area_chat::createChat(setup.fp, "group", "两千张照片", {user.id, other.id});
  // The ids run from 20000 to 21999, clear of the viewer's photos at 30000 to 30002 in the same
  // file map.
  for (int i = 0; i < kPhotos; ++i) {
    const int64_t id = 20000 + i;
    files[id] = {shared_media_seed::picture(120, 90, i * 7), "image/png"};
    area_chat::postMessage(setup.fp, chat, other.id, photoJson(id, user.id, 800, 600), false);
  }

  chat_bench::Window shown(720, 800);
  Gtk::Window& win = shown.win;
  navigator::Navigator& nav = shown.nav;
  overlay::Host& host = shown.host;
  chat_bench::Pages pages(api, nav, host);
  kit_bench::waitForPaint(win);

  auto* page = Gtk::make_managed<shared_media_page::SharedMediaPage>(pages.ctx, chat);
  detach(nav.push(page));
  nav.finishTransition();
  shared_media_page::MediaTab& tab = *page->tab(0);
  while (tab.state().more() || tab.state().loading()) {
    // A load starts only when none is running, so the pages come in one after another. The
    // detached task makes progress through the loop iteration below.
    if (!tab.state().loading()) detach(tab.state().load());
    gtk_main_iteration_do(false);
  }
  // The grid is built on a redraw after the pages are in.
  while (tab.list() == nullptr) gtk_main_iteration_do(false);
  kit_bench::waitForPaint(win);
  lazy_list::LazyList& list = *tab.list();
  std::printf("%zu photos loaded in %zu rows of %d\n", tab.state().items().size(), list.rowCount(), tab.columns());

  // A first pass fills the disk cache; the measured pass starts from an empty memory cache.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 720, 800);
  // Steps of 400 px, half the window's height, bring the rows into view, and the 20 ms of main
  // loop after each step lets their image loads advance. The longer run after the loop gives the
  // last ones time to finish.
  while (list.remainingBeyond() > 0) {
    list.scrollBy(400);
    frame_stats::drawFrame(win, surface);
    runFor(20);
  }
  runFor(1500);
  net_image::clearMemory();
  list.scrollToOffset(0);
  // Draws the top once untimed, so the first sample does not carry the jump back from the end.
  frame_stats::drawFrame(win, surface);
  // The counter covers the filling pass too; the difference from this value is what the measured
  // pass downloaded, and 0 means that it needed no download.
  const int before = net_image::downloadsStarted();
  std::vector<double> frames;
  // A sample spans the move and the drawn frame together. The number of frames follows from the
  // content's height at 60 px each.
  while (list.remainingBeyond() > 0) {
    const auto t0 = kit_bench::Clock::now();
    list.scrollBy(60);
    frame_stats::drawFrame(win, surface);
    frames.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printPercentiles("grid scroll frame (60 px, 2,000 photos)", frames);
  std::printf("%-44s %zu of %zu over 16 ms; %d downloads (disk cache)\n", "",
              size_t(std::count_if(frames.begin(), frames.end(), [](double v) { return v > 16; })), frames.size(),
              net_image::downloadsStarted() - before);

  // The viewer over two small photos and a large one, cached in memory.
  const int64_t bigId = 30000;
  files[bigId] = {shared_media_seed::picture(4000, 3000, 200), "image/png"};
  std::vector<chat::MessagePtr> list3;
  // The large photo comes last, which puts it at index 2; list3[2] and showPage(2) below rely on
  // that order.
  for (int64_t id : {int64_t(30001), int64_t(30002), bigId}) {
    if (id != bigId) files[id] = {shared_media_seed::picture(400, 300, int(id)), "image/png"};
    // These messages are parsed here and handed straight to the viewer, without being posted to
    // the chat. Only their image files are placed on the fake platform.
    nlohmann::json j = photoJson(id, user.id, id == bigId ? 4000 : 400, id == bigId ? 3000 : 300);
    j["chat_id"] = chat;
    j["seq"] = 100000 + id;
    j["sender"] = {{"id", other.id}, {"name", "安"}};
    j["created_at"] = "2026-01-01T09:00:00Z";
    list3.push_back(chat::ChatMessage::parse(j));
  }
  {
    const auto r = media_views::resolvedMedia(list3[2]->media[0]);
    // The original's key is used because the memory cache is looked up by key: warming another
    // variant would leave the large photo itself uncached.
    const auto src = net_image::kvNetImageKeyed(r->url, media_views::imageKey(bigId, media_views::ImageVariant::original));
    // The load runs while the loop turns, and the wait ends once the picture is in the memory
    // cache. There is no time limit, so a picture that never arrives keeps the bench here.
    Task<KvPixbuf> warm = net_image::load(src);
    while (!net_image::peek(src.cacheKey)) gtk_main_iteration_do(false);
  }
  detach(media_viewer::openMediaViewer(pages.ctx, list3[0], list3, true));
  nav.finishTransition();
  kit_bench::waitForPaint(win);
  // The cast gives null when the current page is not the viewer, for example when it was not
  // opened.
  auto* viewer = dynamic_cast<media_viewer::Viewer*>(nav.currentPage());
  if (!viewer) {
    std::printf("the viewer did not open\n");
    return 1;
  }
  std::vector<double> changes;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = kit_bench::Clock::now();
    // Only the change to the large photo is timed. The return to page 0 comes after the sample is
    // stored, so each round starts from a small photo that has been painted.
    viewer->showPage(2);
    kit_bench::waitForPaint(win);
    changes.push_back(kit_bench::msSince(t0));
    if (!viewer->currentZoom()) std::printf("the large photo is not shown\n");
    viewer->showPage(0);
    kit_bench::waitForPaint(win);
  }
  kit_bench::printMedian("page change to a cached 4000 x 3000 photo", changes);

  viewer->showPage(2);
  kit_bench::waitForPaint(win);
  KvZoomView* z = viewer->currentZoom();
  std::vector<double> zooms;
  // Takes 61 steps in which the scale grows evenly: k = 0 gives 1, k = 30 gives 3 and k = 60 gives
  // 5. The loop does not run when there is no zoom view.
  for (int k = 0; k <= 60 && z; ++k) {
    const auto t0 = kit_bench::Clock::now();
    // The point 360, 400 is the middle of the 720 by 800 window. The 4.0 keeps the division in
    // floating point; whole numbers would make the scale jump in steps of 1.
    z->zoomTo(1 + 4.0 * k / 60, 360, 400);
    frame_stats::drawFrame(win, surface);
    zooms.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printPercentiles("zoom frame, 4000 x 3000 to 5x", zooms);
  // The store is a singleton that outlives main's locals, so it lets go of the session's client
  // objects before the session is destroyed.
  store.api.reset();
  store.client = nullptr;
  return 0;
}
