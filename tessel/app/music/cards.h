// The small display pieces the music pages share: cover, section header, rank line,
// explicit tag, playlist card, card strip and the track row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "shared/kit/page_context.h"

#include "shared/kit/kv_parts.h"

namespace music {

// A square cover of `size` px: the picture on the API origin, or the name's initial on
// its tone when there is none; without a radius the kit's default (12 above 48 px, else 8).
class MCover : public KvImage {
 public:
  MCover(const std::string& url, const std::string& name, double size, std::optional<double> radius = std::nullopt);
};


class MusicPlayer;

// A section header: the semibold title, the subtitle under it when there is one, and a
// small text button at the right end only when an action is given.
class MSection : public Gtk::Box {
 public:
  MSection(const std::string& title, const std::string& subtitle = "", const std::string& actionLabel = "",
           std::function<void()> action = nullptr);
};

// The "why" line of a ranked item and "怎么算的"; no space at all without a why.
class MRankLine : public Gtk::Box {
 public:
  MRankLine(const PageContext& ctx, const std::optional<MRank>& rank);
};

// "不宜" in the danger colour.
Gtk::Widget* mExplicitTag();

// A playlist card, 128 px wide; opens the playlist.
class MPlaylistCard : public Gtk::Box {
 public:
  MPlaylistCard(const PageContext& ctx, const MPlaylist& p);
};

// A release card, 118 px wide: the cover, the title, the kind and the date; opens the release.
class MReleaseCard : public Gtk::Box {
 public:
  MReleaseCard(const PageContext& ctx, const MRelease& r);
};
// "<kind label> · <date>", the kind alone without a date.
std::string releaseCardLine(const MRelease& r);

// An artist row: the round picture (the initial without one), the name and a line under it;
// opens the artist.
class MArtistTile : public Gtk::Box {
 public:
  MArtistTile(const PageContext& ctx, const std::string& aid, const std::string& name, const std::string& avatar,
              const std::string& subtitle);
};

// A horizontal strip of cards, 12 px apart (176 px high unless told).
class MusicCardRow : public Gtk::ScrolledWindow {
 public:
  explicit MusicCardRow(const std::vector<Gtk::Widget*>& cards, int height = 176);
};

// The queue position of the first entry with this tid once the player has dropped empty
// and repeated ids; none when the track is not in the list.
std::optional<int> queueIndexOf(const Tracks& queue, const std::string& tid);

struct MTrackTileOpts {
  Gtk::Widget* leading = nullptr;        // in place of the cover (a rank, a track number)
  std::optional<std::string> subtitle{};  // in place of the artist and release line
  bool rankLine = false;
};

// One track row: cover, title (accent while it is the current track), the explicit tag,
// the artist and release, the rank line when asked, and "更多"; a tap plays `queue` from
// it under `context`.
class MTrackTile : public Gtk::Box {
 public:
  MTrackTile(const PageContext& ctx, MusicPlayer& player, TrackRef track, Tracks queue, std::string context,
             MTrackTileOpts o = {});
  ~MTrackTile() override;
  bool highlighted() const { return highlighted_; }

 private:
  void restyle();
  MusicPlayer& player_;
  TrackRef track_;
  KvLabel* title_ = nullptr;
  bool highlighted_ = false;
  sigc::connection changed_;
};

}  // namespace music
