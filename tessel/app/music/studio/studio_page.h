// "音乐人中心": the sign-in prompt when signed out; else the artist load, then the open
// form for a user without an artist, or the studio body (artist row, suspension notice,
// 30-day card, releases by review status).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/music/loader_state.h"
#include "app/music/models.h"
#include "app/music/studio/studio_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace music {

class MusicStudioPage : public KvPageScaffold {
 public:
  explicit MusicStudioPage(const PageContext& ctx);
  ~MusicStudioPage() override;
  // The artist load (none before the signed-in branch was drawn).
  MLoaderState<std::optional<MArtist>>* artistLoad() { return artist_.get(); }
  StudioBodyState& body() { return *body_; }
  void redraw();

 private:
  MusicStudioPage(const PageContext& ctx, Gtk::Box* content);
  Gtk::Widget* build(const std::optional<MArtist>& artist);

  PageContext ctx_;
  Gtk::Box& content_;
  std::shared_ptr<MLoaderState<std::optional<MArtist>>> artist_;
  // Kept across the loader's redraws: a new artist does not load the lists again.
  std::shared_ptr<StudioBodyState> body_;
  bool signedInDrawn_ = false;
  LifeToken life_;
};

// The studio body over `state`: runs its first load when first shown.
class StudioBody : public Gtk::Box {
 public:
  StudioBody(const PageContext& ctx, MArtist artist, std::shared_ptr<StudioBodyState> state,
             std::function<Task<void>()> onReload);
  ~StudioBody() override;

 private:
  void draw();
  Task<void> reloadAll();
  Task<void> create();
  Task<void> editProfile();
  Task<void> openRelease(std::string rid);
  Gtk::Widget* artistRow();
  Gtk::Widget* releaseRow(const MRelease& r);

  PageContext ctx_;
  MArtist artist_;
  std::shared_ptr<StudioBodyState> state_;
  std::function<Task<void>()> onReload_;
  sigc::connection changed_;
  IdleRedraw redraw_{[this] { draw(); }};
  LifeToken life_;
};

// The 30-day card: four figures, then up to three top tracks.
Gtk::Widget* studioStatsCard(const MStudioStats& stats);

}  // namespace music
