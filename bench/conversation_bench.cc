// The conversation screen over a chat of 10,000 loaded messages (every fixture kind, in
// runs of three senders): opening it to its first painted frame (median of 20), the
// frames of a scroll through 600 steps of 40 px (each: the list moved, laid out and
// drawn), one new message from the store's event intake to its drawn frame, and the
// items the screen builds while another chat's messages come in.
#include "app/chat/conversation/conversation_page.h"
#include "app/chat/store.h"
#include "app/chat/timeline.h"
#include "shared/client/api_client.h"
#include "chat_bench_context.h"
#include "chat_fixtures.h"
#include "frame_stats.h"
#include "kit_bench_page.h"
#include "runtime/lazy_list.h"

namespace {

constexpr int kMessages = 10000;
constexpr int64_t kChat = 1;
constexpr int64_t kOther = 2;

chat::MessagePtr messageOf(const chat_fixtures::Fixture& f, int64_t seq) {
  chat::Json j = f.fields;
  j["chat_id"] = kChat;
  j["seq"] = seq;
  j.erase("grouped_id");
  const int64_t id = f.from == chat_fixtures::From::me ? 1 : f.from == chat_fixtures::From::ann ? 2 : 3;
  j["sender"] = {{"id", id}, {"name", chat_fixtures::nameOf(f.from)}};
  // A minute apart: runs form, and a day chip every 1,440 messages.
  const std::time_t t = 1767225600 + seq * 60;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  j["created_at"] = stamp;
  return chat::ChatMessage::parse(j);
}

void fillStore() {
  auto& store = chat::ChatStore::instance();
  store.myId = 1;
  store.chats.put(kChat, chat::ChatInfo::parse({{"id", kChat}, {"type", "group"}, {"title", "一万条消息"},
                                                {"member_count", 3}, {"last_seq", kMessages},
                                                {"my", {{"last_read_seq", kMessages}}}, {"perms", {{"in_chat", true}}}}));
  std::vector<const chat_fixtures::Fixture*> sent;
  for (const auto& f : chat_fixtures::all())
    if (f.local == "sent") sent.push_back(&f);
  auto& tl = store.timeline(kChat);
  tl.items.clear();
  for (int i = 1; i <= kMessages; ++i) tl.items.push_back(messageOf(*sent[size_t(i) % sent.size()], i));
  tl.loaded = true;
  tl.hasOlder = false;
  store.chats.put(kOther, chat::ChatInfo::parse({{"id", kOther}, {"type", "group"}, {"title", "另一个群"}, {"member_count", 3},
                                                 {"perms", {{"in_chat", true}}}}));
  auto& other = store.timeline(kOther);
  for (int i = 1; i <= 50; ++i) other.items.push_back(messageOf(*sent[size_t(i) % sent.size()], i));
  other.loaded = true;
  store.loaded = true;
}

// A new message of `chatId` as the socket brings it, at the chat's next position.
void push(int64_t chatId, const chat_fixtures::Fixture& f, int64_t seq) {
  auto& store = chat::ChatStore::instance();
  chat::Json data = f.fields;
  data["chat_id"] = chatId;
  data["seq"] = seq;
  data.erase("grouped_id");
  data["sender"] = {{"id", 3}, {"name", chat_fixtures::nameOf(chat_fixtures::From::bob)}};
  const std::time_t t = 1767225600 + seq * 60;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  data["created_at"] = stamp;
  const int64_t pts = store.chat(chatId)->pts + 1;
  store.handleFrame({{"t", "ev"}, {"chat_id", chatId}, {"pts", pts}, {"type", "msg"}, {"data", data}});
}

double frame(Gtk::Window& win, const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  return frame_stats::drawFrame(win, surface);
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);
  fillStore();
  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(900, 800);
  navigator::Navigator nav;
  overlay::Host host;
  host.add(nav);
  win.add(host);
  win.show_all();
  ApiClient api("http://127.0.0.1:1");
  chat_bench::Pages pages(api, nav, host);
  kit_bench::waitForPaint(win);

  std::vector<double> opens;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = kit_bench::Clock::now();
    auto* page = Gtk::make_managed<chat::ChatPage>(pages.ctx, kChat, std::nullopt);
    detach(nav.push(page));
    nav.finishTransition();
    kit_bench::waitForPaint(win);
    opens.push_back(kit_bench::msSince(t0));
    nav.pop();
    nav.finishTransition();
    while (gtk_events_pending()) gtk_main_iteration_do(false);
  }
  kit_bench::printMedian("open to first frame", opens);

  auto* page = Gtk::make_managed<chat::ChatPage>(pages.ctx, kChat, std::nullopt);
  detach(nav.push(page));
  nav.finishTransition();
  kit_bench::waitForPaint(win);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 900, 800);
  // The process's first drawing into an image fills the caches of that kind of surface
  // (glyphs, pixman's) with nothing moved; the window had painted on screen already. It is
  // timed apart, so that each scroll sample is a scroll frame.
  const double firstDrawing = frame(win, surface);
  const double again = frame(win, surface);
  std::printf("%-44s %.2f ms (the same drawing again: %.2f ms)\n", "first drawing into the image, nothing moved",
              firstDrawing, again);
  std::vector<double> frames;
  for (int step = 0; step < 600; ++step) {
    const auto t0 = kit_bench::Clock::now();
    page->list()->scrollBy(40);
    frame(win, surface);
    frames.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("scroll frame (40 px)", frames);
  kit_bench::printPercentiles("scroll frame (40 px)", frames);
  std::printf("%-44s %zu of %zu over 16 ms\n", "", size_t(std::count_if(frames.begin(), frames.end(),
                                                                            [](double v) { return v > 16; })),
              frames.size());

  page->list()->scrollToOffset(0);
  frame(win, surface);
  const auto& fixture = chat_fixtures::byName("text_long");
  // 60 new messages of a chat, each from the event to its drawn frame; and the items the
  // open conversation built meanwhile. The loop that runs the screen's redraw also lets
  // the window's own frame clock paint when its turn comes: with `held`, the window's
  // updates wait, so each sample is one layout and one drawing only.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(win.gobj()));
  auto stream = [&](int64_t chatId, int64_t& seq, bool held) {
    std::vector<double> times;
    const size_t built = page->state().itemsBuilt();
    if (held) gdk_window_freeze_updates(window);
    for (int r = 0; r < 60; ++r) {
      const auto t0 = kit_bench::Clock::now();
      push(chatId, fixture, ++seq);
      frame(win, surface);
      times.push_back(kit_bench::msSince(t0));
    }
    if (held) gdk_window_thaw_updates(window);
    return std::pair(times, page->state().itemsBuilt() - built);
  };
  int64_t seq = kMessages;
  const auto [news, builtHere] = stream(kChat, seq, false);
  kit_bench::printMedian("one new message to its frame", news);
  kit_bench::printPercentiles("one new message, event to its drawn frame", news);
  std::printf("%-52s %.1f per message (%zu rows in the list)\n", "items built for it", double(builtHere) / 60,
              page->list()->rowCount());
  const std::vector<double> single = stream(kChat, seq, true).first;
  kit_bench::printPercentiles("the same, one drawing per sample", single);
  // Another chat's messages: the open conversation builds nothing.
  int64_t otherSeq = 50;
  const auto [elsewhere, builtThere] = stream(kOther, otherSeq, false);
  kit_bench::printPercentiles("a new message in another chat, to the frame", elsewhere);
  std::printf("%-52s %zu (60 messages)\n", "items rebuilt in the open conversation", builtThere);
  return 0;
}
