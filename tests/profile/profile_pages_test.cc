// The profile's pages in a real window against the fake platform: the address book in
// both modes and its form, real-name verification, feedback and the licences page.
#include <gtest/gtest.h>

#include "app/profile/address_pages.h"
#include "app/profile/help_page.h"
#include "app/profile/identity_page.h"
#include "app/profile/licenses_page.h"
#include "area_auth.h"
#include "area_miniapps_service.h"
#include "area_places.h"
#include "area_shops.h"
#include "runtime/lazy_list.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_picker.h"
#include "shared/maps/place_search_field.h"
#include "shared/start/locate.h"
#include "support/fill.h"
#include "support/menus.h"
#include "support/page_test.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The platform's last known fix, as a test sets it.
class Here : public locate::Geolocation {
 public:
  // One value drives both lookups. While it is empty, lastKnownPosition() hands back nothing and
  // currentPosition() throws, so a test sets it before it opens a page that sorts by distance.
  std::optional<locate::Position> last;
  Task<bool> serviceEnabled() override { co_return true; }
  Task<locate::LocationPermission> checkPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::LocationPermission> requestPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::Position> currentPosition(locate::LocationSettings) override {
    if (!last) throw locate::LocationError("no fix");
    co_return *last;
  }
  Task<std::optional<locate::Position>> lastKnownPosition() override { co_return last; }
};

// Each test seeds the fake platform's model directly, opens pages in the window and reads back
// widget texts, page state and recorded requests. The helpers below rely on the pages under test
// being pushed above one root page, which stays at depth 1.
class ProfilePages : public PageWindowTest {
 protected:
  // The members are already built when this body runs, so the address of `here` is valid. Only a
  // pointer is handed over, which is why the destructor has to take it back.
  ProfilePages() { locate::setGeolocationForTests(&here); }
  ~ProfilePages() override {
    // Closes whatever a test left open, one finished transition at a time, down to the root page.
    // This body runs before the members are destroyed, so `here` still exists while the pages go.
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    test_window::settle();
    locate::setGeolocationForTests(nullptr);
  }

  // Writes into the fake's store without a request, so loads() does not count it. An id used twice
  // replaces the earlier record. The contact is the same for all records, so tests tell rows apart
  // by address or tag.
  json& addAddress(int64_t id, const std::string& text, double lat, double lng, bool isDefault = false,
                   const std::string& tag = "") {
    return places().addresses[id] = {{"id", id}, {"user_id", me.id}, {"contact_name", "王五"}, {"contact_phone", "13700001111"},
                                     {"address", text}, {"detail", ""}, {"lat", lat}, {"lng", lng},
                                     {"is_default", isDefault}, {"tag", tag}};
  }
  // A far default, a near one and a middle one; the position is at 春熙路.
  void threeAddresses() {
    // The default sits second by id and is the farthest from 春熙路, so the server's order, the
    // distance order and the rule that puts the default first each give a different list.
    addAddress(31, "成都市武侯区锦华苑", 30.6412, 104.0435);
    addAddress(32, "北京市朝阳区建国路 88 号", 39.9087, 116.4605, true, "家");
    addAddress(33, "成都市锦江区春熙路 8 号", 30.6600, 104.0815, false, "公司");
  }
  // The snackbar shows `text`; then it goes, so the next one need not wait its turn.
  bool snacked(const std::string& text) {
    // Waits for the exact text and clears the snackbars whether or not it came, so one failed
    // expectation does not leave its message in front of the next.
    const bool ok = until([&] { return win.host.currentSnackbarText() == text; });
    win.host.clearSnackbars();
    return ok;
  }
  area_places::Model& places() { return fp.model<area_places::Model>(); }
  // Counts the list requests since the test began. Tests take the number before an action and
  // compare afterwards, which shows whether the action reloaded the book.
  size_t loads() { return fp.requestsTo("GET", "/addresses").size(); }
  void drain() {
    test_loop::drain();
    test_window::settle();
  }
  template <class P>
  P* current() {
    // Finishes a running push or pop first, so callers can ask for the page straight after
    // navigating. A page of another type gives null, which the tests use as their check.
    win.nav.finishTransition();
    return dynamic_cast<P*>(win.nav.currentPage());
  }
  // The first shown tap area below the current page whose texts hold `text`.
  Gtk::Button* buttonWith(const std::string& text, const std::string& cls) {
    for (auto* w : all(cls))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && widget_texts::shows(*b, text)) return b;
    return nullptr;
  }
  // Opens the menu at the end of the row showing `row` and chooses `action` in it.
  bool choose(const std::string& row, const std::string& action) {
    Gtk::MenuButton* more = nullptr;
    // The loop does not stop at the first hit, so with several matching rows the last one wins;
    // `row` should be a text that only one address shows. The row must also have a menu, as at(0)
    // expects one.
    for (auto* w : all("address-row"))
      if (widget_texts::shows(*w, row)) more = dynamic_cast<Gtk::MenuButton*>(widget_texts::ofClass(*w, "address-menu").at(0));
    if (more == nullptr) return false;
    const bool chosen = menus::choose(*more, action);
    test_window::settle();
    return chosen;
  }
  // Gives one text per row, the first after the icon: the pill on the nearest row, otherwise the
  // tag, otherwise the address. The nearest row tagged 公司 therefore reads 距离最近 with a position,
  // and 公司 without one.
  std::vector<std::string> rowsShown() {
    std::vector<std::string> out;
    for (auto* w : all("address-row")) out.push_back(widget_texts::texts(*w).at(1));  // after the icon
    return out;
  }

  Here here;
};

