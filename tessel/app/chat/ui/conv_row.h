// The common layout of every conversation-list row, and the pulsing dot that tells the
// chat connection is not up.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/kit/brand_palette.h"
#include "shared/kit/kv_style.h"

namespace conv_row {
// The pinned rows' background: hairline at 40 % over the page.
KvColor convPinnedColor(const KvColors& p);
}  // namespace conv_row

namespace chat {

// Parts are owned by the row once given.
struct ConvRowParts {
  Gtk::Widget* avatar = nullptr;
  std::string title{};
  Gtk::Widget* subtitle = nullptr;
  std::string time{};
  std::string leadingIcon{};
  std::vector<Gtk::Widget*> marks{};
  Gtk::Widget* statusIcon = nullptr;
  Gtk::Widget* trailing = nullptr;
  bool pinned = false;
  std::function<void()> onTap{};
  std::function<void()> onLongPress{};
};

class ConvRow : public KvTap {
 public:
  explicit ConvRow(ConvRowParts parts);
  bool pinned() const { return pinned_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool pinned_;
};

// 6 px amber; opacity 1 − 0.65 × c(t) over 900 ms there and back, still while motion is off.
class ConnDot : public Gtk::DrawingArea {
 public:
  ConnDot();
  ~ConnDot() override;
  double opacity() const { return opacity_; }
  bool running() const { return tickId_ != 0; }
  // The opacity at `elapsedMs` of the animation.
  static double opacityAt(double elapsedMs);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void follow();
  void stop();
  guint tickId_ = 0;
  int64_t startUs_ = 0;
  double opacity_ = 1;
  std::vector<sigc::connection> watch_;
};

}  // namespace chat
