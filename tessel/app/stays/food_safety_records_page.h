// The user's food-safety complaints and how far each has got.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class FoodSafetyRecordsPage : public KvPageScaffold {
 public:
  explicit FoodSafetyRecordsPage(const PageContext& ctx);
  ~FoodSafetyRecordsPage() override;
  FoodSafetyState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* card(const json_keys::Json& r);
  // Shared because a load or the retry handler may still hold it when the page closes; the
  // destructor unmounts it.
  std::shared_ptr<FoodSafetyState> state_;
  // The page body itself, bound in the constructor; redraw() replaces its content.
  Gtk::Box& column_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
