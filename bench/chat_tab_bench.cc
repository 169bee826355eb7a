// The chat tab over a store of 500 chats (some pinned, archived and muted, with folders):
// the row list worked out from the store (median of 200), the tab rebuilt after a store
// change, laid out and painted in a 480 × 900 window (median of 100), and one chat
// changed through the store's intake (a new message, a typing line) to the drawn frame,
// beside the whole rebuild drawn the same way.
#include <glib.h>

#include <cstdio>

#include "app/chat/store.h"
#include "app/chat/tab/chat_tab.h"
#include "app/chat/tab/extras.h"
#include "app/chat/tab/tab_list.h"
#include "chat_bench_context.h"
#include "fake_platform.h"
#include "kit_bench_page.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

namespace {

constexpr int kChats = 500;

chat::Json lastMessage(int64_t chat, int64_t seq, int minutesAgo) {
  GDateTime* t = g_date_time_new_now_local();
  GDateTime* at = g_date_time_add_minutes(t, -minutesAgo);
  gchar* iso = g_date_time_format_iso8601(at);
  chat::Json m = {{"chat_id", chat}, {"seq", seq}, {"kind", "text"}, {"text", "第 " + std::to_string(seq) + " 条消息"},
                  {"sender", {{"id", 2 + chat % 3}, {"name", "用户" + std::to_string(chat % 3)}}}, {"created_at", iso}};
  g_free(iso);
  g_date_time_unref(at);
  g_date_time_unref(t);
  return m;
}

// The event of a new message `seq` in `c`, as the chat socket sends it.
chat::Json newMessage(const chat::ChatInfo& c, int64_t seq) {
  return {{"t", "ev"}, {"chat_id", c.id}, {"pts", c.pts + 1}, {"type", "msg"}, {"data", lastMessage(c.id, seq, 0)}};
}

void fill(chat::ChatStore& store) {
  for (int c = 1; c <= kChats; ++c) {
    chat::Json my = {{"role", "member"}};
    if (c % 50 == 0) my["pinned_rank"] = c;
    if (c % 9 == 0) my["archived"] = true;
    if (c % 7 == 0) my["muted_until"] = "2099-01-01T00:00:00Z";
    chat::Json j = {{"id", c}, {"type", c % 4 == 0 ? "private" : "group"}, {"title", "会话 " + std::to_string(c)},
                    {"perms", {{"in_chat", true}}}, {"my", my}, {"unread", c % 5}, {"last_message", lastMessage(c, 10, c * 3)}};
    store.chats.put(c, chat::ChatInfo::parse(j));
  }
  store.folders = {chat::ChatFolder::fromJson({{"id", 1}, {"title", "私聊"}, {"rules", {{"types", {"private"}}}}}),
                   chat::ChatFolder::fromJson({{"id", 2}, {"title", "群"}, {"rules", {{"types", {"group"}}}}})};
  store.loaded = true;
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/kv_chat_tab_bench_XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  prefs::useStoreAt(dir + "/prefs.sqlite");
  secrets::forceFallback(true);
  kit_bench::init(argc, argv);

  fake::FakePlatform platform;
  auto [user, token] = platform.signedInUser();
  ApiClient api(platform.origin());
  ApiClient::TestSession session;
  session.token = token;
  session.userId = user.id;
  session.role = "customer";
  api.testSession(session);
  chat::ChatStore& store = chat::ChatStore::instance();
  store.myId = user.id;
  fill(store);

  chat::ChatExtras& extras = chat::ChatExtras::instance();
  std::vector<double> build;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = kit_bench::Clock::now();
    const tab_list::View v = tab_list::build({store, extras, true, true, -1, false, 0});
    build.push_back(kit_bench::msSince(t0));
    if (v.items.size() < 400) std::printf("unexpected row count %zu\n", v.items.size());
  }
  kit_bench::printMedian("row list of 500 chats worked out", build);

  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(480, 900);
  navigator::Navigator nav;
  overlay::Host host;
  host.add(nav);
  win.add(host);
  chat_bench::Pages pages(api, nav, host);
  auto* tab = Gtk::make_managed<chat::ChatTab>(pages.ctx);
  detach(nav.push(tab));
  win.show_all();
  kit_bench::waitForPaint(win);
  test_loop::runUntil([&] { return extras.client != nullptr; }, std::chrono::seconds(5));
  test_loop::spin(std::chrono::milliseconds(300));

