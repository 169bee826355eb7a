// The composer under the message list: one entry (Enter sends) with the reply or edit
// bar above it and the expression panel's toggle beside it; the panel opens under the
// row. Sends and edits go to the screen's ComposerActions.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"

class KvIconButton;

namespace chat {

class ExpressionPanel;

class Composer : public Gtk::Box {
 public:
  Composer(ChatPtr chat, std::vector<BotInfo> bots, std::function<void(const BotInfo&)> openWebApp,
           ComposerActions actions, MessagePtr replyTo, MessagePtr editing, std::function<void()> cancelReply,
           std::function<void()> cancelEdit);

  // The screen's reply target and edited message changed.
  void setTargets(MessagePtr replyTo, MessagePtr editing);
  void setBots(std::vector<BotInfo> bots);
  Gtk::Entry& entry() { return *entry_; }
  // What Enter does: the edit while editing, else a send; the entry empties.
  void submit();
  // Opens or closes the expression panel; opening takes the focus from the entry,
  // closing gives it back.
  void togglePanel();
  ExpressionPanel* panel() const { return panel_; }
  // The panel's emoji: replaces the selection, else goes in at the cursor.
  void insert(const std::string& text);
  // The panel's delete key: the one user-perceived character before the cursor.
  void backspace();

 private:
  void rebuildBar();
  void rebuildBotButton();
  void closePanel(bool refocus);
  ChatPtr chat_;
  std::vector<BotInfo> bots_;
  std::function<void(const BotInfo&)> openWebApp_;
  ComposerActions actions_;
  MessagePtr replyTo_, editing_;
  std::function<void()> cancelReply_, cancelEdit_;
  Gtk::Box* bar_ = nullptr;
  Gtk::Box* row_ = nullptr;
  Gtk::Widget* botButton_ = nullptr;
  Gtk::Entry* entry_ = nullptr;
  KvIconButton* toggle_ = nullptr;
  ExpressionPanel* panel_ = nullptr;
};

}  // namespace chat
