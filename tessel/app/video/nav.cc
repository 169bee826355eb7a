#include "app/video/nav.h"

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/video_placeholders.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace nav {

video::VideoApi& videoApi() {
  static video::VideoApi api(session::rootApi());
  return api;
}

Task<void> openVideo(const PageContext& ctx, std::string vid, std::optional<int> partIdx,
                     std::optional<int64_t> commentId, std::optional<int64_t> rootCommentId) {
  auto* page = page_kit::make<video::VideoDetailPage>(vid, partIdx, commentId, rootCommentId);
  return ctx.push(page, "/v/" + vid);
}

void openUpSpace(const PageContext& ctx, int64_t uid) { detach(ctx.push(page_kit::make<video::SpacePage>(uid))); }

std::string videoResolve(const std::string& path) { return session::rootApi().resolveUrl(path); }

}  // namespace nav
