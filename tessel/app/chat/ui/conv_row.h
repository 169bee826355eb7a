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
  // The marks after the title, in order, by name; `makeMark` makes one the row lacks.
  std::vector<std::string> marks{};
  std::function<Gtk::Widget*(const std::string&)> makeMark{};
  Gtk::Widget* statusIcon = nullptr;
  Gtk::Widget* trailing = nullptr;
  bool pinned = false;
  std::function<void()> onTap{};
  std::function<void()> onLongPress{};
  // For a rewrite: the avatar, subtitle, trailing part or status icon shown stays.
  bool keepAvatar = false, keepSubtitle = false, keepTrailing = false, keepStatus = false;
};

class ConvRow : public KvTap {
 public:
  explicit ConvRow(ConvRowParts parts);
  bool pinned() const { return pinned_; }
  // Shows `parts` in place of what the row showed, in the same widget: the texts are set
  // again and the parts not kept give way to the new ones.
  void rewrite(ConvRowParts parts);
  Gtk::Widget* subtitle() const { return subtitle_; }
  Gtk::Widget* avatar() const { return avatar_; }
  Gtk::Widget* trailing() const { return trailing_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void place(ConvRowParts& parts);
  void placeMarks(const ConvRowParts& parts);
  void pressable();
  bool pinned_;
  std::function<void()> longPress_;
  bool pressable_ = false;
  Gtk::Box* content_ = nullptr;
  Gtk::Box* group_ = nullptr;
  Gtk::Box* first_ = nullptr;
  Gtk::Box* second_ = nullptr;
  KvLabel* title_ = nullptr;
  Gtk::Widget* avatar_ = nullptr;
  KvIcon* leadingIcon_ = nullptr;  // its text is the icon's name
  // Every mark made, shown or not: a row shown for another chat shows them again.
  std::vector<std::pair<std::string, Gtk::Widget*>> marks_;
  Gtk::Widget* statusIcon_ = nullptr;
  KvLabel* time_ = nullptr;
  Gtk::Widget* subtitle_ = nullptr;
  Gtk::Widget* trailing_ = nullptr;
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
