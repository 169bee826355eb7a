/*
 * Keeps each media viewer opening in one process-wide list, and builds the shared-media page from
 * fixed widgets that don't depend on the chat.
 */
#include "app/chat/conversation/media_pages.h"

#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace media_viewer {

// Callers get the live list, and a later push may reallocate it, so don't hold a reference to an
// entry across another opening.
std::vector<Opening>& openings() {
  static std::vector<Opening> all;
  return all;
}

// The null test comes first because the others dereference; `tapped` itself is stored unfiltered.
void openMediaViewer(const PageContext&, chat::MessagePtr tapped, std::vector<chat::MessagePtr> messages, bool allowSave) {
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

KvPageOpts withBar(const std::string& title) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  return o;
}
}  // namespace

// The base is built before `chatId` is set, so the body can't read it.
SharedMediaPage::SharedMediaPage(const PageContext&, int64_t id)
    : KvPageScaffold(*sharedMediaBody(), withBar("图片、文件和链接")), chatId(id) {}

}  // namespace chat