// ---- the book ----

TEST_F(ProfilePages, PickingBookSortsByTheLastKnownPositionAndHandsBackTheTap) {
  threeAddresses();
  // Set before the book opens, because the page sorts by the position it finds while loading.
  here.last = locate::Position{30.6573, 104.0815};
  std::optional<models::Address> picked;
  bool done = false;
  // The results travel through pointer parameters and not captures: the lambda object is gone
  // after this statement while the coroutine is still suspended, but parameters are copied into
  // its frame. `picked` and `done` must outlive it, hence the wait for `done` below.
  detach([](PageContext ctx, std::optional<models::Address>* out, bool* fin) -> Task<void> {
    *out = co_await address_pages::pickAddress(ctx);
    *fin = true;
  }(pages.ctx, &picked, &done));
  ASSERT_TRUE(until([&] { return shows("成都市锦江区春熙路 8 号"); }));
  EXPECT_TRUE(shows("选择收货地址"));
  EXPECT_TRUE(shows("已按离你的远近排好序,最近的那个标了「距离最近」"));
  // The default heads the list however far; the nearest carries the pill and its distance.
  EXPECT_EQ(rowsShown(), (std::vector<std::string>{"家", "距离最近", "成都市武侯区锦华苑"}));
  // The latitudes 30.6600 and 30.6573 differ by 0.0027 degrees at the same longitude. At about 111
  // km per degree that is 300 m.
  EXPECT_TRUE(shows("王五 13700001111 · 离你 300 米"));
  shot("address_book_picker_position");
  ASSERT_TRUE(tap(buttonWith("成都市武侯区锦华苑", "address-row")));
  ASSERT_TRUE(until([&] { return done; }));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->id, 31);
}

// `here.last` stays empty, so there is nothing to measure from: the rows keep the order of the
// reply, the default is not moved to the top, and neither pill nor sorting note appears.
TEST_F(ProfilePages, WithoutAPositionTheServerOrderStands) {
  threeAddresses();
  auto* page = open<AddressBookPage>(true);
  ASSERT_TRUE(until([&] { return page->state()->loaded(); }));
  drain();
  EXPECT_EQ(rowsShown(), (std::vector<std::string>{"成都市武侯区锦华苑", "家", "公司"}));
  EXPECT_FALSE(shows("距离最近"));
  EXPECT_FALSE(shows("已按离你的远近排好序,最近的那个标了「距离最近」"));
  EXPECT_TRUE(shows("新建地址"));
  shot("address_book_picker");
}

