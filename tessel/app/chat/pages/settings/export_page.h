// 导出我的数据: starts the server's archive of the user's chat data, shows the job while it
// runs and the last archive with its download link.
#pragma once

#include <memory>

#include "app/chat/pages/settings/export_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace export_page {

class ExportPage : public KvPageScaffold {
 public:
  explicit ExportPage(const PageContext& ctx);
  ~ExportPage() override;
  ExportState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* content();
  Gtk::Widget* lastRow(const Json& last);
  PageContext ctx_;
  std::shared_ptr<ExportState> state_;
  Gtk::Box* column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx);

}  // namespace export_page
