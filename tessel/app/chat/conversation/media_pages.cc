#include "app/chat/conversation/media_pages.h"

#include "runtime/navigator.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"

namespace media_viewer {

std::vector<Opening>& openings() {
  static std::vector<Opening> all;
  return all;
}

void openMediaViewer(Gtk::Widget&, chat::MessagePtr tapped, std::vector<chat::MessagePtr> messages, bool allowSave) {
  std::erase_if(messages, [](const chat::MessagePtr& m) {
    return !m || m->localStatus != chat::LocalStatus::sent || m->media.empty();
  });
  if (messages.empty()) return;
  openings().push_back({std::move(tapped), std::move(messages), allowSave});
}

}  // namespace media_viewer

namespace chat {

namespace {
Gtk::Widget* sharedMediaBody() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* tabs = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"图片视频", "文件", "链接", "语音"}, 0, nullptr);
  box->pack_start(*tabs, false, false);
  box->pack_start(*Gtk::make_managed<KvEmpty>("图片、文件和链接"), true, true);
  box->show_all();
  return box;
}

Gtk::Widget* backBar(const std::string& title) {
  KvIconButtonOpts o;
  o.tooltip = "返回";
  o.color = KvRole::ink;
  auto* back = Gtk::make_managed<KvIconButton>("arrow_back", nullptr, o);
  back->setOnTap([back] {
    if (navigator::Navigator* nav = navigator::of(*back)) detach(nav->maybePop());
  });
  auto* bar = Gtk::make_managed<KvAppBar>(title);
  bar->pack_start(*back, false, false);
  bar->reorder_child(*back, 0);
  bar->show_all();
  return bar;
}

KvPageOpts withBar(const std::string& title) {
  KvPageOpts o;
  o.appBar = backBar(title);
  return o;
}
}  // namespace

SharedMediaPage::SharedMediaPage(int64_t id)
    : KvPageScaffold(*sharedMediaBody(), withBar("图片、文件和链接")), chatId(id) {}

}  // namespace chat
