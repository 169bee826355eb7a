#include "app/music/cards.h"

#include "app/music/nav.h"

namespace music {

MCover::MCover(const std::string& url, const std::string& name, double size, std::optional<double> radius)
    : KvImage(nav::musicResolve(url), name, size, KvImageOpts{.radius = radius}) {
  get_style_context()->add_class("music-cover");
}

}  // namespace music
