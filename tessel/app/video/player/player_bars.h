// The player's small controls, the gradient behind its bars, the 200 ms fade of bars and
// buttons, and the side panel drawn from its sections.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/video/player/controls_state.h"
#include "app/video/player/player_bars_state.h"
#include "runtime/tween.h"
#include "shared/kit/kv_style.h"

namespace video {

inline constexpr KvColor kPlayerWhite = KvColor::hex(0xFFFFFF);
inline constexpr KvColor kPlayerAccentColor = KvColor::hex(controls::kPlayerAccent & 0xFFFFFF);

// A 40 × 40 icon button in white with its tooltip; disabled without an action.
class PlayerIconButton : public Gtk::Button {
 public:
  PlayerIconButton(const std::string& icon, const std::string& tooltip, std::function<void()> onTap, double size = 24);
  void setIcon(const std::string& icon, const std::string& tooltip);

 private:
  KvIcon* icon_;
};

// A label button in 13 px white semi-bold.
class PlayerTextButton : public Gtk::Button {
 public:
  PlayerTextButton(const std::string& label, std::function<void()> onTap);
  void setLabel(const std::string& label);

 private:
  KvLabel* label_;
};

// The child on black at 62 %, radius 18, padded 12 × 6: toasts, hints and indicators.
// It has no window: inside a pass-through layer a click over it reaches what lies below
// (a button in it still takes its own).
class PlayerPill : public Gtk::Bin {
 public:
  explicit PlayerPill(Gtk::Widget& child);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// Fades its child in and out over 200 ms; hidden, it takes no input.
class PlayerFade : public Gtk::Bin {
 public:
  PlayerFade() = default;
  void setShown(bool shown);
  bool shown() const { return shown_; }

 private:
  bool shown_ = true;
  Tween tween_;
};

// A column on the black gradient of a bar, from the bar's outer edge inwards. Windowless:
// the bar's layer passes input through, so only its buttons and progress bar take clicks.
class BarBackground : public Gtk::Box {
 public:
  explicit BarBackground(bool top);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool top_;
};

// A white label of one line, cut with an ellipsis.
KvLabel* playerLabel(const std::string& text, double size, int weight = 400, double alpha = 1);

namespace player_bars {
// The panel's column of headers, chips and options; `close` runs before an entry's action.
Gtk::Widget* panelContent(const std::vector<Section>& sections, const std::function<void()>& close);
}  // namespace player_bars

}  // namespace video
