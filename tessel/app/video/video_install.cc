// Puts the video area into the app: the video and space pages other areas open, and the
// home's 视频 tab.
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/session.h"
#include "app/video/creator/video_uploads.h"
#include "app/video/nav.h"
#include "app/video/notify/notifications_page.h"
#include "shared/service/notify_watch.h"
#include "app/video/me/video_me_page.h"
#include "app/video/video_tab.h"
#include "shared/kit/page_context.h"

namespace video_install {

namespace {

// Fills the table's home and video slots with closures, so other areas open video pages through
// `d` alone. Each page closure is handed its PageContext when called, so nothing here holds on to
// a page.
void install(Destinations& d) {
  d.home.videoTab = [](const PageContext& ctx) -> Gtk::Widget* { return Gtk::make_managed<video::VideoTab>(ctx); };
  d.home.videoUploadsClear = [] { video::VideoUploads::instance().clear(); };
  // The root client is fetched when the watcher starts, not when the slot is filled.
  d.home.videoNotifyStart = [] { notifications_page::startVideoNotifyWatcher(session::rootApi()); };
  d.home.videoNotifyStop = [] { notifications_page::stopVideoNotifyWatcher(); };
  d.video.notifications = [](const PageContext& ctx) { notifications_page::openInbox(ctx); };
  d.video.openVideo = [](const PageContext& ctx, std::string vid, std::optional<int> part,
                         std::optional<int64_t> commentId, std::optional<int64_t> rootCommentId) {
    return nav::openVideo(ctx, std::move(vid), part, commentId, rootCommentId);
  };
  d.video.openUpSpace = [](const PageContext& ctx, int64_t uid) { nav::openUpSpace(ctx, uid); };
  d.video.me = [](const PageContext& ctx) { return video_me_page::openVideoMe(ctx); };
}

}  // namespace

// Constructed during static initialisation, which hands `install` over without any caller naming
// it; without this object the slots above are not filled from here.
static destinations::Installer installer{&install};

}  // namespace video_install