// List mode: the menu's two actions, their failures, and the nearest record kept by a
// load that names none.
TEST_F(ProfilePages, ListModeActionsAndTheirFailures) {
  // This address lies exactly on the position set below, which makes it the nearest at 0 m, while
  // the other one is the default.
  addAddress(41, "成都市锦江区春熙路 8 号", 30.6573, 104.0815);
  addAddress(42, "成都市武侯区锦华苑", 30.6412, 104.0435, true);
  here.last = locate::Position{30.6573, 104.0815};
  auto* page = open<AddressBookPage>(false);
  auto s = page->state();
  ASSERT_TRUE(until([&] { return s->loaded(); }));
  drain();
  EXPECT_TRUE(shows("我的收货地址"));
  EXPECT_EQ(all("address-menu").size(), 2u);
  EXPECT_EQ(s->nearestId(), 41);
  // The nearest at 0 m: the pill, no distance.
  EXPECT_TRUE(shows("距离最近"));
  EXPECT_TRUE(shows("王五 13700001111"));

  // The failing rows come first, while both addresses are still untouched, and the successful
  // change comes last. Each `act` holds a lambda, so its request starts only when the loop calls
  // it.
  const struct {
    const char* row;
    bool fails;
    std::function<Task<void>()> act;
    const char* method;
  } rows[] = {
      {"default fails", true, [&] { return s->makeDefault(41); }, "PATCH"},
      {"delete fails", true, [&] { return s->remove(42); }, "DELETE"},
      {"default", false, [&] { return s->makeDefault(41); }, "PATCH"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Faults stay set until cleared. Without this the 409 for PATCH from the first row would also
    // hit the last row, which has to succeed.
    fp.clearFaults();
    if (r.fails) fp.fault(r.method, "/addresses/{id}", fake::Fault::reply(409, R"({"detail":"地址正被订单使用"})"));
    const size_t before = loads();
    test_loop::await(r.act());
    drain();
    // A successful action fetches the list exactly once more; a refused one shows the server's
    // detail and leaves the list as it is, with no GET.
    EXPECT_EQ(loads(), before + (r.fails ? 0 : 1));
    if (r.fails) {
      EXPECT_TRUE(snacked("地址正被订单使用"));
    }
  }
  EXPECT_EQ(fp.requestsTo("PATCH", "/addresses/41").back().body, R"({"is_default":true})");
  EXPECT_TRUE(places().addresses[41]["is_default"]);

  // Deleting down to one address through the row's menu: at once, without a question,
  // and the record of the nearest stays.
  fp.clearFaults();
  ASSERT_TRUE(choose("成都市武侯区锦华苑", "删除"));
  ASSERT_TRUE(until([&] { return s->addresses().size() == 1u; }));
  drain();
  EXPECT_EQ(places().addresses.count(42), 0u);
  EXPECT_EQ(s->addresses().size(), 1u);
  EXPECT_EQ(s->nearestId(), 41);
  EXPECT_TRUE(shows("已按离你的远近排好序,最近的那个标了「距离最近」"));
  EXPECT_TRUE(shows("距离最近"));
  // Removing the last address goes through the state and not the menu. The list gives way to the
  // empty text, yet the record of the nearest still keeps showsSortNote() true.
  test_loop::await(s->remove(41));
  drain();
  EXPECT_TRUE(shows("还没有收货地址"));
  EXPECT_TRUE(s->showsSortNote());
}

TEST_F(ProfilePages, AFailedFirstLoadKeepsTheSpinner) {
  // Has to be in place before open(), since the page starts its first load by itself.
  fp.fault("GET", "/addresses", fake::Fault::reply(503, R"({"detail":"地址簿暂时打不开"})"));
  auto* page = open<AddressBookPage>(true);
  ASSERT_TRUE(snacked("地址簿暂时打不开"));
  EXPECT_FALSE(page->state()->loaded());
  EXPECT_TRUE(all("address-fab").empty()) << "no floating button before a list";
  EXPECT_FALSE(shows("还没有收货地址"));
  fp.clearFaults();
  // The same page recovers through load(). The store has no addresses, so a successful but empty
  // reply is what brings the empty text, which a failed one did not.
  test_loop::await(page->state()->load());
  drain();
  EXPECT_TRUE(shows("还没有收货地址"));
}

// Far down a long book, 设为默认 and 删除 reload the list in place: the view stays where
// the user was, and only the rows that changed are made again.
TEST_F(ProfilePages, ActionsFarDownKeepTheViewWhereItWas) {
  // Each address is 0.001 degrees of latitude, about 111 m, north of the one before, and number 0
  // lies on the position. Sorting by distance therefore keeps them in number order, with 26 to 28
  // close to the end.
  for (int64_t i = 0; i < 30; ++i) addAddress(100 + i, "成都市某小区 " + std::to_string(i) + " 栋", 30.6 + i * 0.001, 104.0);
  here.last = locate::Position{30.6, 104.0};  // sorted by distance, the default first
  auto* page = open<AddressBookPage>(false);
  auto s = page->state();
  ASSERT_TRUE(until([&] { return s->loaded(); }));
  drain();
  auto* list = dynamic_cast<lazy_list::LazyList*>(one("address-list"));
  ASSERT_NE(list, nullptr);
  list->scrollToOffset(list->maxScrollOffset());
  drain();
  const double far = list->scrollOffset();
  // Makes the later checks mean something: a list that jumped back to the top would have offset 0,
  // far outside the tolerance of 80 around this value.
  ASSERT_GT(far, 600);
  // A row in the middle of the view, its menu, and one of the two actions.
  auto act = [&](const std::string& row, const std::string& action) {
    const size_t before = loads();
    ASSERT_TRUE(choose(row, action)) << row;
    ASSERT_TRUE(until([&] { return loads() == before + 1; }));
    drain();
  };
  // Kept only to compare addresses after the reload. It is never dereferenced again, so the check
  // still works if the list has thrown the widget away.
  Gtk::Widget* untouched = nullptr;
  for (auto* w : all("address-row"))
    if (widget_texts::shows(*w, "成都市某小区 26 栋")) untouched = w;
  ASSERT_NE(untouched, nullptr);
  act("成都市某小区 27 栋", "设为默认");
  ASSERT_TRUE(s->addresses().front().isDefault);
  // Row 27 leaves its place and goes to the head, so the rows above the view change by one. The
  // offset may move by up to 80 for that, but no further.
  EXPECT_NEAR(list->scrollOffset(), far, 80) << "the list stayed where it was";
  EXPECT_TRUE(shows("成都市某小区 26 栋"));
  bool same = false;
  for (auto* w : all("address-row")) same |= w == untouched;
  EXPECT_TRUE(same) << "a row that did not change keeps its widget";
  act("成都市某小区 28 栋", "删除");
  EXPECT_EQ(s->addresses().size(), 29u);
  // A wider bound than before: with 29 rows the content is shorter, so the largest possible offset
  // drops as well.
  EXPECT_GT(list->scrollOffset(), 500);
  EXPECT_TRUE(shows("成都市某小区 26 栋"));
  shot("address_book_far_down");
  // The new default heads the list with its star.
  list->scrollToOffset(0);
  drain();
  EXPECT_EQ(rowsShown().front(), "成都市某小区 27 栋");
}

// ---- the form ----

TEST_F(ProfilePages, ANewAddressClosesThePickingBookWithoutAReload) {
  addAddress(51, "成都市武侯区锦华苑", 30.6412, 104.0435);
  std::optional<models::Address> picked;
  bool done = false;
  detach([](PageContext ctx, std::optional<models::Address>* out, bool* fin) -> Task<void> {
    *out = co_await address_pages::pickAddress(ctx);
    *fin = true;
  }(pages.ctx, &picked, &done));
  ASSERT_TRUE(until([&] { return shows("成都市武侯区锦华苑"); }));
  auto* book = current<AddressBookPage>();
  ASSERT_NE(book, nullptr);
  // Detached, because the test itself has to fill in and save the form that addNew() opens.
  // Awaiting it here would block before that could happen.
  detach(book->addNew());
  auto* form = current<AddressEditPage>();
  ASSERT_NE(form, nullptr);
  test_window::settle();
  shot("address_form_empty");
  auto s = form->state();
  // The saved address is put together as city, district and name: 成都市, 青羊区 and 天府广场 become
  // 成都市青羊区天府广场.
  s->chooseTip({"天府广场", "青羊区", "成都市", 30.6571, 104.0658});
  s->fields().contact = "王五";
  s->fields().phone = " 13700001111 ";
  const size_t before = loads();
  // One save ends three things in turn: the form closes with the new address, the book closes with
  // it as its choice, and pickAddress() returns it. That is why `done` turns true without a tap on
  // a row.
  test_loop::await(form->save());
  ASSERT_TRUE(until([&] { return done; }));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->address, "成都市青羊区天府广场");  // the place's city and district kept
  EXPECT_EQ(picked->contactPhone, "13700001111");
  drain();
  EXPECT_EQ(loads(), before);
  EXPECT_EQ(win.nav.depth(), 1u);
}

