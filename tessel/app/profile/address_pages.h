// The address book (list mode from the profile, picker mode for the home chip, checkout,
// an order's change of address and errands) and the form that creates one address.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/profile/address_book_state.h"
#include "app/profile/address_form_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace lazy_list {
class LazyList;
}

class KvCityChip;
class KvField;
class KvSwitch;
class PlaceSearchField;

// A small label: the text in 10.5 semibold in the colour, on a 12 % tint of it.
class _Pill : public Gtk::Box {
 public:
  _Pill(const std::string& text, KvInk color);
};

// "标签" and the chips 家, 公司, 学校; a tap reports the new tag ("" for the selected chip).
class _TagPicker : public Gtk::Box {
 public:
  _TagPicker(const std::string& tag, std::function<void(const std::string&)> onChanged);
};

class AddressBookPage : public KvPageScaffold {
 public:
  // In picker mode `result` closes with the tapped or the newly made address.
  AddressBookPage(const PageContext& ctx, bool picking, Returns<models::Address> result = {});
  ~AddressBookPage() override;
  const std::shared_ptr<address_book_state::AddressBookState>& state() const { return state_; }
  // "新建地址": the form; a new address closes a picking book, else the book reloads.
  Task<void> addNew();

 private:
  AddressBookPage(const PageContext& ctx, bool picking, Returns<models::Address> result, Gtk::Button* fab);
  void redraw();
  Gtk::Widget* bookRow(size_t i);
  Gtk::Widget* addressRow(const models::Address& a);

  PageContext ctx_;
  std::shared_ptr<address_book_state::AddressBookState> state_;
  Returns<models::Address> result_;
  Gtk::Widget* fab_;
  // The list and the rows it was last given (its builder reads them).
  lazy_list::LazyList* list_ = nullptr;
  std::vector<models::Address> shown_;
  size_t lead_ = 0;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

class AddressEditPage : public KvPageScaffold {
 public:
  AddressEditPage(const PageContext& ctx, Returns<models::Address> result = {});
  ~AddressEditPage() override;
  const std::shared_ptr<address_form_state::AddressFormState>& state() const { return state_; }
  PlaceSearchField& searchField() { return *search_; }
  // "搜不到?在地图上选位置".
  Task<void> pickOnMap();
  // "保存": closes with the stored address.
  Task<void> save();

 private:
  void redraw();
  Gtk::Widget* suggestionRow(const models::PoiTip& tip);

  PageContext ctx_;
  std::shared_ptr<address_form_state::AddressFormState> state_;
  Returns<models::Address> result_;
  KvCityChip* chip_;
  PlaceSearchField* search_;
  Gtk::Widget* searchNote_;
  Gtk::Box* places_;
  Gtk::Box* tags_;
  KvSwitch* default_ = nullptr;
  KvSwitch* protect_ = nullptr;
  Gtk::Widget* salutation_;
  Gtk::Button* saveButton_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace address_pages {

// The book in picker mode on the page's navigator: the chosen address, or none.
Task<std::optional<models::Address>> pickAddress(const PageContext& ctx);
// The book in list mode (the profile's address entry).
void openAddressBook(const PageContext& ctx);

}  // namespace address_pages
