// The user profile page against the fake platform: from the tap (the page made and
// pushed) to the first painted frame that shows the follow counts, median of 20.
#include "app/chat/api.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/store.h"
#include "area_chat_extras.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto [user, token] = setup.fp.signedInUser();
  const auto other = setup.fp.signedInUser("王师傅").first;
  area_chat::profileCard(setup.fp, other.id) = {
      {"bio", "二十年川菜师傅"}, {"tags", {"川菜", "夜猫子"}}, {"public_id", "7Kp2mQx9"},
      {"badges", {{{"key", "early"}, {"name", "早期用户"}, {"icon", "早"}, {"condition", "第一年注册"}}}}};
  chat_bench::Session session(setup.fp.origin(), token, user.id);
  ApiClient& api = session.api;
  chat::ChatStore& store = chat::ChatStore::instance();

  chat_bench::Window shown(720, 900);
  Gtk::Window& win = shown.win;
  navigator::Navigator& nav = shown.nav;
  overlay::Host& host = shown.host;
  chat_bench::Pages pages(api, nav, host);
  kit_bench::waitForPaint(win);

  std::vector<double> taps;
  for (int r = 0; r < 21; ++r) {
    const auto t0 = kit_bench::Clock::now();
    auto* page = Gtk::make_managed<user_profile_page::UserProfilePage>(pages.ctx, other.id, false);
    detach(nav.push(page));
    nav.finishTransition();
    while (!page->state().followStats || page->state().busy) gtk_main_iteration_do(false);
    // The counts are drawn on the redraw after the reply.
    kit_bench::waitForPaint(win);
    kit_bench::waitForPaint(win);
    if (r > 0) taps.push_back(kit_bench::msSince(t0));  // the first warms the caches
    nav.pop();
    nav.finishTransition();
    kit_bench::waitForPaint(win);
  }
  kit_bench::printMedian("profile: tap to drawn with follow counts", taps);
  store.api.reset();
  store.client = nullptr;
  return 0;
}
