// The forward picker over 5,000 chats: one keystroke in its search field to the redrawn
// list (median and worst of 40 keystrokes), and to the list laid out without the frame
// clock's pacing and the paint, beside that pacing's floor and keystrokes typed at a
// person's pace; and the contacts page with 2,000 contacts: pushed until
// the list is loaded and drawn (median of 10 openings).
#include "app/chat/api.h"
#include "app/chat/pages/people/contacts_page.h"
#include "app/chat/pages/pickers/forward_page.h"
#include "app/chat/store.h"
#include "area_chat.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "runtime/cancel_scope.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_field.h"
#include "support/widget_texts.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto [user, token] = setup.fp.signedInUser();
  ApiClient api(setup.fp.origin());
  api.testSession({.token = token, .userId = user.id, .role = "customer"});
  chat::ChatStore& store = chat::ChatStore::instance();
  store.client = &api;
  CancelScope run;
  store.api = std::make_shared<chat::ChatApi>(api.within(run));
  store.myId = user.id;

  // 5,000 chats the user may write to, a tenth of them archived.
  const char* words[] = {"家", "店", "群", "跑步", "读书", "饭搭子", "同事", "邻居"};
  for (int i = 0; i < 5000; ++i) {
    const chat::Json j = {{"id", 100000 + i},
                          {"type", i % 7 == 0 ? "channel" : "group"},
                          {"title", std::string(words[i % 8]) + words[(i / 8) % 8] + std::to_string(i)},
                          {"member_count", 3 + i % 40},
                          {"last_seq", 1},
                          {"my", {{"archived", i % 10 == 9}, {"role", "owner"}}},
                          {"perms", {{"in_chat", true}, {"send_messages", true}}}};
    store.chats.put(100000 + i, chat::ChatInfo::parse(j));
  }
  area_chat::Model& m = setup.fp.model<area_chat::Model>();
  for (int i = 0; i < 2000; ++i) {
    const int64_t id = setup.fp.addUser({0, "1397" + std::to_string(1000000 + i), "联系人" + std::to_string(i + 1), "customer"}).id;
    m.users[user.id].contacts.insert(id);
  }

  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(720, 900);
  navigator::Navigator nav;
  overlay::Host host;
  host.add(nav);
  win.add(host);
  win.show_all();
  chat_bench::Pages pages(api, nav, host);
  kit_bench::waitForPaint(win);

  auto out = std::make_shared<std::optional<std::vector<int64_t>>>();
  auto* picker = Gtk::make_managed<forward_page::ForwardPage>(pages.ctx, "转发到", out);
  detach(nav.push(picker));
  nav.finishTransition();
  kit_bench::waitForPaint(win);
  const char* typed[] = {"家", "家店", "家店1", "家店12", "家店1", "家店", "家", ""};
  std::vector<double> keys;
  for (int r = 0; r < 5; ++r)
    for (const char* q : typed) {
      const auto t0 = kit_bench::Clock::now();
      picker->search().set_text(q);
      kit_bench::waitForPaint(win);
      keys.push_back(kit_bench::msSince(t0));
    }
  kit_bench::printMedian("forward picker, 5,000 chats: keystroke to redrawn", keys);
  // The same keystrokes, each laid out at once: the picker's own work (filter, keyed rows,
  // the rows built, measured and placed) apart from the frame clock's pacing and the paint.
  std::vector<double> work;
  for (int r = 0; r < 5; ++r)
    for (const char* q : typed) {
      const auto t0 = kit_bench::Clock::now();
      picker->search().set_text(q);
      while (gtk_events_pending()) gtk_main_iteration_do(false);
      win.check_resize();
      work.push_back(kit_bench::msSince(t0));
      kit_bench::waitForPaint(win);
    }
  kit_bench::printMedian("forward picker: keystroke to laid out", work);
  // The floor of the redrawn figure: a keystroke right after a paint waits for the next
  // frame, which the frame clock starts one refresh interval after the last.
  kit_bench::printMedian("frame after a frame, nothing changed", kit_bench::framesAfterFrames(win, 40));
  // Keystrokes as a person types them, 120 ms apart: to the first paint whose list holds
  // the query's chats, the rows in view showing theirs.
  auto drawn = [&] {
    const std::vector<chat::ChatPtr>& shown = picker->state().shown();
    lazy_list::LazyList& list = *picker->list();
    if (list.rowCount() != shown.size()) return false;
    const auto [first, last] = list.visibleRange();
    for (size_t k = first; k < last; ++k) {
      Gtk::Widget* row = list.rowWidget(k);
      if (!row || !widget_texts::shows(*row, shown[k]->title)) return false;
    }
    return true;
  };
  std::vector<double> typedKeys;
  for (int r = 0; r < 5; ++r)
    for (const char* q : typed)
      typedKeys.push_back(kit_bench::typedAfterPause(win, 120, [&] { picker->search().set_text(q); }, drawn));
  kit_bench::printMedian("forward picker: keystroke 120 ms after the last", typedKeys);
  nav.pop();
  nav.finishTransition();
  kit_bench::waitForPaint(win);

  std::vector<double> opens;
  contacts_page::ContactsPage* page = nullptr;
  for (int r = 0; r < 10; ++r) {
    if (page) {
      nav.pop();
      nav.finishTransition();
      kit_bench::waitForPaint(win);
    }
    const auto t0 = kit_bench::Clock::now();
    page = Gtk::make_managed<contacts_page::ContactsPage>(pages.ctx);
    detach(nav.push(page));
    nav.finishTransition();
    while (!page->state().contacts) gtk_main_iteration_do(false);
    kit_bench::waitForPaint(win);
    opens.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("contacts, 2,000 contacts: open to drawn", opens);
  std::printf("goals: keystroke < 16 ms (median and worst), open <= 100 ms\n");
  return 0;
}
