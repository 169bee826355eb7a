// The viewer's danmaku screens: the send bar under the player, the sender, the settings
// (display, filters, block lists), a tapped comment's actions and the report sheet. They
// open through responsive::kvShowSheet and act through the player's DanmakuController.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/video/danmaku/settings.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace video {

class DanmakuController;
class KvVideoController;

// The 36 px bar under the player: "发个弹幕…", or why one cannot be sent.
class DanmakuSendBar : public Gtk::EventBox {
 public:
  DanmakuSendBar(PageContext ctx, std::shared_ptr<KvVideoController> controller);
  ~DanmakuSendBar() override;

 private:
  void redraw();
  PageContext ctx_;
  std::shared_ptr<KvVideoController> controller_;
  sigc::connection conn_;
  Gtk::Box row_;
};

namespace sheets {
// `context` is a widget of the screen the sheet opens over.
Task<void> showDanmakuSender(Gtk::Widget& context, PageContext ctx, std::shared_ptr<KvVideoController> controller);
Task<void> showDanmakuSettings(Gtk::Widget& context, std::shared_ptr<DanmakuController> danmaku);
Task<void> showDanmakuActions(Gtk::Widget& context, PageContext ctx, std::shared_ptr<KvVideoController> controller,
                              Danmaku comment);
// A 2-second snackbar on the context's overlay, when it has one.
void toast(Gtk::Widget& context, const std::string& text);
}  // namespace sheets

}  // namespace video
