// The service pages' costs against the fake platform on loopback: an order group chat of
// 500 messages applying a poll reply (unchanged, and with one new message) until it is
// drawn, median of 50 each (goals 1 ms and 16 ms), and one share card captured to a PNG at
// three pixels per point (goal 250 ms).
#include <cstdio>
#include <vector>

#include "app/profile/share_card.h"
#include "area_auth.h"
#include "area_orders.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/service/chat_page.h"
#include "support/page_context.h"
#include "support/window.h"

using frame_stats::Clock;
using frame_stats::msSince;

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  auto& fp = setup.fp;
  fp.seedFirst("orders");
  const int64_t demo = area_auth::demoUser(fp);
  ApiClient api(fp.origin());
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  auto& orders = fp.model<area_orders::Model>();
  std::string no;
  for (const auto& [n, o] : orders.orders)
    if (o["user_id"] == demo && o["status"] == "picked_up") no = n;
  for (int i = 0; i < 500; ++i)
    area_orders::postToOrderChat(fp, no, i % 3 == 0 ? "rider" : "merchant", "text",
                                 "第 " + std::to_string(i) + " 条:到楼下了,麻烦下来拿一下", i % 50 == 0);

  test_window::Window win(480, 900);
  test_pages::Context c(api, win);
  auto* page = new OrderChatPage(c, no, "", {"放门口就行", "我下来拿", "稍等两分钟", "谢谢"});
  detach(win.nav.push(page));
  win.nav.finishTransition();
  test_loop::runUntil([&] { return page->state().loaded(); });
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 480, 900);
  frame_stats::drawFrame(win.win, surface);
  OrderChatPage* live = page;  // its 3-second poll runs on
  std::vector<double> unchanged, grown, applyOnly;
  for (int i = 0; i < 100; ++i) {
    const auto before = live->state().messages().size();
    const bool grow = i % 2 == 1;
    if (grow) area_orders::postToOrderChat(fp, no, "merchant", "text", "新消息 " + std::to_string(i));
    // The reply fetched first: the figure is its arrival applied and drawn.
    const chat_page::Json reply = test_loop::await(api.orderMessages(no));
    const auto t = Clock::now();
    // What the app does with a reply: apply it, run what that queued, draw only when it
    // changed something (an unchanged reply queues nothing to draw).
    const bool changed = live->state()._apply(reply);
    if (!grow) applyOnly.push_back(msSince(t));
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    if (changed) frame_stats::drawFrame(win.win, surface);
    (grow ? grown : unchanged).push_back(msSince(t));
    if (!grow && changed) std::printf("an unchanged reply changed the page\n");
    if (grow && live->state().messages().size() != before + 1) std::printf("a new message was not applied\n");
  }
  frame_stats::print("chat 500, unchanged poll to drawn", unchanged);
  frame_stats::print("chat 500, one new message to drawn", grown);
  frame_stats::print("chat 500, unchanged reply applied", applyOnly);

  detach(win.nav.maybePop());
  win.nav.finishTransition();
  models::Order order = test_loop::await(api.getOrder(no));
  detach(share_card::showOrderShareCard(c, order));
  ShareSheet* sheet = nullptr;
  test_loop::runUntil([&] {
    sheet = dynamic_cast<ShareSheet*>(test_window::findClass(win.win, "share-sheet"));
    return sheet != nullptr && sheet->card()->get_allocated_width() > 1;
  });
  test_loop::spin(std::chrono::milliseconds(300));
  std::vector<double> capture;
  size_t bytes = 0;
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    bytes = sheet->_png().size();
    capture.push_back(msSince(t));
  }
  frame_stats::print("order card to PNG at x3", capture);
  std::printf("(%zu bytes per picture)\n", bytes);
  return 0;
}
