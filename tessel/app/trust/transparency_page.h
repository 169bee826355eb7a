// "平台体检": the ten public datasets, each a collapsible section with its own verdict
// light, loaded all at once, refreshed by pulling, retried one by one.
#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>

#include "app/trust/trust_widgets.h"

#include "app/trust/transparency_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"

class ApiClient;
class KvRefreshableEmpty;

class TransparencyPage : public Gtk::Box {
 public:
  explicit TransparencyPage(const PageContext& ctx);
  ~TransparencyPage() override;

  transparency::TransparencyState& state() { return *state_; }
  // Which sections are open (tests).
  bool sectionOpen(size_t i) const;
  void toggleSection(size_t i);
  // "skeleton", "error" or "content".
  std::string mode() const;

 private:
  class Section;
  void redraw();
  IdleRedraw redraw_{[this] { redraw(); }};
  std::shared_ptr<transparency::TransparencyState> state_;
  Gtk::Stack stack_;
  Gtk::Box errorHolder_;
  Gtk::Box introHolder_;
  std::array<Section*, transparency::kDatasets> sections_{};
  std::vector<std::string> days_;
};