// Saving: the two refusals, then the body in its order; the floor and the lift only when
// given, the salutation also after protection went off.
TEST_F(ProfilePages, SaveChecksAndTheBodyItSends) {
  auto* form = open<AddressEditPage>();
  auto s = form->state();
  // Contact and phone are empty here too, so the message also shows that the place is checked
  // before them.
  test_loop::await(form->save());
  EXPECT_TRUE(snacked("请先搜索并选择地址"));
  s->chooseTip({"天府广场", "青羊区", "成都市", 30.6571, 104.0658});
  s->fields().contact = "王五";
  // Ten digits, one short of a mobile number. The place is now chosen, so only the second check
  // can refuse.
  s->fields().phone = "1370000111";
  test_loop::await(form->save());
  EXPECT_TRUE(snacked("请填写联系人和正确的手机号"));
  EXPECT_TRUE(fp.requestsTo("POST", "/addresses").empty());

  s->fields().phone = "13700001111";
  // Only outer spaces are dropped: the detail goes out as "2 单元 501" with its inner ones, and " 6
  // " is read as floor 6.
  s->fields().detail = " 2 单元 501 ";
  s->fields().floor = " 6 ";
  s->setTag("学校");
  s->setProtect(true);
  s->fields().salutation = " 王先生 ";
  drain();
  // Down to the salutation and the save button.
  std::vector<Gtk::ScrolledWindow*> scrollers;
  for (auto* w : widget_texts::shown(*form))
    if (auto* sw = dynamic_cast<Gtk::ScrolledWindow*>(w)) scrollers.push_back(sw);
  ASSERT_FALSE(scrollers.empty());
  auto adj = scrollers.front()->get_vadjustment();
  // GTK limits the value to the upper bound less the page size, so setting the upper bound simply
  // scrolls to the bottom.
  adj->set_value(adj->get_upper());
  shot("address_form_protected");
  EXPECT_TRUE(shows("对骑手显示的称呼(留空显示「顾客」)"));
  // Turning protection off hides the salutation field but does not clear its text, so 王先生 is still
  // in the body sent below.
  s->setProtect(false);
  drain();
  EXPECT_FALSE(shows("对骑手显示的称呼(留空显示「顾客」)"));
  const models::Address first = s->draft();
  EXPECT_EQ(first.floor, 6);
  EXPECT_FALSE(first.hasElevator);
  test_loop::await(form->save());
  const auto sent = fp.requestsTo("POST", "/addresses");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text and not as parsed JSON, so the order of the keys counts, and so does the
  // absence of has_elevator, which nobody chose.
  EXPECT_EQ(sent[0].body,
            R"({"contact_name":"王五","contact_phone":"13700001111","address":"成都市青羊区天府广场","detail":"2 单元 501",)"
            R"("lat":30.6571,"lng":104.0658,"is_default":false,"protect":false,"salutation":"王先生","tag":"学校","floor":6})");

  // 6楼 is no floor; a chosen lift goes as it is.
  auto* again = open<AddressEditPage>();
  auto s2 = again->state();
  s2->chooseTip({"春熙路", "锦江区", "成都市", 30.6573, 104.0815});
  s2->fields().contact = "王五";
  s2->fields().phone = "13700001111";
  s2->fields().floor = "6楼";
  s2->fields().elevator = false;
  test_loop::await(again->save());
  const json body = json::parse(fp.requestsTo("POST", "/addresses").back().body);
  EXPECT_FALSE(body.contains("floor"));
  EXPECT_EQ(body["has_elevator"], false);
}

