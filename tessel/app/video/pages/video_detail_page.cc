#include "app/video/pages/video_detail_page.h"

#include "app/video/nav.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_controller.h"
#include "runtime/channel.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/video_surface.h"

namespace video {

using page_kit::make;

// The picture, 16:9 on black, with a spinner while it opens or buffers and the
// controller's text when it cannot play. A tap plays or pauses, or retries a failed open.
class VideoDetailPage::Player : public Gtk::EventBox {
 public:
  Player() {
    get_style_context()->add_class("video-detail-player");
    surface_ = make<video_surface::VideoSurface>(channel::frames());
    surface_->setFit(video_surface::Fit::contain);
    surface_->setBackground(Gdk::RGBA("#000000"));
    overlay_.add(*make<KvRatio>(*surface_, 9.0 / 16.0));
    spinner_.override_color(Gdk::RGBA("#ffffff"));
    spinner_.set_size_request(28, 28);
    spinner_.set_halign(Gtk::ALIGN_CENTER);
    spinner_.set_valign(Gtk::ALIGN_CENTER);
    message_.override_color(Gdk::RGBA("#ffffff"));
    message_.set_line_wrap(true);
    message_.set_justify(Gtk::JUSTIFY_CENTER);
    message_.set_halign(Gtk::ALIGN_CENTER);
    message_.set_valign(Gtk::ALIGN_CENTER);
    message_.get_style_context()->add_class("video-detail-message");
    overlay_.add_overlay(spinner_);
    overlay_.add_overlay(message_);
    overlay_.set_overlay_pass_through(spinner_, true);
    overlay_.set_overlay_pass_through(message_, true);
    add(overlay_);
    add_events(Gdk::BUTTON_RELEASE_MASK);
    signal_button_release_event().connect([this](GdkEventButton* e) {
      if (e->button != 1 || !controller_) return false;
      if (controller_->error() == KvVideoController::kLoadFailed)
        detach(controller_->retry());
      else if (!controller_->error())
        detach(controller_->togglePlay());
      return true;
    });
    show_all();
    update();
  }

  void setController(std::shared_ptr<KvVideoController> c) {
    controller_ = std::move(c);
    update();
  }

  void update() {
    const auto& c = controller_;
    const std::optional<std::string> error = c ? c->error() : std::nullopt;
    const bool waiting = c && !error && (c->opening() || c->buffering() || !c->initialized());
    spinner_.set_visible(waiting);
    if (waiting)
      spinner_.start();
    else
      spinner_.stop();
    message_.set_visible(bool(error));
    message_.set_text(error.value_or(""));
    if (c && c->player() && !error)
      surface_->setSource(c->player()->frameId());
    else
      surface_->clearSource();
  }

  video_surface::VideoSurface& surface() { return *surface_; }
  std::string message() const { return message_.get_visible() ? std::string(message_.get_text()) : std::string(); }

 private:
  std::shared_ptr<KvVideoController> controller_;
  Gtk::Overlay overlay_;
  video_surface::VideoSurface* surface_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::Label message_;
};

VideoDetailPage::VideoDetailPage(std::string id, std::optional<int> part, std::optional<int64_t> comment,
                                 std::optional<int64_t> rootComment)
    : VideoDetailPage(*make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), std::move(id), part, comment, rootComment) {}

VideoDetailPage::VideoDetailPage(Gtk::Box& body, std::string id, std::optional<int> part,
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
      body_(body),
      state_(VideoDetailState::create(nav::videoApi(), vid, part)) {
  get_style_context()->add_class("video-detail-page");
  state_->changed.connect(sigc::mem_fun(*this, &VideoDetailPage::redraw));
  redraw();
  show_all();
  detach(state_->load());
}

VideoDetailPage::~VideoDetailPage() {
  state_->unmount();
  state_->dispose();
}

const std::shared_ptr<KvVideoController>& VideoDetailPage::controller() const { return state_->controller(); }

std::string VideoDetailPage::playerMessage() const { return player_ ? player_->message() : std::string(); }

video_surface::VideoSurface* VideoDetailPage::surface() const { return player_ ? &player_->surface() : nullptr; }

void VideoDetailPage::redraw() {
  const auto& detail = state_->detail();
  if (!detail.data()) {
    player_ = nullptr;
    if (detail.error())
      page_kit::replace(body_, page_kit::failure(detail.error()->message, [this] { detach(state_->load()); }));
    else
      page_kit::replace(body_, page_kit::spinner());
    return;
  }
  if (!player_) {
    auto* column = page_kit::column(12);
    player_ = make<Player>();
    column->pack_start(*player_, false, false);
    title_ = make<KvLabel>(detail.data()->card.title, brand::kvSans(17, {KvRole::ink, 600, {}}));
    title_->lines(3).align(0);
    title_->get_style_context()->add_class("video-detail-title");
    column->pack_start(*page_kit::padded(*title_, 16, 0), false, false);
    column->show_all();
    page_kit::replace(body_, page_kit::scroller(*column));
  }
  player_->setController(state_->controller());
  // A video without parts has nothing to play: its text stands where the picture would.
  if (!state_->controller() && detail.data()->parts.empty()) player_->setController(nullptr);
}

}  // namespace video
