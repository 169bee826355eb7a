/*
 * Lays out a voice clip's play button, waveform, time, unplayed dot and speed chip, and keeps them
 * in step with the app-wide player. Taps only call the player; its change signal schedules a
 * refresh that reads the player's state again, so the view holds no copy of it. What the view owns
 * is the media record and the clip's address, which may arrive later through a change of the
 * store. Progress, the pause mark and the chip apply only while the player's media id matches this
 * view's.
 */
#include "app/chat/ui/voice_view.h"

#include <algorithm>
#include <cmath>

#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_views.h"
#include "app/chat/ui/plate.h"
#include "app/chat/ui/voice.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace waveform_painter {

// The bars share the width evenly. With 40 bars and a progress of 0.5, bar 19 has its middle at
// 0.4875 and counts as played, while bar 20 at 0.5125 does not.
void paint(cairo_t* cr, double w, double h, const std::vector<int64_t>& waveform, double progress, KvColor played,
           KvColor rest) {
  const std::vector<int64_t> bars = voice::barsOf(waveform);
  const double n = double(bars.size());
  const double slot = w / n;
  cairo_save(cr);
  // At a width of 150 with 48 bars a slot is 3.125 wide and the line about 1.72; the lower bound
  // keeps bars visible in narrower slots.
  cairo_set_line_width(cr, std::max(0.55 * slot, 1.5));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (size_t i = 0; i < bars.size(); ++i) {
    // A value of 0 still gets a short mark, so silence shows as a row of dots instead of a gap.
    const double bh = std::max(double(bars[i]) / 31.0 * h, 2.0);
    const double x = double(i) * slot + slot / 2;
    brand_paint::setColor(cr, progress >= (double(i) + 0.5) / n ? played : rest);
    cairo_move_to(cr, x, (h - bh) / 2);
    cairo_line_to(cr, x, (h + bh) / 2);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace waveform_painter

namespace chat {

namespace {

// The play and pause glyphs, white on the accent circle.
void paintButton(cairo_t* cr, double size, KvColor fill, bool pause) {
  brand_paint::setColor(cr, fill);
  cairo_arc(cr, size / 2, size / 2, size / 2, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  const double c = size / 2;
  if (pause) {
    // Two bars of 4 with a gap of 4: on a button of 40 they cover 14 to 18 and 22 to 26. These
    // offsets are fixed and do not grow with the button.
    cairo_rectangle(cr, c - 6, c - 7, 4, 14);
    cairo_rectangle(cr, c + 2, c - 7, 4, 14);
  } else {
    // The corners reach further right than left so that the triangle's centre of mass falls on the
    // middle: on a button of 40, x is 16, 16 and 28, which averages 20.
    cairo_move_to(cr, c - 4, c - 8);
    cairo_line_to(cr, c + 8, c);
    cairo_line_to(cr, c - 4, c + 8);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
}

}  // namespace

VoiceView::VoiceView(const MediaInfo& media, std::optional<std::string> url, KvRole color, KvRole accent)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), media_(media), url_(std::move(url)), color_(color), accent_(accent) {
  get_style_context()->add_class("kv-voice");
  set_margin_start(8);
  set_margin_end(10);
  set_margin_top(8);
  set_margin_bottom(2);

  // The canvas callbacks read the player and the palette at each draw, so a queued redraw is
  // enough to update them.
  button_ = Gtk::make_managed<KvCanvas>(40, 40, [this](const auto& cr, int w, int, const KvColors& p) {
    auto& vp = VoicePlayback::instance();
    paintButton(cr->cobj(), w, brand::roleColor(accent_, p), active() && vp.playing());
  });
  play_ = Gtk::make_managed<KvTap>([this] { tapPlay(); });
  play_->add(*button_);
  play_->set_valign(Gtk::ALIGN_CENTER);
  play_->set_sensitive(url_.has_value());
  play_->set_tooltip_text("播放");
  pack_start(*play_, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  wave_ = Gtk::make_managed<KvCanvas>(kWaveWidth, kWaveHeight, [this](const auto& cr, int w, int h, const KvColors& p) {
    waveform_painter::paint(cr->cobj(), w, h, media_.waveform, progress(), brand::roleColor(accent_, p),
                            brand::roleColor(color_, p).withAlpha(0.35));
  });
  // A drawing area does not receive button events unless asked to, so an event box without a
  // window of its own to paint catches them around the waveform.
  auto* waveTap = Gtk::make_managed<Gtk::EventBox>();
  waveTap->set_visible_window(false);
  waveTap->add_events(Gdk::BUTTON_RELEASE_MASK);
  waveTap->signal_button_release_event().connect([this](GdkEventButton* e) {
    tapWaveform(e->x);
    // Ends the event here, even when the tap does nothing because the clip is not the current one.
    return true;
  });
  waveTap->add(*wave_);
  column->pack_start(*waveTap, Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  time_ = Gtk::make_managed<KvLabel>("", brand::kvTabular({.color = color_, .fontSize = 11}));
  time_->set_opacity(0.7);
  row->pack_start(*time_, Gtk::PACK_SHRINK);
  dot_ = Gtk::make_managed<KvCanvas>(6, 6, [this](const auto& cr, int w, int, const KvColors& p) {
    brand_paint::setColor(cr->cobj(), brand::roleColor(accent_, p));
    cr->arc(w / 2.0, w / 2.0, w / 2.0, 0, 2 * M_PI);
    cr->fill();
  });
  dot_->set_valign(Gtk::ALIGN_CENTER);
  // The dot and the chip show as refresh() says, not when a parent shows all.
  dot_->set_no_show_all(true);
  row->pack_start(*dot_, Gtk::PACK_SHRINK);
  auto* chip = Gtk::make_managed<Plate>(Gtk::ORIENTATION_HORIZONTAL,
                                        [color](const KvColors& p) { return brand::roleColor(color, p).withAlpha(0.12); }, 8);
  chipLabel_ = Gtk::make_managed<KvLabel>("", brand::kvSans(11, {.color = color_}));
  chipLabel_->set_margin_start(6);
  chipLabel_->set_margin_end(6);
  chip->pack_start(*chipLabel_, Gtk::PACK_SHRINK);
  auto* chipTap = Gtk::make_managed<KvTap>([this] { tapChip(); });
  chipTap->add(*chip);
  chipTap->set_tooltip_text("播放速度");
  chipTap->get_style_context()->add_class("voice-rate-chip");
  // The chip's contents must be shown before the flag is set, as show_all() skips a widget that
  // carries it. The chip itself stays visible until refresh() decides.
  chipTap->show_all();
  chipTap->set_no_show_all(true);
  chip_ = chipTap;
  row->pack_start(*chipTap, Gtk::PACK_SHRINK);
  column->pack_start(*row, Gtk::PACK_SHRINK);
  pack_start(*column, Gtk::PACK_SHRINK);
  show_all();

  listening_ = VoicePlayback::instance().changed.connect([this] { redraw_.schedule(); });
  // An address still being signed comes with a later change of the store: the row is
  // not built again for it.
  if (!url_ && media_.id != 0)
    signing_ = ChatStore::instance().changed.connect([this] {
      // Tried again on each change of the store until an address is there; then the button wakes
      // up and the connection is dropped.
      auto urls = media_views::resolvedMedia(media_);
      if (!urls) return;
      url_ = urls->url;
      play_->set_sensitive(true);
      signing_.disconnect();
    });
  refresh();
}

// Both signals belong to app-wide objects that can outlive the view, and their handlers hold a
// bare pointer to it.
VoiceView::~VoiceView() {
  listening_.disconnect();
  signing_.disconnect();
}

// An id of 0 never counts as active, so clips that share it are not taken for one another.
bool VoiceView::active() const {
  const auto current = VoicePlayback::instance().mediaId();
  return media_.id != 0 && current && *current == media_.id;
}

int64_t VoiceView::total() const {
  return media_.durationMs >= 1 ? media_.durationMs : VoicePlayback::instance().durationMs();
}

// The check for a length of 0 avoids a division by zero. At 3,000 ms of 12,000 the result is 0.25.
double VoiceView::progress() const {
  const int64_t t = total();
  if (!active() || t <= 0) return 0;
  return std::clamp(double(VoicePlayback::instance().positionMs()) / double(t), 0.0, 1.0);
}

// Counts up while the clip is under way. Completion sets the position to 0, which brings the full
// length back.
std::string VoiceView::timeText() const {
  const int64_t position = VoicePlayback::instance().positionMs();
  return format::duration(active() && position > 0 ? position : total());
}

// Played ids live only in the player's memory, so the dot returns after a restart of the app.
bool VoiceView::dotShown() const { return media_.id != 0 && !VoicePlayback::instance().played(media_.id); }

std::optional<std::string> VoiceView::chipText() const {
  if (!active()) return std::nullopt;
  return voice::rateLabel(VoicePlayback::instance().rate());
}

bool VoiceView::playEnabled() const { return url_.has_value(); }

void VoiceView::tapPlay() {
  // Needed besides the insensitive button, because this method can also be called directly.
  if (!url_) return;
  detach(VoicePlayback::instance().toggle(media_.id, *url_, media_.durationMs));
}

void VoiceView::tapWaveform(double x) {
  if (!active()) return;
  // A press may be released outside the waveform, giving an x below 0 or beyond the width; the
  // clamp turns these into the start or the end. An x of 75 is the middle.
  detach(VoicePlayback::instance().seek(media_.id, std::clamp(x / kWaveWidth, 0.0, 1.0)));
}

// The rate belongs to the player, not to this clip, so it also holds for clips played later.
void VoiceView::tapChip() { detach(VoicePlayback::instance().cycleRate()); }

// The constructor calls this once for the first state, and after that each scheduled redraw does.
// It must cope with any player state, including another clip being current.
void VoiceView::refresh() {
  time_->setText(timeText());
  dot_->set_visible(dotShown());
  const auto chip = chipText();
  chip_->set_visible(chip.has_value());
  if (chip) chipLabel_->setText(*chip);
  play_->set_tooltip_text(active() && VoicePlayback::instance().playing() ? "暂停" : "播放");
  button_->queue_draw();
  wave_->queue_draw();
}

}  // namespace chat