// The place search waits 400 ms after the last change, in the form's city; a taken
// suggestion or a map pick searches nothing; a city change searches again; closing ends it.
TEST_F(ProfilePages, PlaceSearchDebounceOnTheVirtualClock) {
  // Saved before the form opens, since the form takes its starting city from this preference.
  CityPref(app.prefs()).save("成都市");
  // Two places share a name in different cities, so the city in the query matters as much as the
  // keyword.
  places().places = {{{"name", "春熙路"}, {"district", "锦江区"}, {"city", "成都市"}, {"lat", 30.6573}, {"lng", 104.0815}},
                     {{"name", "春熙路"}, {"district", "上城区"}, {"city", "杭州市"}, {"lat", 30.25}, {"lng", 120.17}}};
  test_loop::VirtualClock clock;
  auto* form = open<AddressEditPage>();
  auto s = form->state();
  drain();
  EXPECT_EQ(s->city(), "成都市");
  const auto tips = [&] { return fp.requestsTo("GET", "/geo/tips"); };
  fill::field(form->searchField().entry(), "春");
  test_loop::advance(300ms);
  fill::field(form->searchField().entry(), "春熙");
  // 600 ms have passed since the first change but only 300 ms since the second, so nothing is sent
  // yet. The 150 ms that follow bring it to 450 ms, past the wait of 400.
  test_loop::advance(300ms);
  EXPECT_TRUE(tips().empty()) << "each change starts the wait again";
  test_loop::advance(150ms);
  drain();
  ASSERT_EQ(tips().size(), 1u);
  EXPECT_EQ(Glib::uri_unescape_string(tips()[0].rawQuery), "keywords=春熙&city=成都市");
  ASSERT_TRUE(until([&] { return !s->suggestions().empty(); }));
  drain();
  // An empty text empties the list at once.
  fill::field(form->searchField().entry(), "  ");
  // Blanks alone count as empty. The clock has not moved since the change, so the list is cleared
  // at once and no search is left waiting.
  EXPECT_TRUE(s->suggestions().empty());
  EXPECT_FALSE(s->searchPending());

  fill::field(form->searchField().entry(), "春熙");
  test_loop::advance(450ms);
  drain();
  ASSERT_EQ(tips().size(), 2u);
  ASSERT_TRUE(until([&] { return !all("address-suggestion").empty(); }));
  drain();
  ASSERT_TRUE(tap(all("address-suggestion").front()));
  drain();
  EXPECT_EQ(form->searchField().text(), "春熙路");
  EXPECT_FALSE(s->searchPending()) << "a taken suggestion starts no search";
  ASSERT_TRUE(s->chosen());
  EXPECT_TRUE(shows("重选"));
  shot("address_form_place_chosen");

  // Typing on keeps the chosen place: a search runs, its suggestions stay unlisted.
  fill::field(form->searchField().entry(), "春熙路 ");
  EXPECT_TRUE(s->searchPending());
  test_loop::advance(450ms);
  drain();
  ASSERT_TRUE(until([&] { return !s->suggestions().empty(); }));
  drain();
  EXPECT_TRUE(s->chosen());
  EXPECT_TRUE(all("address-suggestion").empty());
  // The baseline for the rest of the test: the city change adds one search, and neither the quiet
  // text, the map callback nor the closed form may add another.
  const size_t searched = tips().size();

  // A map pick without a name: the field takes the point's name quietly.
  s->takePick({30.6598, 104.081, "", "青羊区"});
  // Without a name the text is built from the coordinates with five decimals, so 30.6598 and
  // 104.081 read 30.65980,104.08100. An ordinary text change would count as typing and start a
  // search.
  form->searchField().setTextQuietly(s->searchText());
  EXPECT_FALSE(s->searchPending());
  EXPECT_EQ(form->searchField().text(), "地图选点 30.65980,104.08100");

  // A chosen city is stored as the preference and searches the current text again after the usual
  // wait, although nothing was typed.
  s->cityChosen("杭州市");
  EXPECT_EQ(CityPref(app.prefs()).load(), "杭州市");
  EXPECT_TRUE(s->searchPending());
  test_loop::advance(450ms);
  drain();
  ASSERT_EQ(tips().size(), searched + 1);
  // The field's text as it stands: the map pick's name.
  EXPECT_EQ(Glib::uri_unescape_string(tips().back().rawQuery), "keywords=地图选点 30.65980,104.08100&city=杭州市");

  // The map picker's city callback changes the form's city only.
  s->mapParams().onCityChanged("重庆市");
  EXPECT_EQ(s->city(), "重庆市");
  EXPECT_EQ(CityPref(app.prefs()).load(), "杭州市");

  fill::field(form->searchField().entry(), "西湖");
  EXPECT_TRUE(s->searchPending());
  win.nav.pop();
  win.nav.finishTransition();
  drain();
  // Well past the 400 ms, so a wait that had survived the page would have sent its request by now.
  test_loop::advance(600ms);
  drain();
  EXPECT_EQ(tips().size(), searched + 1) << "closing the form ends its wait";
}

