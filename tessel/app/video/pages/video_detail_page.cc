#include "app/video/pages/video_detail_page.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video {

VideoDetailPage::VideoDetailPage(std::string id, std::optional<int> part, std::optional<int64_t> comment,
                                 std::optional<int64_t> rootComment)
    : KvPageScaffold(*page_kit::make<KvEmpty>("视频详情即将开放"), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("视频");
        return o;
      }()),
      vid(std::move(id)),
      partIdx(part),
      commentId(comment),
      rootCommentId(rootComment) {
  get_style_context()->add_class("video-detail-page");
  show_all();
}

}  // namespace video