  std::vector<double> rebuilt;
  for (int i = 0; i < 100; ++i) {
    // A new message in a chat far down the list moves it to the top.
    const int64_t id = 1 + (i * 37) % kChats;
    chat::ChatPtr c = store.chat(id);
    c->lastMessage = chat::ChatMessage::parse(lastMessage(id, 11 + i, 0));
    c->unread += 1;
    const auto t0 = kit_bench::Clock::now();
    tab->rebuild();
    win.check_resize();
    kit_bench::waitForPaint(win);
    rebuilt.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("tab rebuilt, laid out and painted", rebuilt);
  std::printf("rows in the list: %zu\n", tab->view().items.size());

  // Drawn as a frame would be, without waiting for the frame clock's turn.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 480, 900);
  auto draw = [&] {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    win.check_resize();
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(win.gobj()), cr->cobj());
  };
  draw();
  std::vector<double> whole, moved, typed;
  for (int i = 0; i < 100; ++i) {
    const int64_t id = 1 + (i * 41) % kChats;
    chat::ChatPtr c = store.chat(id);
    c->lastMessage = chat::ChatMessage::parse(lastMessage(id, 200 + i, 0));
    const auto t0 = kit_bench::Clock::now();
    tab->rebuild();
    draw();
    whole.push_back(kit_bench::msSince(t0));
  }
  for (int i = 0; i < 100; ++i) {
    const int64_t id = 1 + (i * 43) % kChats;
    chat::ChatPtr c = store.chat(id);
    const chat::Json frame = newMessage(*c, 400 + i);
    const auto t0 = kit_bench::Clock::now();
    store.handleFrame(frame);
    draw();
    moved.push_back(kit_bench::msSince(t0));
  }
  for (int i = 0; i < 100; ++i) {
    const int64_t id = 1 + (i * 47) % kChats;
    const auto t0 = kit_bench::Clock::now();
    store.handleFrame({{"t", "typing"}, {"chat_id", id}, {"user_id", 2 + id % 3}, {"action", "typing"}});
    draw();
    typed.push_back(kit_bench::msSince(t0));
  }
  // The same change as the app shows it: the window's own frame, the first after a quiet
  // spell so the frame clock does not wait for its turn, and the X server done with it.
  // The image above is drawn on top of any frame the window paints in the sample; here
  // there is one paint, the window's.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(win.gobj()));
  bool painted = false;
  const gulong paintId = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
  std::vector<double> framed;
  for (int i = 0; i < 100; ++i) {
    test_loop::spin(std::chrono::milliseconds(20));
    const int64_t id = 1 + (i * 53) % kChats;
    chat::ChatPtr c = store.chat(id);
    const chat::Json frame = newMessage(*c, 600 + i);
    painted = false;
    const auto t0 = kit_bench::Clock::now();
    store.handleFrame(frame);
    while (!painted) gtk_main_iteration();
    gdk_display_sync(gdk_display_get_default());
    framed.push_back(kit_bench::msSince(t0));
  }
  g_signal_handler_disconnect(clock, paintId);
  kit_bench::printPercentiles("whole tab rebuilt and drawn (the old path)", whole);
  kit_bench::printPercentiles("one chat's new message, event to drawn frame", moved);
  kit_bench::printPercentiles("one chat's typing line, event to drawn frame", typed);
  kit_bench::printPercentiles("one chat's new message, event to the window's frame", framed);
  return 0;
}
