// The credit page with 200 deductions and the full rules: from the reply's arrival on
// loopback to the page drawn, median of 20 (goal 150 ms). The fake holds each reply until
// the page's request is in, so the figure starts when the answer leaves.
#include <cstdio>
#include <memory>
#include <vector>

#include "area_auth.h"
#include "area_miniapps_service.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/service/credit.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/window.h"

using frame_stats::Clock;
using frame_stats::msSince;
using json = nlohmann::json;

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  auto& fp = setup.fp;
  const int64_t demo = area_auth::demoUser(fp);
  ApiClient api(fp.origin());
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});

  json record = area_miniapps_service::demoCreditRecord();
  const json base = record["deductions"];
  json deductions = json::array();
  for (int i = 0; i < 200; ++i) {
    json d = base[i % base.size()];
    d["record_id"] = 1000 + i;
    d["title"] = d["title"].get<std::string>() + " " + std::to_string(i + 1);
    deductions.push_back(d);
  }
  record["deductions"] = deductions;
  record["minus"] = 200;

  std::shared_ptr<fake::Responder> held;
  fp.routeAsync("GET", "/credit/me", [&held](fake::Request&, std::shared_ptr<fake::Responder> r) { held = std::move(r); });

  test_window::Window win(720, 900);
  test_pages::Context c(api, win);
  auto* page = new CreditPage(c);
  detach(win.nav.push(page));
  win.nav.finishTransition();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 720, 900);
  std::vector<double> drawn;
  bool first = true;
  for (int i = 0; i < 21; ++i) {
    auto ended = std::make_shared<bool>(false);
    if (!first) {
      detach([](CreditPage* p, std::shared_ptr<bool> e) -> Task<void> {
        co_await p->_reload();
        *e = true;
      }(page, ended));
    }
    test_loop::runUntil([&] { return held != nullptr; });
    record["score"] = 80 + i % 10;  // a different page each time
    const auto t = Clock::now();
    held->send(fake::Reply::json(record));
    held.reset();
    if (first) {
      // The opening load is the page's own: drawn once its sections are in.
      test_loop::runUntil([&] { return test_window::findClass(win.win, "credit-sections") != nullptr; });
    } else {
      test_loop::runUntil([&] { return *ended; });
    }
    frame_stats::drawFrame(win.win, surface);
    if (!first) drawn.push_back(msSince(t));
    first = false;
  }
  frame_stats::print("credit page, 200 deductions: reply to drawn", drawn);
  return 0;
}
