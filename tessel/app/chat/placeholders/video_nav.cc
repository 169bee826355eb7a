#include "app/chat/placeholders/video_nav.h"

#include "app/chat/placeholders/pickers.h"
#include "runtime/navigator.h"

namespace nav {

Task<void> openVideo(Gtk::Widget& context, std::string id, std::optional<int> partIdx, std::optional<int64_t>,
                     std::optional<int64_t>) {
  if (chat_placeholders::hooks().openVideo) {
    auto opened = chat_placeholders::hooks().openVideo(context, id, partIdx);
    co_await opened;
    co_return;
  }
  navigator::Navigator* navigator = navigator::of(context);
  if (navigator == nullptr) co_return;
  auto* page = Gtk::make_managed<chat_placeholders::TitledPage>("视频");
  const navigator::RouteOptions route = navigator::RouteOptions::named("/v/" + id);
  auto pushed = navigator->push(page, route);
  co_await pushed;
}

}  // namespace nav

VideoNotificationsPage::VideoNotificationsPage() : TitledPage("互动消息") {}
