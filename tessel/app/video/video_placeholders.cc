#include "app/video/video_placeholders.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video {
namespace {

KvPageOpts titled(const std::string& title) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  return o;
}

}  // namespace

SpacePage::SpacePage(int64_t id) : KvPageScaffold(*page_kit::make<KvEmpty>("UP主空间即将开放"), titled("UP主空间")), uid(id) {
  get_style_context()->add_class("video-space-page");
  show_all();
}

}  // namespace video
