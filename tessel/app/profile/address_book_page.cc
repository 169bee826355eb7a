/*
 * Shows a spinner while the addresses load, then swaps it for cards or a message. The constructor
 * starts load(), which calls show() once if the page is still there. For picking, pickOn() gives
 * one Returns object to both the page and the navigator's push, so a tapped card's close()
 * supplies the answer the caller awaits.
 */
#include "app/profile/address_book_page.h"

#include "runtime/navigator.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

using namespace page_kit;
using kit_bits::text;

namespace address_book_page {

namespace {

class AddressBook : public KvPageScaffold {
 public:
  // The base is built first around column(), which is what lets body() be cast to a Gtk::Box here.
  AddressBook(ApiClient& client, bool picking, Returns<models::Address> result)
      : KvPageScaffold(*column(), opts()), result_(result), picking_(picking), box_(static_cast<Gtk::Box&>(body())) {
    get_style_context()->add_class("checkout-address-book");
    box_.pack_start(*spinner(), true, true);
    detach(load(client, life_.guard(), this));
  }

 private:
  static KvPageOpts opts() {
    KvPageOpts o;
    o.appBar = backBar("收货地址");
    return o;
  }
  // Static, with a guard beside the raw pointer, because the page may be destroyed while the
  // request is under way; self may be used only after the check on alive. The client must outlive
  // the request.
  static Task<void> load(ApiClient& client, WeakGuard alive, AddressBook* self) {
    std::vector<models::Address> list;
    std::string failure;
    try {
      auto call = client.addresses();
      list = co_await std::move(call);
    } catch (...) {
      failure = api_errors::messageOf(std::current_exception(), api_errors::kOther);
    }
    if (!alive) co_return;
    self->show(list, failure);
  }
  void show(const std::vector<models::Address>& list, const std::string& failure) {
    kvClear(box_);
    // A failure and an empty list share this branch, and the failure's message wins.
    if (!failure.empty() || list.empty()) {
      box_.pack_start(*make<KvEmpty>(failure.empty() ? "还没有收货地址" : failure), true, true);
      box_.show_all();
      return;
    }
    auto* col = column(8);
    for (const auto& a : list) {
      auto* inner = column(2);
      inner->pack_start(*text(a.fullAddress(), 14, KvRole::ink, 600), false, false);
      inner->pack_start(*text(a.contactName + " " + a.contactPhone, 12, KvRole::secondary), false, false);
      std::function<void()> onTap;
      // Copies the result handle and the address, since the tap comes long after the loop has
      // ended. Without picking, onTap stays empty.
      if (picking_) onTap = [result = result_, a] { result.close(a); };
      col->pack_start(*make<KvCard>(*inner, std::move(onTap)), false, false);
    }
    auto* s = make<Gtk::ScrolledWindow>();
    s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    s->add(*padded(*col, 16, 12));
    box_.pack_start(*s, true, true);
    box_.show_all();
  }
  Returns<models::Address> result_;
  bool picking_;
  Gtk::Box& box_;
  LifeToken life_;
};

}  // namespace

Gtk::Widget* AddressBookPage(ApiClient& client, bool picking, Returns<models::Address> result) {
  return make<AddressBook>(client, picking, result);
}

namespace {
Task<std::optional<models::Address>> pickOn(ApiClient& client, navigator::Navigator* nav) {
  if (nav == nullptr) co_return std::nullopt;
  Returns<models::Address> result;
  auto pushed = nav->push(AddressBookPage(client, true, result), result);
  co_return co_await std::move(pushed);
}
}  // namespace

// Not a coroutine itself: it reads ctx before pickOn() starts, so the waiting task holds no
// reference to ctx.
Task<std::optional<models::Address>> pickAddress(const PageContext& ctx) {
  return pickOn(ctx.api(), &ctx.navigator());
}

}  // namespace address_book_page
