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

class KvIconButton;

namespace chat {
class ExpressionPanel;
}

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
  // The attach sheet behind 附件, and its dice sheet.
  Task<void> attachMenu();
  // The hold-to-talk button and the field's scroller (tests).
  Gtk::Widget& micButton() { return *mic_; }
  Gtk::ScrolledWindow& fieldScroller() { return *scroller_; }
  // The expression panel while it is open.
  ExpressionPanel* panel() const;

 private:
  void redraw();
  void drawSuggestions();
  void drawContext();
  void drawRow();
  void drawBlocked();
  void drawTrailing();
  void drawRecording();
  void showLevel();
  void fitField();
  void wireMic();
  Task<void> diceMenu();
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
  Gtk::Widget* fieldBox_ = nullptr;
  // The trailing buttons stay for the bar's life: a held microphone keeps its gestures.
  Gtk::Widget* attach_ = nullptr;
  KvIconButton* send_ = nullptr;
  Gtk::Widget* voiceSend_ = nullptr;
  Gtk::Button* mic_ = nullptr;
  Gtk::Widget* micIdle_ = nullptr;
  Gtk::Widget* micLive_ = nullptr;
  Gtk::Widget* micSend_ = nullptr;  // a lock under the finger: the send it becomes on the release
  Glib::RefPtr<Gtk::GestureLongPress> micPress_, sendPress_;
  Glib::RefPtr<Gtk::GestureDrag> micDrag_;
  bool micHeld_ = false;
  // The recording bar in place of the row's left part.
  Gtk::Box* recBar_ = nullptr;
  Gtk::Widget* dot_ = nullptr;
  Gtk::Label* elapsed_ = nullptr;
  Gtk::Widget* recHint_ = nullptr;
  Gtk::Widget* recCancel_ = nullptr;
  double dotSize_ = 12;
  sigc::connection levelConn_, elapsedConn_;
  // What the suggestions, the reply or edit bar and the row's left part show: a redraw
  // that changes none of it (a keystroke) keeps their widgets; "-" is no key, so the first
  // redraw draws them.
  std::string suggestKey_ = "-", contextKey_ = "-", rowKey_ = "-";
  BlockedBar blockedKey_ = BlockedBar::none;  // what the replacement bar was built for
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace chat
