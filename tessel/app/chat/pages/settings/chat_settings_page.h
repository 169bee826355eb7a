// 聊天设置: the user's chat profile and privacy, one PATCH per change, and the hub of the
// chat's personal pages; and the username page it opens.
#pragma once

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>

#include "app/chat/pages/settings/chat_settings_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// A declaration is enough, because this header uses KvField only by pointer and reference.
class KvField;

namespace chat_settings_page {

// The hub page. What it shows is derived from state_ and the store's folders on each redraw, so a
// change belongs in the state and not in a widget.
class ChatSettingsPage : public KvPageScaffold {
 public:
  explicit ChatSettingsPage(const PageContext& ctx);
  ~ChatSettingsPage() override;
  SettingsState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* header();
  Gtk::Widget* profileGroup();
  Gtk::Widget* privacyGroup();
  Gtk::Widget* notifyGroup();
  Gtk::Widget* chatGroup();
  Task<void> _editBio();
  Task<void> _pickPrivacy(std::string key);
  Task<void> openUsername();
  PageContext ctx_;
  // Shared, because a request still running keeps the state alive after the page is gone.
  std::shared_ptr<SettingsState> state_;
  Gtk::Box* column_;
  sigc::connection folders_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// Edits the username and closes result_ with the server's new profile once a save succeeds.
class UsernamePage : public KvPageScaffold {
 public:
  UsernamePage(std::optional<std::string> username, std::optional<kv_clock::WallTime> nextChangeAt,
               Returns<chat::Json> result);
  ~UsernamePage() override;
  UsernameState& state() { return *state_; }
  KvField& field() { return *field_; }

 private:
  // Lets the public constructor make the button first, so that the base's app bar and saveButton_
  // receive the same one.
  UsernamePage(std::optional<std::string> username, std::optional<kv_clock::WallTime> nextChangeAt,
               Returns<chat::Json> result, Gtk::Button* saveButton);
  void redraw();
  void save(bool clearing);
  Task<bool> _confirm(Confirmation c);
  std::shared_ptr<UsernameState> state_;
  Returns<chat::Json> result_;
  KvField* field_;
  Gtk::Button* saveButton_;
  Gtk::Spinner* ring_;
  // Holds the hint, the rules and the clear button; redraw() deletes and rebuilds its children.
  Gtk::Box* below_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// Pushes the hub; ends when it closes.
Task<void> open(const PageContext& ctx);

}  // namespace chat_settings_page
