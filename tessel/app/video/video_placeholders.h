// The video pages the navigation helpers open, in their least form: a titled page each,
// holding what it was opened with. The space screen grows here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/kit/responsive.h"

namespace video {

// An uploader's space.
class SpacePage : public KvPageScaffold {
 public:
  explicit SpacePage(int64_t uid);

  const int64_t uid;
};

}  // namespace video
