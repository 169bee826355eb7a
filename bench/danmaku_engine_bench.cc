// The danmaku engine at 1280 × 720, font 25 (20 lanes), over 100,000 comments, 2,000 per
// 8 s window, text measured with Pango as the layer does: per-frame cost of `advance` at
// 16.7 ms steps over 60 s, the same frames by one `seek` each, `setItems` after a settings
// change, and parsing a 20,000-comment segment into records.
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/video/danmaku/engine.h"

namespace {

using video::Danmaku;
using video::DanmakuSettings;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Spread {
  double median, p99, max;
};
Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t p99 = (v.size() * 99 + 99) / 100 - 1;
  return {v[v.size() / 2], v[std::min(p99, v.size() - 1)], v.back()};
}

// One line of text at a size, as the layer lays it out.
class PangoMeasure {
 public:
  PangoMeasure()
      : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())),
        layout_(pango_layout_new(context_)),
        desc_(pango_font_description_from_string("Noto Sans CJK SC")) {}
  ~PangoMeasure() {
    pango_font_description_free(desc_);
    g_object_unref(layout_);
    g_object_unref(context_);
  }
  double operator()(const std::string& text, double font) {
    pango_font_description_set_absolute_size(desc_, font * PANGO_SCALE);
    pango_layout_set_font_description(layout_, desc_);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }

 private:
  PangoContext* context_;
  PangoLayout* layout_;
  PangoFontDescription* desc_;
};

const char* const kPieces[] = {"哈", "哈哈哈", "前方高能", "awsl", "泪目", "打卡", "第一", "好听", "2333", "这里",
                               "名场面", "！", "？", "太强了", "弹幕护体", "up主", "爷青回", "OK", "经典", "来了"};

std::string randomText(std::mt19937& rng) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int i = 0; i < n; ++i) s += kPieces[std::uniform_int_distribution<int>(0, 19)(rng)];
  return s;
}

video::Json commentJson(int64_t id, int64_t timeMs, std::mt19937& rng) {
  const int64_t modes[] = {1, 1, 1, 1, 1, 1, 1, 1, 5, 4};
  const int64_t colors[] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFE0302, 0x00CD00, 0xFFFF00};
  return {{"id", id},
          {"time_ms", timeMs},
          {"mode", modes[std::uniform_int_distribution<int>(0, 9)(rng)]},
          {"color", colors[std::uniform_int_distribution<int>(0, 5)(rng)]},
          {"size", std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? 18 : 25},
          {"text", randomText(rng)},
          {"user_hash", "u" + std::to_string(std::uniform_int_distribution<int>(0, 5000)(rng))},
          {"mine", false}};
}

}  // namespace

int main() {
  constexpr int kComments = 100000;
  constexpr int64_t kSpanMs = kComments / 2000 * 8000;  // 2,000 per 8 s window
  std::mt19937 rng(7);

  std::vector<Danmaku> all;
  all.reserve(kComments);
  for (int i = 0; i < kComments; ++i)
    all.push_back(Danmaku::fromJson(commentJson(i + 1, std::uniform_int_distribution<int64_t>(0, kSpanMs)(rng), rng)));
  // The controller's list is its segments in order, each sorted by the server.
  std::sort(all.begin(), all.end(), [](const Danmaku& a, const Danmaku& b) { return a.timeMs < b.timeMs; });

  PangoMeasure pango;
  video::DanmakuEngine engine([&](const std::string& t, double f) { return pango(t, f); });
  engine.configure({1280, 720, 25, 1, 1});
  engine.setItems(all);

  // Playback: 60 s of frames from 100 s on, text measured as it first appears.
  const int64_t from = 100000;
  engine.seek(from);
  std::vector<int64_t> frames;
  for (int k = 1; k * 16.7 <= 60000; ++k) frames.push_back(from + static_cast<int64_t>(k * 16.7 + 0.5));
  std::vector<double> advanceMs, seekMs;
  size_t shown = 0;
  for (int64_t t : frames) {
    const auto start = Clock::now();
    shown += engine.advance(t).size();
    advanceMs.push_back(msSince(start));
  }
  // The same frames, each by a seek (widths now cached, as they are in playback).
  for (int64_t t : frames) {
    const auto start = Clock::now();
    engine.seek(t);
    seekMs.push_back(msSince(start));
  }
  const Spread a = spreadOf(advanceMs), s = spreadOf(seekMs);
  std::printf("danmaku_engine: %d comments, %d lanes, %zu frames (%.1f slots on screen on average)\n", kComments,
              engine.trackCount(), frames.size(), static_cast<double>(shown) / static_cast<double>(frames.size()));
  std::printf("  advance per frame: median %.4f ms, p99 %.4f ms, max %.4f ms\n", a.median, a.p99, a.max);
  std::printf("  seek per frame:    median %.4f ms, p99 %.4f ms, max %.4f ms\n", s.median, s.p99, s.max);

  // Settings changes: the controller filters, the layer hands the result over.
  const DanmakuSettings base;
  const DanmakuSettings changes[] = {
      base.copyWith({.blockWords = std::vector<std::string>{"哈哈", "AWSL"}}),
      base.copyWith({.blockTop = true, .blockBottom = true}),
      base.copyWith({.blockColored = true}),
      base,
  };
  std::vector<double> filterMs, copyMs, setMs;
  for (int round = 0; round < 5; ++round) {
    for (const auto& settings : changes) {
      auto start = Clock::now();
      std::vector<Danmaku> visible;
      visible.reserve(all.size());
      for (const auto& d : all)
        if (settings.allows(d)) visible.push_back(d);
      filterMs.push_back(msSince(start));
      // A layer that keeps the controller's list hands over a copy.
      start = Clock::now();
      std::vector<Danmaku> handed = visible;
      copyMs.push_back(msSince(start));
      start = Clock::now();
      engine.setItems(std::move(handed));
      setMs.push_back(msSince(start));
    }
  }
  const Spread f = spreadOf(filterMs), c = spreadOf(copyMs), set = spreadOf(setMs);
  std::printf("  settings change: setItems median %.2f ms, max %.2f ms (the window re-laid out)\n", set.median, set.max);
  std::printf("    before it: filtering by allows median %.2f ms; copying the list to hand it over median %.2f ms\n",
              f.median, c.median);

  // One segment reply of 20,000 comments, from text to records.
  video::Json segment = {{"segments", 2}, {"allow_danmaku", true}, {"items", video::Json::array()}};
  for (int i = 0; i < 20000; ++i)
    segment["items"].push_back(commentJson(i + 1, std::uniform_int_distribution<int64_t>(0, 360000)(rng), rng));
  const std::string text = segment.dump();
  std::vector<double> parseMs, jsonMs;
  size_t parsed = 0;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    const video::Json reply = video::Json::parse(text);
    jsonMs.push_back(msSince(start));
    std::vector<Danmaku> records;
    records.reserve(reply["items"].size());
    for (const auto& item : reply["items"]) records.push_back(Danmaku::fromJson(item));
    parsed += records.size();
    parseMs.push_back(msSince(start));
  }
  const Spread p = spreadOf(parseMs), j = spreadOf(jsonMs);
  std::printf("  parse a 20,000-comment segment (%zu bytes) into records: median %.2f ms, max %.2f ms "
              "(JSON text alone %.2f ms; %zu records)\n",
              text.size(), p.median, p.max, j.median, parsed / parseMs.size());
  return 0;
}
