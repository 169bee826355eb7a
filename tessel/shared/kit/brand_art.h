// The brand's pictures as widgets: the logo tile, the one-colour mark and the
// five empty-state illustrations, each a square of the given side.
#pragma once

#include <optional>
#include <string>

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

namespace brand_art {
// The illustration that stands for a Material icon in empty states, if any.
std::optional<BrandArt> forIcon(const std::string& icon, bool outlined);
}  // namespace brand_art
