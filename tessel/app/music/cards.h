// The small display pieces the music pages share: the square cover.
#pragma once

#include <optional>
#include <string>

#include "shared/kit/kv_parts.h"

namespace music {

// A square cover of `size` px: the picture on the API origin, or the name's initial on
// its tone when there is none; without a radius the kit's default (12 above 48 px, else 8).
class MCover : public KvImage {
 public:
  MCover(const std::string& url, const std::string& name, double size, std::optional<double> radius = std::nullopt);
};

}  // namespace music
