// The shape of a screen, end to end, for later screens to copy: a state (ScreenState
// with a Loadable) that a page draws and unmounts when it goes, and a sheet that hands
// back a typed choice.
#include <gtest/gtest.h>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/screen_state.h"
#include "shared/client/loadable.h"
#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace {

using Items = std::vector<std::string>;
const char* const kFilters[] = {"全部", "待付款", "待收货"};

// The state (app/<area>/<screen>_state.h): data, loading and error, actions. No GTK.
class OrdersState : public ScreenState {
 public:
  explicit OrdersState(test_loop::HandReplies<Items>& server) : server_(server) {}
  const Loadable<Items>& orders() const { return orders_; }
  const std::string& filter() const { return filter_; }

  Task<void> load() {
    auto self = shared_from_this();  // alive across the awaits
    auto ticket = newGeneration();   // a newer load wins
    co_await orders_.load(*this, ticket, server_.call(cancelScope()));
  }
  Task<void> setFilter(std::string filter) {
    auto self = shared_from_this();
    filter_ = std::move(filter);
    changed.emit();
    co_await load();
  }

 private:
  test_loop::HandReplies<Items>& server_;  // the ApiClient (within the scope) in a real screen
  Loadable<Items> orders_;
  std::string filter_ = kFilters[0];
};

// The filter sheet: one button per filter, each closing the sheet with its filter.
Gtk::Widget* filterSheet(Returns<std::string> picked) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_border_width(16);
  for (size_t i = 0; i < std::size(kFilters); ++i) {
    auto* b = Gtk::make_managed<Gtk::Button>(kFilters[i]);
    b->get_style_context()->add_class("filter-" + std::to_string(i));
    b->signal_clicked().connect([picked, i] { picked.close(kFilters[i]); });
    box->pack_start(*b, false, false);
  }
  box->show_all();
  return box;
}

// The page (app/<area>/<screen>_page.cc): draws the state, nothing else.
class OrdersPage : public Gtk::Box {
 public:
  explicit OrdersPage(std::shared_ptr<OrdersState> s) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), state_(std::move(s)) {
    set_border_width(24);
    filter_.get_style_context()->add_class("orders-filter");
    retry_.get_style_context()->add_class("orders-retry");
    status_.set_xalign(0);
    pack_start(filter_, false, false);
    pack_start(status_, false, false);
    pack_start(retry_, false, false);
    show_all();
    filter_.signal_clicked().connect([this] { detach(chooseFilter(state_, overlay::of(*this))); });
    retry_.signal_clicked().connect([this] { detach(state_->load()); });
    state_->changed.connect(sigc::mem_fun(*this, &OrdersPage::redraw));
    redraw();
    detach(state_->load());
  }
  ~OrdersPage() override { state_->unmount(); }  // ends its calls and timers
  std::string shown() const { return status_.get_text(); }

 private:
  // Static, with the state by value: the page may go while the sheet is open.
  static Task<void> chooseFilter(std::shared_ptr<OrdersState> state, overlay::Host* host) {
    Returns<std::string> picked;
    Gtk::Widget* sheet = filterSheet(picked);
    const std::optional<std::string> choice = co_await host->showSheet(sheet, picked);
    if (choice && state->mounted()) co_await state->setFilter(*choice);
  }
  void redraw() {
    const Loadable<Items>& o = state_->orders();
    filter_.set_label("筛选：" + state_->filter());
    retry_.set_visible(o.error().has_value());
    if (o.error()) {
      status_.set_text(o.error()->message);
    } else if (!o.data()) {
      status_.set_text(o.loading() ? "加载中…" : "");
    } else if (o.data()->empty()) {
      status_.set_text("还没有订单");
    } else {
      std::string text;
      for (const auto& line : *o.data()) text += (text.empty() ? "" : "\n") + line;
      status_.set_text(text);
    }
  }

  std::shared_ptr<OrdersState> state_;
  Gtk::Button filter_;
  Gtk::Label status_;
  Gtk::Button retry_{"重试"};
};

TEST(ScreenShape, AListPageLoadsRetriesFiltersThroughASheetAndEndsItsCallWhenClosed) {
  test_window::Animations off(false);
  test_window::Window w(480, 640);
  detach(w.nav.push(test_window::page("首页")));
  test_loop::HandReplies<Items> server;
  auto state = std::make_shared<OrdersState>(server);
  auto* page = Gtk::make_managed<OrdersPage>(state);
  auto closed = w.nav.push(page);
  EXPECT_EQ(page->shown(), "加载中…");

  server.fail(0, std::make_exception_ptr(ApiException(0, api_errors::kNetwork)));
  EXPECT_EQ(page->shown(), api_errors::kNetwork);
  test_window::settle();
  ASSERT_TRUE(pointer::press(*page, "orders-retry"));
  ASSERT_EQ(server.count(), 2u);
  EXPECT_EQ(page->shown(), "加载中…");
  server.answer(1, {"订单 1001 · 待付款 · ¥28.00", "订单 1002 · 待收货 · ¥56.50"});
  EXPECT_EQ(page->shown(), "订单 1001 · 待付款 · ¥28.00\n订单 1002 · 待收货 · ¥56.50");
  test_window::settle();
  test_window::screenshot(w.win, "screen_shape_orders");

  // The filter comes back from the sheet as a typed value and reloads the list.
  ASSERT_TRUE(pointer::press(*page, "orders-filter"));
  test_window::settle();
  ASSERT_EQ(w.host.modalCount(), 1u);
  ASSERT_TRUE(pointer::press(w.host, "filter-2"));
  EXPECT_EQ(w.host.modalCount(), 0u);
  EXPECT_EQ(state->filter(), "待收货");
  ASSERT_EQ(server.count(), 3u);
  server.answer(2, {});
  EXPECT_EQ(page->shown(), "还没有订单");

  // Closed during a load: the call ends with the page, and nothing holds the state.
  ASSERT_TRUE(pointer::press(*page, "orders-filter"));
  test_window::settle();
  ASSERT_TRUE(pointer::press(w.host, "filter-1"));
  ASSERT_EQ(server.count(), 4u);
  w.nav.pop();
  EXPECT_TRUE(closed.done());
  EXPECT_FALSE(state->mounted());
  server.answer(3, {"太晚了"});
  EXPECT_EQ(state->orders().data(), Items{});
  EXPECT_EQ(state.use_count(), 1);
}

}  // namespace