// "搜不到?在地图上选位置" opens the picker at the chosen place in the form's city; leaving it
// changes nothing.
TEST_F(ProfilePages, MapPickStartsAtTheChosenPlace) {
  auto* form = open<AddressEditPage>();
  auto s = form->state();
  s->chooseTip({"天府广场", "青羊区", "成都市", 30.6571, 104.0658});
  s->cityChosen("成都市");
  ASSERT_TRUE(press("address-map-pick"));
  auto* picker = current<MapPickerPage>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->state()->params().initialLat, 30.6571);
  EXPECT_EQ(picker->state()->params().initialLng, 104.0658);
  EXPECT_EQ(picker->state()->city(), "成都市");
  win.nav.pop();
  drain();
  // current() finishes the pop's transition, so no separate call is needed. The same form page is
  // on top again with its place untouched.
  EXPECT_EQ(current<AddressEditPage>(), form);
  EXPECT_EQ(s->chosen()->name, "天府广场");
}

TEST_F(ProfilePages, TagPickerChips) {
  // 宿舍 is a valid stored tag without a chip of its own, so it selects nothing, just like the empty
  // tag.
  const struct {
    const char* tag;
    std::vector<std::string> selected;
  } rows[] = {{"公司", {"公司"}}, {"宿舍", {}}, {"", {}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tag);
    std::vector<std::string> reported;
    // The picker only reports taps and this callback does not hand the tag back, so the starting
    // chip stays the selected one through all three taps.
    auto* picker = page_kit::make<_TagPicker>(r.tag, [&](const std::string& t) { reported.push_back(t); });
    auto* holder = page_kit::column();
    holder->pack_start(*picker, false, false);
    detach(pages.ctx.push(page_kit::simplePage("标签", *holder)));
    test_window::settle();
    std::vector<std::string> selected, labels;
    std::vector<KvChip*> chips;
    for (auto* w : widget_texts::shown(*picker))
      if (auto* c = dynamic_cast<KvChip*>(w)) {
        chips.push_back(c);
        labels.push_back(c->label().get_text());
        if (c->get_style_context()->has_class("kv-selected")) selected.push_back(c->label().get_text());
      }
    EXPECT_EQ(labels, (std::vector<std::string>{"家", "公司", "学校"}));
    EXPECT_EQ(selected, r.selected);
    for (auto* c : chips) ASSERT_TRUE(tap(c));
    const std::string sel = r.selected.empty() ? "" : r.selected.front();
    // Tapping the selected chip reports an empty tag, any other its own label. Starting at 公司 the
    // reports are 家, empty, 学校; starting at 宿舍 they are 家, 公司, 学校.
    EXPECT_EQ(reported, (std::vector<std::string>{sel == "家" ? "" : "家", sel == "公司" ? "" : "公司", "学校"}));
    // Closes the page inside the loop body, while `reported`, which the picker's callback refers
    // to, still exists.
    win.nav.pop();
    win.nav.finishTransition();
  }
}

// ---- 实名认证 ----

TEST_F(ProfilePages, IdentityFormRefusalsFailureAndSuccess) {
  auto* page = open<IdentityPage>();
  auto s = page->state();
  ASSERT_TRUE(until([&] { return s->status().has_value(); }));
  drain();
  EXPECT_TRUE(shows("为什么需要实名?"));
  shot("identity_form");

  // A name of one character and a number of 17 are refused on the page, without a request. The
  // third number has the right length but a wrong last character, and that refusal comes back from
  // the server.
  const struct {
    const char* name;
    const char* number;
    const char* shown;
    bool sent;
  } rows[] = {
      {"张", "11010519491231002X", "请填写真实姓名与 18 位身份证号", false},
      {"张三", "11010519491231002", "请填写真实姓名与 18 位身份证号", false},
      {"张三", "110105194912310021", "身份证号校验不通过", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.number);
    ASSERT_TRUE(fill::field(page->nameField(), r.name));
    ASSERT_TRUE(fill::field(page->numberField(), r.number));
    const size_t before = fp.requestsTo("POST", "/auth/verify-identity").size();
    ASSERT_TRUE(press("identity-submit"));
    ASSERT_TRUE(snacked(r.shown));
    drain();
    EXPECT_EQ(fp.requestsTo("POST", "/auth/verify-identity").size(), before + (r.sent ? 1 : 0));
    EXPECT_EQ(page->numberField().get_text(), r.number) << "a refusal keeps what was typed";
    EXPECT_FALSE(s->verified());
  }

  // Outer spaces go before the checks and before sending; an "X" goes as typed.
  detach(s->submit(" 张三 ", " 11010519491231002X "));
  ASSERT_TRUE(snacked("实名认证完成 ✓"));
  ASSERT_TRUE(until([&] { return s->verified(); }));
  drain();
  EXPECT_EQ(fp.requestsTo("POST", "/auth/verify-identity").back().body, R"({"real_name":"张三","id_no":"11010519491231002X"})");
  EXPECT_TRUE(shows("已完成实名认证"));
  EXPECT_TRUE(shows("张三"));
  shot("identity_verified");
}

