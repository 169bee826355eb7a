// The chat search over 5,000 chats: a keystroke to the drawn local matches (median and
// worst; goals 8 and 16 ms), beside the page's own work, the frame clock's floor under
// that figure and keystrokes typed at a person's pace; and the platform notices with 200
// announcements held: open to first frame (median of 20; goal 100 ms).
#include "app/chat/models.h"
#include "app/chat/pages/search/search_page.h"
#include "app/chat/pages/notices/service_account_page.h"
#include "app/chat/store.h"
#include "app/chat/tab/extras.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "support/widget_texts.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto [user, token] = setup.fp.signedInUser();
  chat_bench::Session session(setup.fp.origin(), token, user.id);
  chat::ChatStore& store = chat::ChatStore::instance();
  const char* types[] = {"private", "group", "channel"};
  for (int i = 0; i < 5000; ++i) {
    chat::Json c = {{"id", 10000 + i}, {"type", types[i % 3]}, {"title", "会话 " + std::to_string(i + 1)},
                    {"member_count", i % 40}, {"my", {{"archived", i % 10 == 0}}},
                    {"perms", {{"in_chat", true}}}};
    store.putChat(std::make_shared<chat::ChatInfo>(chat::ChatInfo::fromJson(c)));
  }
  chat_bench::Window w(720, 900);
  chat_bench::Pages pages(session.api, w.nav, w.host);
  kit_bench::waitForPaint(w.win);

  auto* search = Gtk::make_managed<search_page::ChatSearchPage>(pages.ctx);
  detach(w.nav.push(search));
  w.nav.finishTransition();
  kit_bench::waitForPaint(w.win);
  // Typing and erasing, so each keystroke changes the matches.
  const std::vector<std::string> texts{"会", "会话", "会话 ", "会话 1", "会话 12", "会话 123", "会话 12", "会话 1", "会话 ", "会话"};
  std::vector<double> keys;
  for (int r = 0; r < 10; ++r)
    for (const std::string& t : texts) {
      const auto t0 = kit_bench::Clock::now();
      search->field().set_text(t);
      kit_bench::waitForPaint(w.win);
      keys.push_back(kit_bench::msSince(t0));
    }
  kit_bench::printMedian("search, 5000 chats: keystroke to drawn matches", keys);
  // The same keystrokes laid out at once: the page's own work (the handler, the matches,
  // the rows kept or built, measured and placed) apart from the frame clock and the paint.
  std::vector<double> work;
  for (int r = 0; r < 10; ++r)
    for (const std::string& t : texts) {
      const auto t0 = kit_bench::Clock::now();
      search->field().set_text(t);
      while (gtk_events_pending()) gtk_main_iteration_do(false);
      w.win.check_resize();
      work.push_back(kit_bench::msSince(t0));
      kit_bench::waitForPaint(w.win);
    }
  kit_bench::printMedian("search: keystroke to laid out", work);
  // The floor of the figure above: a keystroke that comes right after a paint waits for
  // the next frame, which the frame clock starts one refresh interval after the last.
  kit_bench::printMedian("frame after a frame, nothing changed", kit_bench::framesAfterFrames(w.win, 100));
  // Keystrokes as a person types them, 120 ms apart (the debounce never ends): to the first
  // paint whose list holds every match.
  auto drawn = [&] {
    const std::vector<chat::ChatPtr> m = search->state().localMatches();
    lazy_list::LazyList& list = search->list();
    if (list.rowCount() != m.size() + 1) return false;
    for (size_t k = 0; k < m.size(); ++k) {
      Gtk::Widget* row = list.rowWidget(k + 1);
      if (row && !widget_texts::shows(*row, m[k]->title)) return false;
    }
    return true;
  };
  std::vector<double> typed;
  for (int r = 0; r < 5; ++r)
    for (const std::string& t : texts)
      typed.push_back(kit_bench::typedAfterPause(w.win, 120, [&] { search->field().set_text(t); }, drawn));
  kit_bench::printMedian("search: keystroke 120 ms after the last, to drawn", typed);
  w.nav.pop();
  w.nav.finishTransition();
  kit_bench::waitForPaint(w.win);

  chat::ChatExtras& extras = chat::ChatExtras::instance();
  const auto now = kv_clock::now();
  for (int i = 200; i >= 1; --i) {
    chat::ServiceNotice n;
    n.id = i;
    n.title = "平台公告 第 " + std::to_string(i) + " 期";
    n.content = "春节期间部分商家休息,请留意店铺公告。配送时间可能延长。";
    n.time = now - std::chrono::hours(3 * (200 - i));
    extras.notices.push_back(std::move(n));
  }
  extras.seenNoticeId = 190;
  extras.noticesEnd = true;
  std::vector<double> opens;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = kit_bench::Clock::now();
    detach(w.nav.push(Gtk::make_managed<ServiceAccountPage>(pages.ctx)));
    w.nav.finishTransition();
    kit_bench::waitForPaint(w.win);
    opens.push_back(kit_bench::msSince(t0));
    w.nav.pop();
    w.nav.finishTransition();
    kit_bench::waitForPaint(w.win);
  }
  kit_bench::printMedian("notices, 200 held: open to first frame", opens);
  return 0;
}
