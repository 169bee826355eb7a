// An uploader's space: who they are, their counters, follow and message, then their
// videos (newest or most played) and their folders. The header scrolls away with the tab.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>

#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace video {

class _SpacePageState;

class SpacePage : public KvPageScaffold {
 public:
  SpacePage(PageContext ctx, int64_t uid);
  ~SpacePage() override;
  const int64_t uid;
  _SpacePageState& state() { return *state_; }
  // 0 the videos, 1 the folders.
  int tab() const { return tab_; }
  void selectTab(int index);

 private:
  SpacePage(PageContext ctx, int64_t uid, Gtk::Box& body, Gtk::Widget& bar);
  void redraw();
  Gtk::Widget* header();
  Gtk::Widget* videosTab();
  Gtk::Widget* foldersTab();
  Task<void> openTags();
  Task<void> message();

  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Widget& bar_;
  std::shared_ptr<_SpacePageState> state_;
  int tab_ = 0;
  std::string gridOrder_;  // the order the shown grid was made for
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

}  // namespace video