// Only JSON true is verified; a failed status shows the form, also after a successful
// submit whose reload fails.
TEST_F(ProfilePages, IdentityStatusReadings) {
  const struct {
    const char* row;
    fake::Fault reply;
    bool verified;
  } rows[] = {
      {"text true", fake::Fault::reply(200, R"({"verified":"true","real_name":"张三"})"), false},
      {"failed", fake::Fault::reply(500, R"({"detail":"忙"})"), false},
      {"true", fake::Fault::reply(200, R"({"verified":true,"real_name":"张三"})"), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    fp.clearFaults();
    fp.fault("GET", "/auth/identity-status", r.reply);
    auto* page = open<IdentityPage>();
    // A failed reply also gives status() a value, so this wait ends in all three rows; verified()
    // then tells them apart.
    ASSERT_TRUE(until([&] { return page->state()->status().has_value(); }));
    drain();
    EXPECT_EQ(page->state()->verified(), r.verified);
    EXPECT_EQ(shows("提交认证"), !r.verified);
    win.nav.pop();
    win.nav.finishTransition();
  }
  fp.clearFaults();
  auto* page = open<IdentityPage>();
  ASSERT_TRUE(until([&] { return page->state()->status().has_value(); }));
  // Set only after the first status has arrived, so the submit itself succeeds and just the reload
  // behind it fails. The server then holds the user as verified while the page still shows the
  // form.
  fp.fault("GET", "/auth/identity-status", fake::Fault::reply(500, R"({"detail":"忙"})"));
  EXPECT_TRUE(test_loop::await(page->state()->submit("张三", "510107199003071236")));
  drain();
  EXPECT_TRUE(fp.model<area_auth::Model>().profiles[me.id].identityVerified);
  EXPECT_FALSE(page->state()->verified());
  EXPECT_TRUE(shows("提交认证"));
}

// ---- 意见反馈 ----

TEST_F(ProfilePages, FeedbackChecksTypesAndClosing) {
  // A reference into the fake's store, so tickets filed later show up in it without asking again.
  auto& tickets = fp.model<area_miniapps_service::Model>().tickets[me.id];
  auto* page = open<FeedbackPage>();
  drain();
  EXPECT_EQ(all("kv-selected").size(), 1u);
  shot("feedback");
  // Three characters once the outer spaces are gone, though seven with them: the minimum of four
  // applies to the trimmed text.
  ASSERT_TRUE(fill::field(page->message().view(), "  好慢啊  "));
  ASSERT_TRUE(press("feedback-submit"));
  EXPECT_TRUE(snacked("请描述具体内容(至少 4 个字)"));
  EXPECT_TRUE(tickets.empty());

  // With no chip touched the type is 功能建议; a failure keeps the page and the text.
  fp.fault("POST", "/tickets", fake::Fault::reply(500, R"({"detail":"工单系统维护中"})"));
  ASSERT_TRUE(fill::field(page->message().view(), " 加个夜间模式 "));
  ASSERT_TRUE(press("feedback-submit"));
  EXPECT_TRUE(snacked("工单系统维护中"));
  EXPECT_EQ(current<FeedbackPage>(), page);
  EXPECT_EQ(page->message().text(), " 加个夜间模式 ");
  // The content is the type in brackets followed by the trimmed text, while the field itself keeps
  // its spaces. Comparing parsed JSON leaves the order of the keys out of it.
  EXPECT_EQ(json::parse(fp.requestsTo("POST", "/tickets").back().body),
            json({{"content", "【意见反馈·功能建议】加个夜间模式"}, {"contact", ""}}));

  fp.clearFaults();
  ASSERT_TRUE(tap(buttonWith("配送相关", "feedback-type")));
  drain();
  EXPECT_EQ(page->state()->type(), "配送相关");
  ASSERT_TRUE(tap(buttonWith("配送相关", "feedback-type")));  // the selected one stays selected
  EXPECT_EQ(page->state()->type(), "配送相关");
  // The text is not filled in again: it is still there from the failed attempt, and only the type
  // differs this time.
  ASSERT_TRUE(press("feedback-submit"));
  ASSERT_TRUE(until([&] { return tickets.size() == 1u; }));
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0]["content"], "【意见反馈·配送相关】加个夜间模式");
  EXPECT_TRUE(snacked("已收到,感谢你的反馈!可在「联系平台客服」查看回复"));
  win.nav.finishTransition();
  EXPECT_EQ(win.nav.depth(), 1u);
}

TEST_F(ProfilePages, FeedbackClosedMidSendStillFilesTheTicket) {
  auto& tickets = fp.model<area_miniapps_service::Model>().tickets[me.id];
  auto* page = open<FeedbackPage>();
  ASSERT_TRUE(fill::field(page->message().view(), "骑手很准时,点个赞"));
  ASSERT_TRUE(pointer::press(*one("feedback-submit")));
  win.nav.pop();  // before the request has left
  win.nav.finishTransition();
  drain();
  // The send runs on without its page: the ticket is filed, but the thank-you message no longer
  // appears.
  ASSERT_TRUE(until([&] { return tickets.size() == 1u; }));
  EXPECT_EQ(tickets[0]["content"], "【意见反馈·功能建议】骑手很准时,点个赞");
  EXPECT_FALSE(shows("已收到,感谢你的反馈!可在「联系平台客服」查看回复"));
}

