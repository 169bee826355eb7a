// The composer's contact and place pickers: no contacts (or none loaded) says where to add
// one, naming the chat tab as the server does; the sheet gives the tapped contact; the map
// picker starts in the city of the last known position or the saved one, a city picked
// there reaches later searches, and leaving it gives nothing.
#include <gtkmm.h>

#include "app/chat/pages/pickers/pickers.h"
#include "area_account.h"
#include "area_places.h"
#include "profile_fixture.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_picker.h"
#include "shared/start/locate.h"
#include "shared/start/remote_copy.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

class KnownPlace : public locate::Geolocation {
 public:
  std::optional<locate::Position> last;
  Task<bool> serviceEnabled() override { co_return false; }
  Task<locate::LocationPermission> checkPermission() override { co_return locate::LocationPermission::denied; }
  Task<locate::LocationPermission> requestPermission() override { co_return locate::LocationPermission::denied; }
  Task<locate::Position> currentPosition(locate::LocationSettings) override {
    throw locate::LocationError("off");
    co_return locate::Position{};
  }
  Task<std::optional<locate::Position>> lastKnownPosition() override { co_return last; }
};

class ContactPickersTest : public UserPagesTest {
 protected:
  ContactPickersTest() { locate::setGeolocationForTests(&geo); }
  ~ContactPickersTest() override {
    locate::setGeolocationForTests(nullptr);
    RemoteCopy::resetForTests();
  }
  KnownPlace geo;
};

TEST_F(ContactPickersTest, NoContactsNamesTheChatTabAndNetworkDownCountsAsNone) {
  startChat();
  RemoteCopy::resetForTests();
  auto none = start(pickers::pickContact(page.ctx));
  ASSERT_TRUE(ended(none));
  EXPECT_FALSE(none->value().has_value());
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "还没有联系人。先在「聊天」右上角「添加联系人」");
  window.host.clearSnackbars();

  fp.model<area_account::Model>().config = {{"copy", {{"nav.chat", "消息"}}}};
  run(RemoteCopy::refresh(api));
  server().users[me.id].contacts.insert(otherUser("李娜").id);
  fp.route("GET", "/social/v1/contacts", [](fake::Request&) -> fake::Reply { throw fake::HttpError(503, "忙"); });
  auto down = start(pickers::pickContact(page.ctx));
  ASSERT_TRUE(ended(down));
  EXPECT_FALSE(down->value().has_value());
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "还没有联系人。先在「消息」右上角「添加联系人」");
}

TEST_F(ContactPickersTest, SheetListsContactsWithTheirUsernameAndGivesTheTappedOne) {
  const fake::User li = otherUser("李娜"), wang = otherUser("王强");
  server().users[wang.id].username = "abc_wang";
  server().users[me.id].contacts = {li.id, wang.id};
  startChat();
  auto chosen = start(pickers::pickContact(page.ctx));
  ASSERT_TRUE(until([&] { return shows("选择联系人"); }));
  EXPECT_TRUE(shows("@abc_wang"));
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-pick-contact-row").size(), 2u);
  screenshot("chat_pick_contact");
  ASSERT_TRUE(press("王强"));
  ASSERT_TRUE(ended(chosen));
  ASSERT_TRUE(chosen->value().has_value());
  EXPECT_EQ(chosen->value()->id, wang.id);
}

// The starting city: the last known position's city wins, else the saved one; a city
// picked on the map is the one later keyword searches ask in.
TEST_F(ContactPickersTest, PlacePickerStartsInTheUsersCityAndFollowsACityChange) {
  startChat();
  fp.model<area_places::Model>().places.push_back(
      {{"name", "西湖"}, {"district", "西湖区"}, {"city", "杭州市"}, {"lat", 30.25}, {"lng", 120.15}});
  CityPref(page.ctx.prefs()).save("成都市");
  const struct Case {
    std::optional<locate::Position> last;
    std::string city;
  } cases[] = {{std::nullopt, "成都市"}, {locate::Position{30.25, 120.15}, "杭州市"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    geo.last = c.last;
    auto picked = start(pickers::pickLocation(page.ctx, api));
    ASSERT_TRUE(until([&] {
      window.nav.finishTransition();
      return dynamic_cast<MapPickerPage*>(window.nav.currentPage()) != nullptr;
    }));
    auto* map = dynamic_cast<MapPickerPage*>(window.nav.currentPage());
    EXPECT_EQ(map->state()->city(), c.city);
    if (!c.last) screenshot("chat_pick_location_no_position");
    const size_t asked = count("GET", "/geo/tips");
    map->state()->cityChanged("南京市", "");
    map->state()->searchChanged("夫子庙");
    advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(until([&] { return count("GET", "/geo/tips") > asked; }));
    EXPECT_NE(fp.requestsTo("GET", "/geo/tips").back().rawQuery.find("city=%E5%8D%97%E4%BA%AC%E5%B8%82"), std::string::npos)
        << fp.requestsTo("GET", "/geo/tips").back().rawQuery;
    // Left without confirming: nothing.
    window.nav.pop();
    ASSERT_TRUE(ended(picked));
    EXPECT_FALSE(picked->value().has_value());
  }
}

}  // namespace
}  // namespace chat_test
