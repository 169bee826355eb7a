/*
 * Turns the controller's state into the texts and rows of the player's bars and side panels.
 * panelBody picks the sections for a panel, and the helpers mark the selected entry by comparing
 * with the controller at that moment, so the result is a snapshot and has to be built again after
 * a change. The entries' actions hold the controller by reference and must not be run after it is
 * gone. Asynchronous controller calls are detached, so no action waits for its outcome.
 */
#include "app/video/player/player_bars_state.h"

#include <algorithm>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_logic.h"

namespace video::player_bars {

using player_logic::qualityShort;

// The first step reached from above wins, so a height between two steps takes the lower name: 900
// reads as 720P. Anything under 480, 0 included, reads as 360P.
std::string qualityOption(int64_t q) {
  if (q >= 1080) return "1080P 高清";
  if (q >= 720) return "720P 准高清";
  if (q >= 480) return "480P 标清";
  return "360P 流畅";
}

std::string qualityButton(const KvVideoController& c) {
  // A preferred quality of 0 stands for automatic, here and in the helpers below.
  if (c.preferredQuality() == 0) return "自动";
  return qualityShort(c.rendition() ? c.rendition()->q : 0);
}

// Inline, a frame 400 wide gives a panel of 264, and one 600 wide would give 396 and is cut to
// 320.
double panelWidth(double frameWidth, bool fullscreen) { return std::min(frameWidth * (fullscreen ? 0.42 : 0.66), 320.0); }

namespace {

// Under automatic choice no fixed quality is marked, not even the one playing, so that the
// automatic entry alone is selected.
bool isPlaying(const KvVideoController& c, const Rendition& r) {
  return c.preferredQuality() != 0 && c.rendition() && c.rendition()->q == r.q;
}

Entry autoQuality(KvVideoController& c, bool chip) {
  const auto pick = player_logic::pickRendition(c.qualities());
  Entry e;
  e.selected = c.preferredQuality() == 0;
  e.run = [&c] { detach(c.setAutoQuality()); };
  // entryButton draws notes for options but not for chips, so a chip carries the picked quality in
  // its label. With nothing to pick from, both show the plain word.
  if (chip) e.label = pick ? "自动(" + qualityShort(pick->q) + ")" : "自动";
  else e.label = "自动", e.note = pick ? qualityShort(pick->q) : "";
  return e;
}

// The quality chips of the more panel or the options of the quality panel.
Section qualitySection(KvVideoController& c, bool chips) {
  Section q{"清晰度", chips, {autoQuality(c, chips)}};
  for (const Rendition& r : c.qualities())
    q.entries.push_back({chips ? qualityShort(r.q) : qualityOption(r.q), "", isPlaying(c, r),
                         [&c, r] { detach(c.setQuality(r)); }});
  return q;
}

// Speeds are compared with a tolerance of 0.001 instead of exactly; the steps in kSpeeds are at
// least 0.25 apart, so no two can match at once.
Entry speedEntry(KvVideoController& c, double v, std::string suffix = "") {
  return {player_logic::speedText(v) + suffix, "", std::fabs(c.speed() - v) < 0.001, [&c, v] { c.setSpeed(v); }};
}

}  // namespace

std::vector<Section> panelBody(FramePanel panel, KvVideoController& c, std::function<void()> openParts,
                               std::function<void()> openSettings) {
  std::vector<Section> out;
  const auto& parts = c.detail().parts;
  switch (panel) {
    case FramePanel::none:
      break;
    case FramePanel::more: {
      out.push_back(qualitySection(c, true));
      Section s{"倍速", true, {}};
      for (double v : kSpeeds) s.entries.push_back(speedEntry(c, v));
      out.push_back(std::move(s));
      Section rest{"", false, {}};
      // partIndex counts from 0 and the note from 1: index 2 of 12 parts reads "P3 / 12". A single
      // part leaves nothing to choose, so the row is left out.
      if (parts.size() >= 2)
        rest.entries.push_back({"选集", "P" + std::to_string(c.partIndex() + 1) + " / " + std::to_string(parts.size()),
                                false, std::move(openParts)});
      if (c.danmaku() && c.danmaku()->allowed()) rest.entries.push_back({"弹幕设置", "", false, std::move(openSettings)});
      if (!rest.entries.empty()) out.push_back(std::move(rest));
      break;
    }
    case FramePanel::quality:
      out.push_back(qualitySection(c, false));
      break;
    case FramePanel::speed: {
      Section s{"倍速", false, {}};
      // Walks the list backwards, so the options run from 2.0 at the top down to 0.5.
      for (auto it = kSpeeds.rbegin(); it != kSpeeds.rend(); ++it)
        s.entries.push_back(speedEntry(c, *it, std::fabs(*it - 1.0) < 0.001 ? " 正常" : ""));
      out.push_back(std::move(s));
      break;
    }
    case FramePanel::parts: {
      Section p{"选集(" + std::to_string(parts.size()) + ")", false, {}};
      for (size_t i = 0; i < parts.size(); ++i)
        p.entries.push_back({"P" + std::to_string(i + 1) + "  " + parts[i].title, models::vDuration(parts[i].durationMs),
                             static_cast<int64_t>(i) == c.partIndex(),
                             [&c, i] { detach(c.switchPart(static_cast<int64_t>(i))); }});
      out.push_back(std::move(p));
      break;
    }
  }
  return out;
}

}  // namespace video::player_bars