// ---- 证照信息 ----

TEST_F(ProfilePages, LicencesCardsPicturesAndRetry) {
  // Two full licences, one with a label only, one whose picture cannot be had; none for 102.
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[101] = area_shops::makeMerchant(101, "成都川味小馆", 30.6598, 104.0657);
  shops.merchants[102] = area_shops::makeMerchant(102, "成都老码头火锅", 30.6598, 104.0657);
  // The picture addresses come in the forms the page has to handle: a path on the server, a full
  // address, none at all, and a path whose picture cannot be loaded.
  shops.licences[101] = {{{"label", "营业执照"}, {"no", "91510100MA101"}, {"subject", "成都川味小馆"}, {"image_url", "/static/licences/business-101.png"}},
                         {{"label", "食品经营许可证"}, {"no", "JY15101070101"}, {"subject", "成都川味小馆"}, {"image_url", fp.origin() + "/static/licences/food-101.png"}},
                         {{"label", "健康证"}},
                         {{"label", "卫生许可证"}, {"no", "WS-0101"}, {"subject", ""}, {"image_url", "/static/licences/missing/broken.png"}}};
  shops.licences[102] = {};
  auto* page = open<ShopLicensesPage>(int64_t{101}, std::string("成都川味小馆"));
  ASSERT_TRUE(until([&] { return page->state()->cards().has_value(); }));
  // Pictures load after the cards do. Of the four cards two end with a picture and one with the
  // failure text; the label-only card has neither, so the counts add up to three.
  ASSERT_TRUE(until([&] { return all("licence-picture").size() == 2u && all("licence-picture-failed").size() == 1u; }));
  drain();
  EXPECT_TRUE(shows("以下证照已由平台人工审核;公示图带水印,仅供查验"));
  EXPECT_EQ(all("licence-card").size(), 4u);
  EXPECT_TRUE(shows("证号:91510100MA101"));
  EXPECT_TRUE(shows("证照图暂时加载不出来"));
  // The label-only card holds its label alone.
  auto* labelOnly = all("licence-card").at(2);
  EXPECT_EQ(widget_texts::texts(*labelOnly), std::vector<std::string>{"健康证"});
  shot("licences");
  const auto& cards = *page->state()->cards();
  // A path gets the API's base address in front. An address that already has a scheme, as in the
  // two checks below, stays as it is.
  EXPECT_EQ(cards[0].imageUrl, api.baseUrl() + "/static/licences/business-101.png");
  EXPECT_EQ(licenses_state::cardOf(api, json::parse(R"({"image_url":"https://img.example.com/a.png"})")).imageUrl,
            "https://img.example.com/a.png");
  EXPECT_EQ(licenses_state::cardOf(api, json::parse(R"({"image_url":"ftp://img.example.com/a.png"})")).imageUrl,
            "ftp://img.example.com/a.png");

  auto* none = open<ShopLicensesPage>(int64_t{102}, std::string("成都老码头火锅"));
  ASSERT_TRUE(until([&] { return shows("证照信息整理中"); }));
  EXPECT_TRUE(shows("成都老码头火锅"));
  // An empty list still counts as loaded: cards() has a value of size 0, which is not the same as
  // having no value yet.
  EXPECT_EQ(none->state()->cards()->size(), 0u);

  // The pattern matches the licences of every shop, so the fault is set only after the first two
  // pages have loaded.
  fp.fault("GET", "/merchants/{id}/licenses", fake::Fault::reply(500, R"({"detail":"证照暂时查不到"})"));
  auto* failing = open<ShopLicensesPage>(int64_t{101}, std::string("成都川味小馆"));
  ASSERT_TRUE(until([&] { return shows("证照暂时查不到"); }));
  drain();
  fp.clearFaults();
  ASSERT_FALSE(all("licences-retry").empty());
  ASSERT_TRUE(pointer::press(*one("licences-retry")));  // looked at before the reply comes
  EXPECT_TRUE(shows("证照暂时查不到")) << "the error stays until the new reply";
  ASSERT_TRUE(until([&] { return failing->state()->cards().has_value() && !failing->state()->error(); }));
  drain();
  // Counted inside this page only, because the first page for shop 101 is still open beneath it
  // with four cards of its own.
  EXPECT_EQ(widget_texts::ofClass(*failing, "licence-card").size(), 4u);
}

// The installed entries open the real pages: 去实名, a shop's licences, the book.
TEST_F(ProfilePages, TheInstalledEntriesOpenThesePages) {
  pages.ctx.dest().profile.identity(pages.ctx);
  EXPECT_NE(current<IdentityPage>(), nullptr);
  pages.ctx.dest().profile.licences(pages.ctx, 102, "成都老码头火锅");
  EXPECT_NE(current<ShopLicensesPage>(), nullptr);
  // Detached because it waits for a choice that this test never makes; the fixture's destructor
  // closes the book and the two pages under it.
  detach(pages.ctx.dest().profile.pickAddress(pages.ctx));
  EXPECT_NE(current<AddressBookPage>(), nullptr);
  EXPECT_TRUE(current<AddressBookPage>()->state()->picking());
}

}  // namespace
