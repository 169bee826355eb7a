// The brand's pictures as widgets: the logo tile, the one-colour mark and the
// five empty-state illustrations, each a square of the given side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

class BrandLogo : public KvCanvas {
 public:
  explicit BrandLogo(int size);
};

// In the palette's accent.
class BrandMark : public KvCanvas {
 public:
  explicit BrandMark(int size);
};

class BrandArtView : public KvCanvas {
 public:
  BrandArtView(BrandArt art, int size);
};

// The chat row parts of the brand, shared by chat and the inboxes.
// The "verified" glyph in blue, named "平台认证" for assistive technology.
class VerifiedMark : public KvIcon {
 public:
  explicit VerifiedMark(double size);
};

// "机器人" on a small hairline plate.
class BotTag : public Gtk::Box {
 public:
  BotTag();
};

// A hairline, "以下为新消息" and a hairline, above the first unread item.
class UnreadDivider : public Gtk::Box {
 public:
  UnreadDivider();
};

// The two-line title of conversation-like pages: leading part, then the title with its
// marks over the subtitle. Takes ownership of the parts it is given.
class ConvHeaderTitle : public Gtk::Box {
 public:
  ConvHeaderTitle(Gtk::Widget* leading, const std::string& title, const std::string& subtitle,
                  std::vector<Gtk::Widget*> marks = {});
};

namespace brand_art {
// The illustration that stands for a Material icon in empty states, if any.
std::optional<BrandArt> forIcon(const std::string& icon, bool outlined);
}  // namespace brand_art
