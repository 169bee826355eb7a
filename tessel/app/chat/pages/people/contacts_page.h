// 联系人 and 添加联系人: the contacts with their presence, a tap to message and a long press
// to the profile; and finding a person or a public chat from one typed line.
#pragma once

#include <memory>

#include "app/chat/pages/people/contacts_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
class KvPullRefresh;

namespace contacts_page {

class ContactsPage : public KvPageScaffold {
 public:
  explicit ContactsPage(const PageContext& ctx);
  ~ContactsPage() override;
  ContactsState& state() { return *state_; }
  // Opens the add page and reloads when it has closed.
  void openAdd();

 private:
  ContactsPage(const PageContext& ctx, Gtk::Widget* bar);
  static Gtk::Widget* barFor(ContactsPage* self);
  void redraw();
  Gtk::Widget* row(size_t i);
  PageContext ctx_;
  std::shared_ptr<ContactsState> state_;
  Gtk::Widget* bar_;
  Gtk::Box* column_;
  lazy_list::LazyList* list_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class AddContactPage : public KvPageScaffold {
 public:
  explicit AddContactPage(const PageContext& ctx);
  ~AddContactPage() override;
  AddContactState& state() { return *state_; }
  KvField& input() { return *input_; }
  // The lookup of what the input holds (the button and the keyboard's search action).
  void submit();

 private:
  void redraw();
  Gtk::Widget* userCard(const chat::ChatUser& u);
  Gtk::Widget* chatCard(const chat::Json& c);
  PageContext ctx_;
  std::shared_ptr<AddContactState> state_;
  KvField* input_;
  Gtk::Box* findSlot_;
  Gtk::Box* results_;
  Gtk::Box* cardRow_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

Task<void> openContacts(const PageContext& ctx);
Task<void> openAddContact(const PageContext& ctx);

}  // namespace contacts_page
