// The small pieces every video list shares: a cover with its statistics strip and
// collaboration badge, a video as a list row, the daily coin bar, the "合作" tag and the
// icon-with-count of the interaction rows. They draw what they are given and call no server.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/video/models.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/net_image.h"

class PageContext;

namespace video {

// A video's cover filling the box it is given: the picture scaled to cover, a raised block
// when it fails, a placeholder icon when there is none; the statistics strip and the
// collaboration badge on top, all clipped to the radius.
class VideoCover : public Gtk::Overlay {
 public:
  enum class Look { loading, picture, placeholder, failed };
  VideoCover(const VideoCard& card, double radius, bool showStats);
  Look look() const { return look_; }

 private:
  Task<void> fetch(std::string url);
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p);
  double radius_;
  bool showStats_;
  Look look_;
  KvPixbuf pixbuf_;
  Gtk::Widget* canvas_;
  LifeToken life_;
};

// The "合作" tag.
class CollabTag : public Gtk::EventBox {
 public:
  CollabTag();
};

struct VideoRowTileOpts {
  std::optional<std::string> subtitle{};   // replaces the views-and-age line
  Gtk::Widget* trailing = nullptr;         // taken over; after the text column
  std::function<void()> onTap{};           // replaces opening the video
  std::function<void()> onLongPress{};
  std::optional<double> progress{};        // the watched share, drawn clamped to 0..1
};

// A video as a list row: the 148 × 84 cover, title, uploader and a second line.
class VideoRowTile : public KvTap {
 public:
  VideoRowTile(const PageContext& ctx, const VideoCard& card, VideoRowTileOpts o = {});
  // The share of the progress bar drawn (none without one).
  std::optional<double> progressShown() const { return progress_; }

 private:
  std::optional<double> progress_;
};

// The notice of today's coin, shown while `feed::dailyCoin` holds a claim; its height
// opens and closes over 220 ms (at once when motion is off).
class DailyCoinBar : public Gtk::Box {
 public:
  explicit DailyCoinBar(std::function<void()> onRules);
  ~DailyCoinBar() override;
  // The line shown, empty while there is no claim.
  std::string text() const;
  bool open() const { return target_ > 0; }

 protected:
  void get_preferred_height_vfunc(int& min, int& nat) const override;
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  // The bar keeps its full height inside a shorter box, cut at the box's bottom.
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void sync(bool animate);
  Gtk::Box* inner_;
  KvLabel* line_;
  double share_ = 0, target_ = 0;  // the open share of the bar's height, 0..1
  Tween tween_;
  sigc::connection conn_;
};

// An icon over its count, accent when active; `overlay` (taken over) sits behind the icon.
class IconCount : public Gtk::Box {
 public:
  IconCount(const std::string& icon, bool active, int64_t count, bool mirrored, Gtk::Widget* overlay = nullptr);
  // Rewrites the glyph, its colour and the count in place.
  void set(const std::string& icon, bool active, int64_t count);
  std::string countText() const { return count_->get_text(); }

 private:
  KvIcon* glyph_;
  KvLabel* count_;
};

// The icon-with-count button of the interaction row; `label` is for accessibility only.
class VideoActionButton : public KvTap {
 public:
  VideoActionButton(const std::string& icon, const std::string& activeIcon, bool active, int64_t count,
                    std::function<void()> onTap, const std::string& label, bool mirrored = false);
  void set(bool active, int64_t count);
  const IconCount& body() const { return *body_; }

 private:
  std::string icon_, activeIcon_;
  IconCount* body_;
};

}  // namespace video
