// The voice message's player inside a bubble or a shared-media row, and the waveform
// painter it draws its bars with.
#pragma once

#include <gtkmm.h>

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/brand.h"

class KvCanvas;
class KvLabel;
class KvTap;

namespace waveform_painter {
// Paints `waveform` into w × h: at most 48 round-capped bars (40 of 6 for none), those
// whose middle lies before `progress` in `played`, the rest in `rest`.
void paint(cairo_t* cr, double w, double h, const std::vector<int64_t>& waveform, double progress, KvColor played,
           KvColor rest);
}  // namespace waveform_painter

namespace chat {

class VoiceView : public Gtk::Box {
 public:
  static constexpr int kWaveWidth = 150, kWaveHeight = 26;

  // `url`: the signed address of the clip; none keeps the play button off.
  VoiceView(const MediaInfo& media, std::optional<std::string> url, KvRole color, KvRole accent);
  ~VoiceView() override;

  // What the view shows now (tests read them).
  bool active() const;
  double progress() const;
  std::string timeText() const;
  bool dotShown() const;
  std::optional<std::string> chipText() const;
  bool playEnabled() const;
  // The same as the taps.
  void tapPlay();
  void tapWaveform(double x);
  void tapChip();

 private:
  void refresh();
  int64_t total() const;

  MediaInfo media_;
  std::optional<std::string> url_;
  KvRole color_, accent_;
  KvTap* play_ = nullptr;
  KvCanvas* button_ = nullptr;
  KvCanvas* wave_ = nullptr;
  KvLabel* time_ = nullptr;
  Gtk::Widget* dot_ = nullptr;
  Gtk::Widget* chip_ = nullptr;
  KvLabel* chipLabel_ = nullptr;
  sigc::connection listening_;
  sigc::connection signing_;
  IdleRedraw redraw_{[this] { refresh(); }};
};

}  // namespace chat
