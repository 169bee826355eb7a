// 处罚与申诉: the platform's sanctions on the user, each with its reason and end, and the
// one appeal each allows. Opened for one sanction, it marks that card and offers its form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/chat/pages/notices/sanctions_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTextArea;

namespace sanctions_page {

class SanctionsPage : public KvPageScaffold {
 public:
  SanctionsPage(const PageContext& ctx, std::optional<int64_t> sanctionId);
  ~SanctionsPage() override;
  SanctionsState& state() { return *state_; }
  // The reason field of the open appeal form (tests).
  KvTextArea* reasonField() const { return reason_; }

  Task<void> _appeal(Json entry);

 private:
  void redraw();
  Gtk::Widget* _card(const Json& entry);
  PageContext ctx_;
  std::shared_ptr<SanctionsState> state_;
  Gtk::Box* column_;
  KvTextArea* reason_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> open(const PageContext& ctx, std::optional<int64_t> sanctionId);

}  // namespace sanctions_page
