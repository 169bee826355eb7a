#include "app/music/nav.h"

#include <memory>
#include <vector>

#include "app/music/api.h"
#include "app/session.h"

namespace nav {

music::MusicApi& musicApi() {
  // One client per root client: a test run that sets a new root gets a new one, and
  // holders of the old keep it alive.
  static std::vector<std::unique_ptr<music::MusicApi>> made;
  ApiClient& root = session::rootApi();
  if (made.empty() || &made.back()->client() != &root) made.push_back(std::make_unique<music::MusicApi>(root));
  return *made.back();
}

}  // namespace nav
