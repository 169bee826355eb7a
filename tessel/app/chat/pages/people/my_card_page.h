// 我的名片: the user's QR code and link as the server chose them, with copy and share.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/chat/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/screen_state.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/start/qr_code.h"

namespace my_card_page {

// The explanation under the code, by the profile's username and username search.
std::string explanation(const chat::Json& me);
// The text "分享" copies.
std::string shareText(const std::string& link);

class CardState : public ScreenState {
 public:
  std::optional<chat::Json> me;
  std::optional<std::string> error;
  std::string link() const;
  Task<void> load();
};

class MyCardPage : public KvPageScaffold {
 public:
  explicit MyCardPage(const PageContext& ctx);
  ~MyCardPage() override;
  CardState& state() { return *state_; }
  // The code drawn, for tests.
  const qr_code::Matrix& code() const { return code_; }

 private:
  void redraw();
  void copy(const std::string& text);
  PageContext ctx_;
  std::shared_ptr<CardState> state_;
  Gtk::Box* column_;
  qr_code::Matrix code_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx);

}  // namespace my_card_page
