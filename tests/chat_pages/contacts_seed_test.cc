// What the demo user meets on the contacts, add-contact, new-chat and forward pages: 30
// contacts with four online and a bot, a stranger found by phone and one hidden from it,
// and 60 chats with archived ones and a channel the user cannot post in.
#include "app/chat/api.h"
#include "area_auth.h"
#include "runtime/cancel_scope.h"
#include "support/signed_in.h"

namespace {

class ContactsSeedTest : public PlatformTest {
 protected:
  ContactsSeedTest() {
    fp.seed();
    const int64_t demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  CancelScope scope;
  chat::ChatApi chat{api.within(scope)};
};

TEST_F(ContactsSeedTest, PeopleAndChatsOfTheDemoUser) {
  const std::vector<chat::ChatUser> contacts = run(chat.contacts());
  size_t online = 0, bots = 0;
  for (const chat::ChatUser& u : contacts) {
    online += u.lastSeen.online ? 1 : 0;
    bots += u.isBot ? 1 : 0;
  }
  EXPECT_EQ(contacts.size(), 30u);
  EXPECT_EQ(online, 4u);
  EXPECT_EQ(bots, 1u);
  EXPECT_EQ(run(chat.findByPhone("13900139000")).name, "周小舟");
  EXPECT_EQ(failure(chat.findByPhone("13900139001")).status, 404);

  const chat::DialogList list = run(chat.dialogs());
  size_t archived = 0, readOnly = 0;
  for (const chat::ChatPtr& c : list.items) {
    archived += c->my.archived ? 1 : 0;
    readOnly += c->isChannel() && !c->can("send_messages") ? 1 : 0;
  }
  EXPECT_GE(list.items.size(), 60u);
  EXPECT_GT(archived, 0u);
  EXPECT_GE(readOnly, 1u);
}

}  // namespace
