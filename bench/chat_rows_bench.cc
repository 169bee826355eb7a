// One message row of each fixture kind built and laid out in a 1280 × 720 window (median
// µs of 1,000), and the spans and Pango layout of a 4,096-unit text with 300 entities.
#include <pango/pangocairo.h>

#include "app/chat/store.h"
#include "app/chat/ui/message_row.h"
#include "app/chat/ui/text_view.h"
#include "app/chat/ui/rich_text.h"
#include "chat_fixtures.h"
#include "kit_bench_page.h"
#include "runtime/text.h"

namespace {

// Takes its samples by value, so the caller's vector keeps its milliseconds while the copy is
// scaled by 1000 for printUs.
std::vector<double> usOf(std::vector<double> ms) {
  for (double& v : ms) v *= 1000;
  return ms;
}

// Sorts its own copy, then reads the ends as min and max. With an even count the median is the
// upper of the two middle samples: index 500 of 1,000. `v` must not be empty, since the ends are
// read without a check.
void printUs(const std::string& what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-30s median %8.1f µs  min %8.1f  max %8.1f  (%zu runs)\n", what.c_str(), v[v.size() / 2], v.front(),
              v.back(), v.size());
}

// Completes a fixture's fields into what ChatMessage::parse reads. Only a "sent" fixture gets a
// real `seq`; any other local state gets 0. The fixed time keeps rows alike from run to run.
chat::MessagePtr messageOf(const chat_fixtures::Fixture& f, int64_t seq) {
  chat::Json j = f.fields;
  j["chat_id"] = 1;
  j["seq"] = f.local == "sent" ? seq : 0;
  const int64_t id = f.from == chat_fixtures::From::me ? 1 : f.from == chat_fixtures::From::ann ? 2 : 3;
  j["sender"] = {{"id", id}, {"name", chat_fixtures::nameOf(f.from)}};
  j["created_at"] = "2026-03-10T02:05:00Z";
  return chat::ChatMessage::parse(j);
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);
  constexpr int kRuns = 1000;
  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(1280, 720);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  win.add(*col);
  win.show_all();
  kit_bench::waitForPaint(win);
  auto chat = chat::ChatInfo::parse({{"id", 1}, {"type", "group"}, {"title", "周末饭搭子"}});

  std::printf("One row built and laid out:\n");
  std::vector<std::string> seen;
  int64_t seq = 0;
  for (const auto& f : chat_fixtures::all()) {
    ++seq;
    const std::string kind = f.fields.value("kind", "text");
    // The first of each kind, and a plain text besides the one with every entity.
    const bool again = std::find(seen.begin(), seen.end(), kind) != seen.end();
    // album_1 is skipped before its kind is recorded, so it does not use up that kind's turn.
    // own_sent passes even when its kind has been seen.
    if ((again && f.name != "own_sent") || f.name == "album_1") continue;
    seen.push_back(kind);
    const auto m = messageOf(f, seq);
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
      const auto t0 = kit_bench::Clock::now();
      auto* row = Gtk::make_managed<chat::MessageRow>(m, chat, 1, chat::BubbleActions{}, chat::Album{},
                                                       chat::RunPos::single, false, false, false);
      col->pack_start(*row, Gtk::PACK_SHRINK);
      row->show_all();
      // Lays the row out at once instead of at the next frame, so the sample holds no wait for the
      // frame clock.
      win.check_resize();
      times.push_back(kit_bench::msSince(t0));
      // Deleted after the sample is taken, so the column holds one measured row at a time and
      // later runs don't lay out earlier rows.
      delete row;
    }
    printUs(kind + " (" + f.name + ")", usOf(times));
  }
  std::printf("  (before: the text with every entity 1.21 ms)\n");

  // 4,096 units, 300 entities over them (nested and cut), laid out at 400 px.
  std::string text;
  while (text::utf16Length(text) < 4096) text += "你好 world 😀 example.com/x #标签 ";
  // The loop adds whole phrases and can overshoot, so the text is cut to exactly 4,096 UTF-16
  // units.
  text = text::substringUtf16(text, 0, 4096);
  std::vector<chat::MsgEntity> entities;
  const char* types[] = {"bold", "italic", "url", "spoiler", "mention", "code", "hashtag", "strike"};
  for (int i = 0; i < 300; ++i) {
    chat::MsgEntity e;
    e.type = types[i % 8];
    // Starts are 13 units apart and lengths run from 5 to 44, so neighbours overlap. Entity 39
    // covers 507 to 551: entity 40 (520 to 525) nests inside it, while entity 38 (494 to 537) is
    // cut by its start. The last start is 3887, so every entity ends inside the text.
    e.offset = (i * 13) % 4000;
    e.length = 5 + i % 40;
    entities.push_back(e);
  }
  chat::TextTapHandlers taps;
  taps.url = [](const std::string&) {};
  std::vector<double> spans, layout;
  for (int r = 0; r < 41; ++r) {
    const auto t0 = kit_bench::Clock::now();
    auto s = rich_text::buildSpans(text, entities, taps, false);
    spans.push_back(kit_bench::msSince(t0));
    const auto t1 = kit_bench::Clock::now();
    // Given the raw text and entities rather than `s`, so this figure includes the span work
    // again.
    auto* mt = text_view::make(text, entities, chat::MessageTextStyle{}, taps, nullptr);
    int min = 0, nat = 0;
    mt->get_preferred_height_for_width(400, min, nat);
    layout.push_back(kit_bench::msSince(t1));
    delete mt;
  }
  kit_bench::printMedian("spans of 4,096 units, 300 entities", spans);
  kit_bench::printMedian("spans + Pango layout of it at 400 px", layout);
  std::printf("  (before: 19.4 ms)\n");
  return 0;
}
