// A user's badges and tags as profiles show them: badge chips (a tap explains the badge),
// then the tags as dense chips, dimmed with a note while the user hides them.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/chat/models.h"
#include "runtime/task.h"
#include "shared/kit/kv_style.h"

namespace chat {

// The badge's icon text in a rounded square of `size`, muted when dimmed.
class BadgeGlyph : public Gtk::DrawingArea {
 public:
  BadgeGlyph(std::string icon, double size, bool dimmed);
  bool dimmed() const { return dimmed_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string icon_;
  double size_;
  bool dimmed_;
};

// A pill with the glyph and the name (" · 已隐藏" and muted while hidden).
class BadgeChip : public KvTap {
 public:
  BadgeChip(const ProfileBadge& badge, std::function<void()> onTap);
};

// Nothing when the record is empty; `onTag` none: tags do not react.
class TagsBadgesView : public Gtk::Box {
 public:
  TagsBadgesView(const TagsBadges& record, bool centred, std::function<void()> onTag = nullptr);
};

namespace tags_badges {
// The sheet explaining how a badge is earned, over `context`; ends when it closes.
Task<void> showBadgeCondition(Gtk::Widget& context, ProfileBadge badge);
}  // namespace tags_badges

}  // namespace chat
