/*
 * Shows the player's current track as a strip that is thrown away and built anew when the track or
 * play state changes. The player's changed signal leads to rebuild through redraw_, while ticked
 * only repaints the progress canvas, which reads the position itself. The buttons call the player
 * and do not touch the strip; what they change comes back through the same signal. The raw widget
 * pointers are valid only while strip_ exists, so rebuild clears them together.
 */
#include "app/music/mini_bar.h"

#include <algorithm>

#include "app/music/cards.h"
#include "app/music/nav.h"
#include "app/music/player/music_player.h"
#include "app/music/queue_sheet.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"

namespace music {

namespace {
constexpr int kBarHeight = 58;
}

MusicMiniBar::MusicMiniBar(MusicPlayer& player, std::function<std::optional<PageContext>()> context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), player_(player), context_(std::move(context)), redraw_([this] { rebuild(); }) {
  get_style_context()->add_class("music-mini-bar");
  // Whole-track changes rebuild; position ticks only repaint the line.
  changed_ = player_.changed.connect([this] { redraw_.schedule(); });
  ticked_ = player_.ticked.connect([this] {
    // Without a current track there is no canvas, and ticks are ignored.
    if (progress_) progress_->queue_draw();
  });
  rebuild();
}

// The player is only referenced and may outlive the bar; both slots capture `this`, so they are
// cut before the members go.
MusicMiniBar::~MusicMiniBar() {
  changed_.disconnect();
  ticked_.disconnect();
}

void MusicMiniBar::openPlayer() {
  if (!context_) return;
  // The context is asked for at each tap, not stored, so the page opens on whatever is current
  // then.
  if (const std::optional<PageContext> ctx = context_()) detach(nav::openMusicPlayer(*ctx));
}

void MusicMiniBar::rebuild() {
  if (strip_) {
    remove(*strip_);
    // strip_ comes from plain new, so removing it from the box does not free it. Deleting it also
    // destroys its managed children, hence the pointers reset below.
    delete strip_;
    strip_ = nullptr;
    progress_ = nullptr;
    play_ = next_ = queue_ = nullptr;
  }
  const TrackRef track = player_.current();
  if (!track) {
    // No space at all without a current track.
    hide();
    // Keeps a show_all on a parent from bringing the empty bar back.
    set_no_show_all(true);
    return;
  }
  // Must come before the show_all at the end, which would otherwise skip this widget.
  set_no_show_all(false);
  strip_ = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
  strip_->set_size_request(-1, kBarHeight);
  strip_->get_style_context()->add_class("kv-bg-surface");

  progress_ = Gtk::make_managed<KvCanvas>(-1, 2, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                         const KvColors& p) {
    cr->set_source_rgba(p.hairline.red(), p.hairline.green(), p.hairline.blue(), p.hairline.alpha());
    cr->rectangle(0, 0, w, h);
    cr->fill();
    // Clamped so that the accent never overruns the line: progress 0.25 on a 400 pixel bar fills
    // 100, and 1.2 fills all 400.
    const double done = std::clamp(player_.progress(), 0.0, 1.0);
    cr->set_source_rgba(p.accent.red(), p.accent.green(), p.accent.blue(), p.accent.alpha());
    cr->rectangle(0, 0, w * done, h);
    cr->fill();
  });
  strip_->pack_start(*progress_, false, false);

  // Tapping anywhere but the buttons opens the player page.
  auto* tap = Gtk::make_managed<KvTap>([this] { openPlayer(); });
  tap->get_style_context()->add_class("music-mini-open");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_start(12);
  row->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*Gtk::make_managed<MCover>(track->cover, track->title, 38), false, false);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  titles->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<KvLabel>(track->title, brand::kvSans(14, {KvRole::ink}));
  title->oneLine().align(0);
  titles->pack_start(*title, false, false);
  const std::optional<std::string>& notice = player_.notice();
  // A notice takes the artist's place; with neither, the second line is empty.
  const std::string second = notice ? *notice : track->artist ? track->artist->name : "";
  auto* sub = Gtk::make_managed<KvLabel>(second, brand::kvSans(11, {notice ? KvInk(KvRole::red) : KvInk(KvRole::secondary)}));
  sub->oneLine().align(0);
  if (notice) sub->get_style_context()->add_class("music-mini-notice");
  titles->pack_start(*sub, false, false);
  row->pack_start(*titles, true, true);
  tap->add(*row);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  line->pack_start(*tap, true, true);
  // Icon and tooltip are a snapshot of this value, so they stay correct only if the player emits
  // changed when playback starts or stops.
  const bool playing = player_.playing();
  play_ = Gtk::make_managed<KvIconButton>(playing ? "pause" : "play_arrow", [this] { detach(player_.toggle()); },
                                          KvIconButtonOpts{.tooltip = playing ? "暂停" : "播放", .color = KvRole::ink, .size = 26});
  next_ = Gtk::make_managed<KvIconButton>("skip_next", [this] { detach(player_.next()); },
                                          KvIconButtonOpts{.tooltip = "下一首", .color = KvRole::ink, .size = 24});
  // With fewer than two tracks queued there is no other one to skip to.
  next_->set_sensitive(player_.queue().size() >= 2);
  queue_ = Gtk::make_managed<KvIconButton>(
      "queue_music", [this] { detach(queue_sheet::showMusicQueue(*this, player_)); },
      KvIconButtonOpts{.tooltip = "播放队列", .color = KvRole::ink, .size = 24});
  line->pack_start(*play_, false, false);
  line->pack_start(*next_, false, false);
  line->pack_start(*queue_, false, false);
  line->set_margin_end(4);
  strip_->pack_start(*line, true, true);
  pack_start(*strip_, true, true);
  show_all();
}

}  // namespace music
