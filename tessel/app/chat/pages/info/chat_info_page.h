// The info page of a group or channel: header, link, notifications, shared media, the
// administration entries, the member list with its actions sheet, report and leave. The
// chat is read from the store at every build; the page closes once the store drops it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/chat/pages/admin/chat_admin_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvIcon;
class KvSwitch;

namespace chat_info_page {

class ChatInfoPage : public KvPageScaffold {
 public:
  ChatInfoPage(const PageContext& ctx, int64_t chatId);
  ~ChatInfoPage() override;
  chat_admin::ChatInfoState& state() const { return *state_; }

 private:
  // The bar and body boxes, made before the scaffold that holds them.
  struct Parts {
    Gtk::Box *bar, *top, *members, *bottom, *body;
  };
  static Parts makeParts();
  ChatInfoPage(const PageContext& ctx, int64_t chatId, Parts parts);
  void redraw();
  void drawMembers(const chat::ChatInfo& c);
  Gtk::Widget* memberTile(const chat::ChatInfo& c, const chat::ChatMember& member);
  void onGone();

  PageContext ctx_;
  std::shared_ptr<chat_admin::ChatInfoState> state_;
  Gtk::Box* bar_;
  Gtk::Box* top_;
  Gtk::Box* members_;
  Gtk::Box* bottom_;
  std::string membersKey_;
  // What the bar, top and bottom were drawn from, but the mute state, which the switch and
  // its icon follow in place: a mute change redraws two widgets, not the page.
  std::string frameKey_;
  KvSwitch* notifySwitch_ = nullptr;
  KvIcon* notifyIcon_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

// The sheet of another member's row: the entries the user's rights allow, the chosen
// action sent, then `reload`. Failures show their message; success shows nothing.
Task<void> memberActions(PageContext ctx, Gtk::Widget& context, chat::ChatPtr chat, chat::ChatMember member,
                         std::function<Task<void>()> reload);

}  // namespace chat_info_page
