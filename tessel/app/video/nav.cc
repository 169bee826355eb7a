#include "app/video/nav.h"

#include <memory>
#include <vector>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/pages/space_page.h"
#include "app/video/pages/video_detail_page.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace nav {

video::VideoApi& videoApi() {
  // One client per root client: the app has one for the run; a test run that sets a new
  // root gets a new one, and pages still holding the old keep it alive.
  static std::vector<std::unique_ptr<video::VideoApi>> made;
  ApiClient& root = session::rootApi();
  if (made.empty() || &made.back()->client() != &root) made.push_back(std::make_unique<video::VideoApi>(root));
  return *made.back();
}

Task<void> openVideo(const PageContext& ctx, std::string vid, std::optional<int> partIdx,
                     std::optional<int64_t> commentId, std::optional<int64_t> rootCommentId) {
  auto* page = page_kit::make<video::VideoDetailPage>(ctx, vid, partIdx, commentId, rootCommentId);
  return ctx.push(page, "/v/" + vid);
}

void openUpSpace(const PageContext& ctx, int64_t uid) { detach(ctx.push(page_kit::make<video::SpacePage>(ctx, uid))); }

std::string videoResolve(const std::string& path) { return session::rootApi().resolveUrl(path); }

}  // namespace nav
