// 扫一扫: the camera page that reads one code at a time (its logic is QrScanState), the
// sheet for content that is neither a login code nor a card, and the entry that asks for
// the camera first.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/qr_login/qr_scan_state.h"
#include "app/qr_login/qr_scanner.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class QrScanPage : public KvPageScaffold {
 public:
  static constexpr const char* kDenied = "没有相机权限。可以在手机的系统设置里给Corvane打开相机权限";
  static constexpr const char* kCameraOff = "相机没打开,退出去再试一次";

  QrScanPage(const PageContext& ctx, ApiClient& client);
  ~QrScanPage() override;

  QrScanState& state() { return *state_; }

 private:
  QrScanState::Host host();
  void redraw();

  PageContext ctx_;
  std::shared_ptr<QrScanState> state_;
  std::unique_ptr<qr_scanner::Scanner> scanner_;
  Gtk::Spinner* busy_ = nullptr;
};

namespace qr_scan_page {

// Asks for the camera, then pushes the scan page; ends when it is closed.
Task<void> openQrScanner(PageContext ctx, ApiClient& client);
// The sheet for other scanned content: copy it, or open it when it is a web link.
Task<void> showScannedContent(PageContext ctx, std::string text);

}  // namespace qr_scan_page
