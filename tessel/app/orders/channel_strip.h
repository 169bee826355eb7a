// The orders page's strip of business channels: "全部" and one pill per shown channel,
// with an ink highlight under the selected pill that slides to a newly selected one.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/idle_redraw.h"
#include "runtime/tween.h"
#include "shared/kit/brand.h"

class ChannelStrip : public Gtk::ScrolledWindow {
 public:
  struct Pill {
    std::optional<std::string> key;  // none for "全部"
    std::string label;
    std::optional<int64_t> count;
  };
  // `from`: where the highlight stood in the strip this one replaces; it slides from there.
  ChannelStrip(std::vector<Pill> pills, std::optional<std::string> selected, std::optional<brand::Rect> from,
               std::function<void(std::optional<std::string>)> onSelect);
  ~ChannelStrip() override;

  // The selected pill's box in the row, less the 7 px gap on its right; none until laid out.
  const std::optional<brand::Rect>& highlight() const { return highlight_; }
  // Where the highlight is drawn now (moving towards `highlight` while it slides).
  const std::optional<brand::Rect>& drawn() const { return drawn_; }
  // Called with each new highlight, so the next strip can slide from it.
  std::function<void(const brand::Rect&)> onMeasured;

 private:
  class Row;
  class PillButton;
  void measure();
  void restyle();

  std::optional<std::string> selected_;
  Row* row_ = nullptr;
  std::vector<PillButton*> pills_;
  PillButton* selectedPill_ = nullptr;
  std::optional<brand::Rect> highlight_, drawn_;
  Tween slide_;
  // Measured once each layout has reached the screen, after it settles.
  IdleRedraw measure_{[this] { measure(); }};
};
