#include "app/video/pages/video_detail_page.h"

#include "app/video/nav.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/danmaku/sheets.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/kv_video_view.h"
#include "runtime/navigator.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace video {

using page_kit::make;

VideoDetailPage::VideoDetailPage(PageContext ctx, std::string id, std::optional<int> part,
                                 std::optional<int64_t> comment, std::optional<int64_t> rootComment)
    : VideoDetailPage(std::move(ctx), *make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), std::move(id), part, comment,
                      rootComment) {}

VideoDetailPage::VideoDetailPage(PageContext ctx, Gtk::Box& body, std::string id, std::optional<int> part,
                                 std::optional<int64_t> comment, std::optional<int64_t> rootComment)
    : KvPageScaffold(body, [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("视频");
        return o;
      }()),
      vid(std::move(id)),
      partIdx(part),
      commentId(comment),
      rootCommentId(rootComment),
      ctx_(std::move(ctx)),
      body_(body),
      state_(VideoDetailState::create(nav::videoApi(), vid, part)) {
  get_style_context()->add_class("video-detail-page");
  // Never redrawn inside the change: disposing the old view may itself report a change.
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  detach(state_->load());
}

VideoDetailPage::~VideoDetailPage() {
  state_->unmount();
  state_->dispose();
}

const std::shared_ptr<KvVideoController>& VideoDetailPage::controller() const { return state_->controller(); }

std::string VideoDetailPage::playerMessage() const { return view_ ? view_->frame().errorMessage() : std::string(); }

video_surface::VideoSurface* VideoDetailPage::surface() const { return view_ ? view_->frame().surface() : nullptr; }

void VideoDetailPage::redraw() {
  const auto& detail = state_->detail();
  if (!detail.data()) {
    player_ = nullptr;
    view_ = nullptr;
    if (detail.error())
      page_kit::replace(body_, page_kit::failure(detail.error()->message, [this] { detach(state_->load()); }));
    else
      page_kit::replace(body_, page_kit::spinner());
    return;
  }
  if (!player_) {
    auto* column = page_kit::column(12);
    player_ = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    column->pack_start(*player_, false, false);
    title_ = make<KvLabel>(detail.data()->card.title, brand::kvSans(17, {KvRole::ink, 600, {}}));
    title_->lines(3).align(0);
    title_->get_style_context()->add_class("video-detail-title");
    column->pack_start(*page_kit::padded(*title_, 16, 0), false, false);
    column->show_all();
    page_kit::replace(body_, page_kit::scroller(*column));
  }
  const auto& controller = state_->controller();
  if (view_ && view_->controller() == controller) return;
  kvClear(*player_);
  view_ = nullptr;
  if (controller) {
    auto* nav = &ctx_.navigator();
    view_ = make<KvVideoView>(ctx_, controller, [nav] { detach(nav->maybePop()); }, detail.data()->card.title);
    player_->pack_start(*view_, false, false);
    auto* send = make<DanmakuSendBar>(ctx_, controller);
    player_->pack_start(*page_kit::padded(*send, 16, 0), false, false);
  } else {
    // A video without parts has nothing to play: black where the picture would be.
    auto* black = make<Gtk::EventBox>();
    kv_style::setLocalCss(*black, "background-color: black");
    black->get_style_context()->add_class("video-detail-player");
    player_->pack_start(*make<KvRatio>(*black, 9.0 / 16.0), false, false);
  }
  player_->show_all();
}

}  // namespace video
