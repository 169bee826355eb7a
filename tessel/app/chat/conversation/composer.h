// The composer under the message list: one entry (Enter sends) with the reply or edit
// bar above it. Sends and edits go to the screen's ComposerActions.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"

namespace chat {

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

 private:
  void rebuildBar();
  void rebuildBotButton();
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
};

}  // namespace chat
