// A 10,000-post forum timeline of mixed rich tiles (text with entities, one to four
// pictures read from the image cache's disk, cards, quotes, polls) scrolled at a constant
// 60 px a frame: the frame from layout to paint, beside 10,000 plain lazy-list rows in the
// same run; the build of one tile (median of 400); and the resident memory the 10,000
// post records take.
#include <gtkmm.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app_context.h"
#include "app/forum/post_tile.h"
#include "app/forum/timeline.h"
#include "app/session.h"
#include "area_forum.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/net_image.h"
#include "support/main_loop.h"

using namespace forum;
using frame_stats::Clock;
using frame_stats::msSince;

namespace {

constexpr size_t kPosts = 10000;
// At 60 px a frame this covers about 90,000 px, so the run is bounded by frames and not by
// reaching the end of the list.
constexpr int kFrames = 1500;
constexpr int kPictures = 24;  // distinct pictures the posts share

// The kernel gives statm in pages, with the resident count second: 25,600 pages of 4096 bytes make
// 100 MB. If the file cannot be read the result is 0.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The index alone decides the arguments, so equal indexes ask for the same path: index 4 passes
// 480, 300 and 148.
std::string picture(int i) { return area_forum::picturePath(480, 360 - (i % 3) * 60, (i * 37) % 360); }

// Remainders of the index decide what a post holds, so every run sees the same mix. Post 17 has
// two pictures, a card and a quote; post 157 is the first to have a poll as well, and that
// combination returns every 210 posts.
Json richPost(size_t i) {
  const int n = int(i);
  Json author = {{"id", 100 + n % 50}, {"name", "作者" + std::to_string(n % 50)}, {"username", "user" + std::to_string(n % 50)},
                 {"avatar", n % 3 == 0 ? "" : picture(n % kPictures)}};
  Json post = {{"pid", "fp" + std::to_string(1000000000 + n)},
               {"author", author},
               {"text", "第 " + std::to_string(n) + " 条:今天做了 #红烧肉# ,@user7 说好吃,配方 https://example.cn/r/" +
                            std::to_string(n) + " 看这里" + (n % 4 == 0 ? std::string(",还有很多话想说,一行放不下的那种长度") : "")},
               {"entities",
                {{"tags", {{{"tag", "红烧肉"}, {"display", "红烧肉"}}}},
                 {"mentions", {{{"id", 7}, {"username", "user7"}}}},
                 {"links", {"https://example.cn/r/" + std::to_string(n)}}}},
               {"counts", {{"replies", n % 40}, {"reposts", n % 9}, {"quotes", n % 3}, {"likes", n * 7 % 20000}, {"views", n * 13}}},
               {"viewer", {{"liked", n % 5 == 0}, {"reposted", false}, {"bookmarked", n % 11 == 0}}},
               {"created_at", "2025-03-07T09:05:00+08:00"}};
  // Starting from an explicit array gives posts divisible by 5 an empty list; a default Json would
  // be null.
  Json media = Json::array();
  for (int k = 0; k < n % 5; ++k) media.push_back({{"url", picture(n + k)}, {"w", 480}, {"h", 360}});
  post["media"] = media;
  if (n % 7 == 3)
    post["card"] = {{"type", "track"}, {"title", "夜曲"}, {"subtitle", "周同学"}, {"cover", picture(n)}, {"url", "https://e.cn"}};
  if (n % 5 == 2) post["quote"] = {{"pid", "fpQ" + std::to_string(n)}, {"author", author}, {"text", "原帖的话"}};
  if (n % 6 == 1)
    post["poll"] = {{"options", {{{"text", "甜"}, {"votes", 3}}, {{"text", "咸"}, {"votes", 4}}}},
                    {"total", 7}, {"ends_at", "2099-03-08T09:05:00+08:00"}, {"closed", false}, {"voted", 1}};
  return {{"type", "post"}, {"post", post}};
}

}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  session::setRootApi(&app.api());

  // The pictures into the disk cache, then out of memory: tiles read them from disk.
  for (int i = 0; i < kPictures; ++i)
    (void)test_loop::await(net_image::load(net_image::kvNetImage(fp.origin() + picture(i))), std::chrono::seconds(30));
  net_image::clearMemory();

  // The JSON is built before both memory baselines, so its own size stays out of the figures for
  // the records.
  std::vector<Json> rows;
  for (size_t i = 0; i < kPosts; ++i) rows.push_back(richPost(i));
  const double before = residentMb();
  const size_t heapBefore = mallinfo2().uordblks;
  std::vector<FTimelineItem> items;
  // Reserving avoids regrowth, whose discarded smaller buffers could inflate the resident figure.
  items.reserve(kPosts);
  for (const Json& r : rows) items.push_back(FTimelineItem::fromJson(r));
  // Must be read while the JSON rows are still alive, as they were at the baseline. Clearing them
  // first could return memory and hide part of what the records take.
  const double recordsMb = residentMb() - before;
  // What the records hold on the heap (the resident figure also counts freed parse temporaries).
  const double heapMb = double(mallinfo2().uordblks - heapBefore) / (1024.0 * 1024.0);
  rows.clear();

  // Tile builds off screen, one at a time.
  std::vector<double> builds;
  // Each tile is destroyed at the end of its pass, after its time is stored, so teardown is not
  // counted. The first 400 posts include every combination of card, quote and poll.
  for (size_t i = 0; i < 400; ++i) {
    const auto t0 = Clock::now();
    auto tile = std::make_unique<PostTile>(app.pageContext(), items[i].post);
    builds.push_back(msSince(t0));
  }

  // Ignores the cursor and delivers all posts in one page, so no loading happens during the
  // scroll. The items are captured by reference and must outlive the pager; the page gets a copy,
  // made after memory was measured.
  auto pager = forumCursorPager<FTimelineItem>([&](std::optional<std::string>) -> Task<VPage<FTimelineItem>> {
    VPage<FTimelineItem> page;
    page.items = items;
    co_return page;
  });
  Gtk::Window win;
  win.set_default_size(600, 900);
  auto* timeline = Gtk::make_managed<ForumTimeline>(app.pageContext(), pager, ForumTimelineOpts{});
  win.add(*timeline);
  win.show_all();
  // Only starts the load; the list fills while the main loop runs in the wait below.
  detach(pager->refresh());
  lazy_list::LazyList& list = timeline->view().list();
  test_loop::runUntil([&] { return list.rowCount() >= kPosts; }, std::chrono::seconds(60));
  // Watching has to follow showing the window, since a widget has no frame clock until it is
  // realized. The signal handlers keep a raw pointer to this object, so it must stay in place
  // while frames are drawn.
  frame_stats::Paints tiles;
  tiles.watch(list);
  // Stops on painted frames, not scroll steps, so the sample count is what ends the run; the 180 s
  // limit bounds a slow one.
  frame_stats::scrollThrough(list, [&] { return tiles.frames.size() >= size_t(kFrames); }, std::chrono::seconds(180));

  Gtk::Window plainWin;
  plainWin.set_default_size(600, 900);
  // Rows are made on demand by the callback, so these labels show what the list itself costs
  // without the tiles. The step and frame target match the run above, which keeps the two
  // comparable.
  lazy_list::LazyList plain(kPosts, [](size_t i) -> Gtk::Widget* {
    return Gtk::make_managed<Gtk::Label>("第 " + std::to_string(i) + " 行 · 一行普通的字");
  }, 44);
  plainWin.add(plain);
  plainWin.show_all();
  // Waits for a first row, so that measuring starts on a list that already has content.
  test_loop::runUntil([&] { return plain.builtCount() > 0; }, std::chrono::seconds(20));
  frame_stats::Paints plainPaints;
  plainPaints.watch(plain);
  frame_stats::scrollThrough(plain, [&] { return plainPaints.frames.size() >= size_t(kFrames); }, std::chrono::seconds(180));

  std::printf("forum timeline: %zu posts, %zu rows in the list\n", kPosts, list.rowCount());
  // The printing helper needs at least one sample in each list; with 1500 frames it reads p95 at
  // index 1425, and with 400 builds at index 380.
  frame_stats::print("frame, 10,000 rich tiles (goal p95 <= 8 ms)", tiles.frames);
  frame_stats::print("frame, 10,000 plain rows", plainPaints.frames);
  frame_stats::print("one tile built (goal p50 <= 1 ms)", builds);
  std::printf("resident memory of 10,000 post records: %.1f MB, heap in use %.1f MB (goal <= 50 MB)\n", recordsMb,
              heapMb);
  return 0;
}
