// The chat info page of a group of 200 members, owned by the user: pushed until its member
// list is loaded and drawn (median of 20 openings), then the rebuild one store
// notification about the chat (its mute state) causes, to the next paint (median of 20).
#include "app/chat/api.h"
#include "app/chat/pages/info/chat_info_page.h"
#include "app/chat/store.h"
#include "area_chat.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto [user, token] = setup.fp.signedInUser();
  chat_bench::Session session(setup.fp.origin(), token, user.id);
  ApiClient& api = session.api;
  chat::ChatStore& store = chat::ChatStore::instance();

  std::vector<int64_t> members{user.id};
  for (int i = 0; i < 199; ++i)
    members.push_back(setup.fp.addUser({0, "1396000" + std::to_string(1000 + i), "邻居" + std::to_string(i + 1), "customer"}).id);
  const int64_t chat = area_chat::createChat(setup.fp, "group", "小区业主群", members);
  detach(store.refreshChat(chat));
  while (!store.chat(chat)) gtk_main_iteration_do(false);

  chat_bench::Window shown(720, 900);
  Gtk::Window& win = shown.win;
  navigator::Navigator& nav = shown.nav;
  overlay::Host& host = shown.host;
  chat_bench::Pages pages(api, nav, host);
  kit_bench::waitForPaint(win);

  std::vector<double> opens;
  chat_info_page::ChatInfoPage* page = nullptr;
  for (int r = 0; r < 20; ++r) {
    if (page) {
      nav.pop();
      nav.finishTransition();
      kit_bench::waitForPaint(win);
    }
    const auto t0 = kit_bench::Clock::now();
    page = Gtk::make_managed<chat_info_page::ChatInfoPage>(pages.ctx, chat);
    detach(nav.push(page));
    nav.finishTransition();
    while (page->state().loading() || page->state().members().size() < 200) gtk_main_iteration_do(false);
    kit_bench::waitForPaint(win);
    opens.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("chat info, 200 members: open to drawn", opens);

  // The rebuild's own cost: the notification applied, the redraw run, the window laid out
  // and drawn. Apart from it, the time to the next painted frame, which the frame clock
  // paces (a frame starts at most 16.7 ms after the last).
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 720, 900);
  std::vector<double> rebuilds, toPaint;
  for (int r = 0; r < 40; ++r) {
    chat::ChatInfo& held = *store.chat(chat);
    held.my.mutedUntil = (r % 2 == 0) ? std::optional(kv_clock::now() + std::chrono::hours(1)) : std::nullopt;
    const auto t0 = kit_bench::Clock::now();
    store.note(chat, chat::change::badge);
    store.notify();
    if (r % 2 == 0) {
      while (gtk_events_pending()) gtk_main_iteration_do(false);
      win.check_resize();
      auto cr = Cairo::Context::create(surface);
      gtk_widget_draw(GTK_WIDGET(win.gobj()), cr->cobj());
      rebuilds.push_back(kit_bench::msSince(t0));
      kit_bench::waitForPaint(win);
    } else {
      kit_bench::waitForPaint(win);
      toPaint.push_back(kit_bench::msSince(t0));
    }
  }
  kit_bench::printMedian("chat info, one store notification's rebuild", rebuilds);
  kit_bench::printMedian("  the same to the next painted frame", toPaint);
  std::printf("goals: open <= 150 ms, rebuild <= 16 ms\n");
  return 0;
}
