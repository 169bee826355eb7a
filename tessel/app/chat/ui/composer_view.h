// The composer's bar drawn from its state: the replacement bar of a chat the user may
// not write in, or the suggestions, the reply or edit bar, the input row and the
// expression panel. The field stays for the bar's life; the rest re-draws on `changed`.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/chat/ui/composer.h"
#include "app/chat/ui/entity_text_view.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"

namespace chat {

class ComposerView : public Gtk::Box {
 public:
  ComposerView(std::shared_ptr<ComposerState> state, std::function<void(const BotInfo&)> openMiniApp);
  ~ComposerView() override;

  ComposerState& state() { return *state_; }
  EntityTextView& field() { return *field_; }
  // The send button's menu (long press or right click) and the link dialog.
  Task<void> sendMenu();
  Task<void> askUrl();

 private:
  void redraw();
  void drawSuggestions();
  void drawContext();
  void drawRow();
  void drawBlocked();
  void populateMenu(Gtk::Menu* menu);
  Task<void> commandMenu();
  void toast(const std::string& text, int seconds);

  std::shared_ptr<ComposerState> state_;
  std::function<void(const BotInfo&)> openMiniApp_;
  Gtk::Box* normal_ = nullptr;
  Gtk::Box* blocked_ = nullptr;
  Gtk::Box* suggest_ = nullptr;
  Gtk::Box* context_ = nullptr;
  Gtk::Box* lead_ = nullptr;
  Gtk::Box* trail_ = nullptr;
  Gtk::Box* panelSlot_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  EntityTextView* field_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace chat
