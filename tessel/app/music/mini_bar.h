// The strip above the home's navigation that shows the current track while music plays:
// progress line, cover, title and artist (or the player's notice in red), play/pause,
// next and the queue. Takes no space without a current track. One bar serves the run.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"

class KvCanvas;
class KvIconButton;

namespace music {

class MusicPlayer;

class MusicMiniBar : public Gtk::Box {
 public:
  // `context` gives what the player page opens on (none: the bar opens nothing).
  MusicMiniBar(MusicPlayer& player, std::function<std::optional<PageContext>()> context);
  ~MusicMiniBar() override;

  // Tests.
  KvIconButton* playButton() const { return play_; }
  KvIconButton* nextButton() const { return next_; }
  KvIconButton* queueButton() const { return queue_; }

 private:
  void rebuild();
  void openPlayer();

  MusicPlayer& player_;
  std::function<std::optional<PageContext>()> context_;
  IdleRedraw redraw_;
  Gtk::Box* strip_ = nullptr;
  KvCanvas* progress_ = nullptr;
  KvIconButton* play_ = nullptr;
  KvIconButton* next_ = nullptr;
  KvIconButton* queue_ = nullptr;
  sigc::connection changed_, ticked_;
};

}  // namespace music
