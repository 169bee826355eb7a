// The chat REST client's requests by family (paths, query and body orders, encoded
// segments), its readings of replies, and replies of the wrong shape failing as the
// status-0 unexpected-content error.
#include "chat_fixture.h"

#include <set>

#include "area_calls.h"
#include "runtime/cancel_scope.h"
#include "support/request_table.h"

namespace chat_test {
namespace {

// A ChatApi talks to the fake server, and its requests are compared as text, so the order of query
// parameters and JSON keys counts as well as their values. Two tables list calls with the request
// each should cause; their rows run from top to bottom against one server, and later rows build on
// what earlier ones created. Another test injects malformed replies for single calls and expects
// the client to refuse them instead of converting them. The last test stands apart and looks at
// random ids alone.
class ChatApiTest : public ChatTest {
 protected:
  // Members are built in the order they are declared, and chatApi is made from this scope, so the
  // scope must stay above it. It is also destroyed after chatApi for the same reason.
  CancelScope scope;
  chat::ChatApi chatApi{api.within(scope)};
  template <class T>
  T call(Task<T> t) { return run(std::move(t)); }
  void call(Task<void> t) { run(std::move(t)); }
  std::string id(int64_t v) { return std::to_string(v); }
};

using request_table::Expected;

TEST_F(ChatApiTest, RequestsByFamily) {
  const auto other = otherUser();
  const int64_t c = newChat("group", "群", {other.id});
  const json m = post(c, me.id, "hi", false);
  // The two posts take seq 1 and 2. The edit, reaction and pin rows work on the text message 1,
  // the vote and closePoll rows on the poll 2.
  area_chat::postMessage(fp, c, me.id, {{"kind", "poll"}, {"poll", {{"options", {{{"text", "a"}}}}}}}, false);
  const std::string C = id(c);
  // Some rows fix more than a path. An entity without a set offset is sent with offset 0, and a
  // pin asks for a notification unless told otherwise. Search parameters that are not given are
  // left out, not sent empty. The scheduled time 20:00 carries no offset and goes out as 12:00
  // UTC, so it was read as eight hours ahead. Deleting seq 5, which does not exist, gives an empty
  // list and no error.
  const std::vector<Expected> table = {
      {"dialogs", [&] { call(chatApi.dialogs()); }, "GET", "/chat/v1/dialogs", "", ""},
      {"sync", [&] { call(chatApi.sync(3, {{c, 2}, {7, 0}})); }, "POST", "/chat/v1/sync", "",
       R"({"user_pts":3,"chats":{")" + C + R"(":2,"7":0}})"},
      {"patchDialog", [&] { call(chatApi.patchDialog(c, {{"muted_until", "forever"}})); }, "PATCH", "/chat/v1/dialogs/" + C, "",
       R"({"muted_until":"forever"})"},
      {"read", [&] { call(chatApi.read(c, 1)); }, "POST", "/chat/v1/dialogs/" + C + "/read", "", R"({"seq":1})"},
      {"clearHistory", [&] { call(chatApi.clearHistory(c, true)); }, "POST", "/chat/v1/dialogs/" + C + "/clear", "", R"({"revoke":true})"},
      {"openSaved", [&] { call(chatApi.openSaved()); }, "POST", "/chat/v1/chats/saved", "", "{}"},
      {"openPrivate", [&] { call(chatApi.openPrivate(other.id)); }, "POST", "/chat/v1/chats/private", "",
       R"({"user_id":)" + id(other.id) + "}"},
      {"messages", [&] { call(chatApi.messages(c, 50)); }, "GET", "/chat/v1/chats/" + C + "/messages", "limit=50", ""},
      {"messages before", [&] { call(chatApi.messages(c, 50, 9)); }, "GET", "/chat/v1/chats/" + C + "/messages", "limit=50&before=9", ""},
      {"edit", [&] { call(chatApi.edit(c, 1, "改", {chat::MsgEntity{.type = "bold", .length = 1}})); }, "PATCH",
       "/chat/v1/chats/" + C + "/messages/1", "", R"({"text":"改","entities":[{"type":"bold","offset":0,"length":1}]})"},
      {"deleteMessages", [&] { EXPECT_EQ(call(chatApi.deleteMessages(c, {5}, false)).size(), 0u); }, "POST",
       "/chat/v1/chats/" + C + "/messages/delete", "", R"({"seqs":[5],"revoke":false})"},
      {"react", [&] { call(chatApi.react(c, 1, "👍", true)); }, "POST", "/chat/v1/chats/" + C + "/messages/1/reactions", "",
       R"({"emoji":"👍","add":true})"},
      {"pin", [&] { call(chatApi.pin(c, 1, true)); }, "POST", "/chat/v1/chats/" + C + "/pins", "", R"({"seq":1,"pinned":true,"notify":true})"},
      {"vote", [&] { call(chatApi.vote(c, 2, {0})); }, "POST", "/chat/v1/chats/" + C + "/polls/2/vote", "", R"({"options":[0]})"},
      {"closePoll", [&] { call(chatApi.closePoll(c, 2)); }, "POST", "/chat/v1/chats/" + C + "/polls/2/close", "", "{}"},
      {"views", [&] { EXPECT_EQ(call(chatApi.views(c, {12})), (std::vector<std::pair<int64_t, int64_t>>{{12, 1}})); }, "POST",
       "/chat/v1/chats/" + C + "/views", "", R"({"seqs":[12]})"},
      {"searchIn bare", [&] { call(chatApi.searchIn(c)); }, "GET", "/chat/v1/chats/" + C + "/search", "", ""},
      {"searchIn all", [&] { call(chatApi.searchIn(c, "h i", "photo", 4)); }, "GET", "/chat/v1/chats/" + C + "/search",
       "q=h%20i&kind=photo&before=4", ""},
      {"schedule", [&] { call(chatApi.schedule(c, {{"kind", "text"}, {"text", "t"}}, *chat::lenient::_time(Json("2025-03-07T20:00:00")))); },
       "POST", "/chat/v1/chats/" + C + "/scheduled", "", R"({"kind":"text","text":"t","send_at":"2025-03-07T12:00:00.000Z"})"},
      {"deleteDialog", [&] { call(chatApi.deleteDialog(c, false)); }, "DELETE", "/chat/v1/dialogs/" + C, "revoke=false", ""},
  };
  // Order matters because the rows share one chat: the vote comes before the poll is closed, and
  // the dialog is deleted last.
  for (const auto& row : table) {
    // Adds the row name to a failure, which would otherwise point to the same line for every row.
    SCOPED_TRACE(row.name);
    row.call();
    expectRequest(row.method, row.path, row.query, row.body);
  }
}

TEST_F(ChatApiTest, AdministrationSocialAndLibraryFamilies) {
  const auto other = otherUser();
  const int64_t c = newChat("group", "群", {other.id});
  const std::string C = id(c);
  // Filled by the createInvite and createStickerSet rows and read by later ones. The lambdas hold
  // references, so they see the value at the time they run, whereas path strings in the table are
  // built beforehand and can't contain it.
  std::string code;
  int64_t set = 0;
  // Several rows depend on those above them. The resolve row finds a user because setUsername has
  // just taken the name "a b/c"; contacts has one entry from addContact, and stickerSets one from
  // createStickerSet. An invite without an expiry leaves that key out of the body, and a new
  // folder is sent without an id, which the reply then supplies.
  const std::vector<Expected> table = {
      {"members bare", [&] { call(chatApi.members(c)); }, "GET", "/chat/v1/chats/" + C + "/members", "limit=200", ""},
      {"members admins", [&] { EXPECT_EQ(call(chatApi.members(c, "", "admins")).size(), 1u); }, "GET",
       "/chat/v1/chats/" + C + "/members", "role=admins&limit=200", ""},
      {"memberAction", [&] { call(chatApi.memberAction(c, other.id, "promote", {.title = "管理"})); }, "PATCH",
       "/chat/v1/chats/" + C + "/members/" + id(other.id), "", R"({"action":"promote","title":"管理"})"},
      {"createInvite", [&] { code = call(chatApi.createInvite(c, true, std::nullopt, "链接", 5))["code"]; }, "POST",
       "/chat/v1/chats/" + C + "/invites", "", R"({"title":"链接","usage_limit":5,"requires_approval":true})"},
      {"revokeInvite", [&] { call(chatApi.revokeInvite(c, code)); }, "DELETE", "", "", ""},
      {"createChat", [&] { EXPECT_TRUE(call(chatApi.createChat("channel", "频道", "", {other.id})).skippedUserIds.empty()); },
       "POST", "/chat/v1/chats", "", R"({"type":"channel","title":"频道","about":"","member_ids":[)" + id(other.id) + "]}"},
      {"addContact", [&] { EXPECT_TRUE(call(chatApi.addContact(other.id, "王")).isContact); }, "POST", "/social/v1/contacts", "",
       R"({"user_id":)" + id(other.id) + R"(,"alias":"王"})"},
      {"contacts", [&] { EXPECT_EQ(call(chatApi.contacts()).size(), 1u); }, "GET", "/social/v1/contacts", "", ""},
      {"setUsername", [&] { call(chatApi.setUsername("a b/c")); }, "PUT", "/social/v1/me/username", "", R"({"username":"a b/c"})"},
      {"resolve encodes one segment", [&] { EXPECT_EQ(call(chatApi.resolve("a b/c"))["type"], "user"); }, "GET",
       "/social/v1/resolve/a b/c", "", ""},
      {"checkUsername", [&] { EXPECT_FALSE(call(chatApi.checkUsername("ab")).ok); }, "GET", "/social/v1/username-check", "u=ab", ""},
      {"saveFolders", [&] { EXPECT_TRUE(call(chatApi.saveFolders({chat::ChatFolder{.title = "工作"}}))[0].id); }, "PUT",
       "/chat/v1/folders", "", R"({"items":[{"title":"工作","rules":{}}]})"},
      {"createStickerSet", [&] { set = call(chatApi.createStickerSet("包")).id; }, "POST", "/chat/v1/stickers/sets", "", R"({"title":"包"})"},
      {"installStickerSet", [&] { call(chatApi.installStickerSet(set)); }, "POST", "", "", "{}"},
      {"stickerSets", [&] { EXPECT_EQ(call(chatApi.stickerSets()).created.size(), 1u); }, "GET", "/chat/v1/stickers/sets", "", ""},
      {"searchTab bare", [&] { call(chatApi.searchTab("chats")); }, "GET", "/chat/v1/search", "tab=chats&limit=30", ""},
      {"searchTab all", [&] { call(chatApi.searchTab("media", "q", 9)); }, "GET", "/chat/v1/search", "tab=media&q=q&before_id=9&limit=30", ""},
      {"startExport", [&] { call(chatApi.startExport()); }, "POST", "/chat/v1/export", "", "{}"},
      {"iceServers", [&] {
         // Set just before the call, so the reply has exactly one entry to read.
         fp.model<area_calls::Model>().iceServers = {{{"urls", {"stun:127.0.0.1:3478"}}}};
         EXPECT_EQ(call(chatApi.iceServers()).size(), 1u);
       }, "GET", "/chat/v1/calls/ice-servers", "", ""},
      {"callHistory", [&] { call(chatApi.callHistory()); }, "GET", "/chat/v1/calls", "", ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    row.call();
    EXPECT_EQ(last().method, row.method);
    // An empty path means that the id was not known when the table was built, as for revokeInvite
    // and installStickerSet; it does not mean an empty path is expected.
    if (!row.path.empty()) {
      EXPECT_EQ(last().path, row.path);
    }
    // The query has no such exception: an empty cell demands that none was sent.
    EXPECT_EQ(last().rawQuery, row.query);
    // An empty body cell leaves the body unchecked, so a row that cares about an empty object has
    // to say "{}".
    if (!row.body.empty()) {
      EXPECT_EQ(last().body, row.body);
    }
  }
  // Texts in a path are one encoded segment each, invite codes included.
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/resolve/a b/c")[0].rawPath, "/social/v1/resolve/a%20b%2Fc");
  // Makes up for the path that the revokeInvite row left open, now that the code is known.
  EXPECT_EQ(fp.requestsTo("DELETE", "/chat/v1/chats/" + C + "/invites/" + code).size(), 1u);
  // A segment of two dots would climb a level in the path. The call fails with status 0, which is
  // no status of an HTTP reply.
  EXPECT_EQ(failure(chatApi.invitePreview("..")).status, 0);
}

TEST_F(ChatApiTest, WrongShapesFailAsUnexpectedContent) {
  const int64_t c = newChat();
  // Each fault is good for one call, after which the server answers normally again. This first
  // reply lacks its items.
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::reply(200, R"({"user_pts":1})").times(1));
  expectBadReply(chatApi.dialogs());
  fp.fault("GET", "/chat/v1/dialogs", fake::Fault::reply(200, R"({"items":[],"user_pts":"x"})").times(1));
  expectBadReply(chatApi.dialogs());
  // The same call now succeeds, which shows that the faults above are used up and that a refused
  // reply does not spoil the client.
  EXPECT_EQ(call(chatApi.dialogs()).userPts, 0);
  const std::string path = "/chat/v1/chats/" + id(c) + "/messages";
  // The random id has to be a string; the number 5 is refused and not turned into "5".
  fp.fault("GET", path, fake::Fault::reply(200, R"({"messages":[{"seq":1,"random_id":5}]})").times(1));
  expectBadReply(chatApi.messages(c, 50));
  // The keys of this object are message numbers written as text, and "x1" does not read as one.
  fp.fault("POST", "/chat/v1/chats/" + id(c) + "/views", fake::Fault::reply(200, R"({"views":{"x1":3}})").times(1));
  expectBadReply(chatApi.views(c, {1}));
  // Here the key is fine and the value is at fault: a bare string is not a signed item.
  fp.fault("POST", "/media/v1/sign", fake::Fault::reply(200, R"({"items":{"1":"u"}})").times(1));
  expectBadReply(chatApi.signMedia({1}));
  // The opposite of the random id: a folder id must be a number, and "1" in quotes is refused.
  fp.fault("GET", "/chat/v1/folders", fake::Fault::reply(200, R"({"items":[{"id":"1"}]})").times(1));
  expectBadReply(chatApi.folders());
  // A real HTTP error keeps its own status, so callers can tell a missing chat from a reply they
  // could not read.
  EXPECT_EQ(failure(chatApi.chat(999999)).status, 404);
}

TEST(ChatRandomId, BelowTwoToTheSixtyTwoAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = chat::ChatApi::randomId();
    // The limit, 4611686018427387904, leaves room in a signed 64-bit integer, so an id can't turn
    // negative there.
    EXPECT_LT(std::stoull(id), 1ULL << 62);
    // A leading zero would give the same number a second spelling, and ids compared as text would
    // no longer match; zero itself is the one exception.
    EXPECT_TRUE(id == "0" || id[0] != '0');
    seen.insert(id);
  }
  // The set drops duplicates, so a full thousand means that no id repeated. With ids drawn evenly
  // below the limit, a chance repeat among so few is about one in ten trillion.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace chat_test
