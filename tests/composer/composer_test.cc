// The composer's state on the fake platform and the virtual clock, with a recording
// ComposerActions: sending (pieces, markers, silent, edit, schedule), drafts, Enter,
// typing notices, the replacement bars, mentions and bot commands.
#include <gtest/gtest.h>

#include "composer_fixture.h"
#include "app/chat/ui/composer.h"
#include "chat_fixture.h"
#include "runtime/kv_clock.h"
#include "runtime/text.h"

namespace {

using composer_test::ent;
using composer_test::Recorder;
using namespace std::chrono_literals;
using chat_test::json;
using chat_test::Json;
using chat::BlockedBar;
using chat::ComposerKey;
using chat::ComposerState;
using chat::EditValue;
using chat::MsgEntity;

// Runs the composer against a fake server and a virtual clock, and checks three places: the
// field's controller, the calls noted by the recorder, and the requests and frames that reached
// the server. A test opens a chat, builds a composer with make(), fills the field with type(),
// then either runs a task to its end or steps the clock. One composer is held at a time; make()
// replaces it without disposing it, so a test that makes several disposes each one first. The
// link, file kind and tile rules are plain functions, checked by tables.
class ComposerTest : public chat_test::ChatTest {
 protected:
  void SetUp() override { startChat(); }
  void TearDown() override {
    if (state) state->dispose();
  }

  // The refresh has to finish before the store is asked, so the returned chat carries what the
  // server holds now, including changes a test wrote straight into the server's data.
  chat::ChatPtr openChat(int64_t id) {
    run(store.refreshChat(id));
    return store.chat(id);
  }

  // Leaves the new composer in `state` as well as returning it, so that TearDown can dispose the
  // last one. Its callbacks are bound to `rec`, whose list goes on growing until a test clears it.
  std::shared_ptr<ComposerState> make(chat::ChatPtr chat, std::vector<chat::BotInfo> bots = {}) {
    state = ComposerState::create(std::move(chat), std::move(bots), rec.actions());
    state->init();
    return state;
  }

  // Replaces the whole text rather than adding to it, and puts the cursor at the end. The cursor
  // counts UTF-16 units, so after typing one emoji such as 😀 it stands at 2, not 1.
  void type(const std::string& s) {
    const std::u16string t = text::toUtf16(s);
    state->controller().setValue(EditValue::collapsed(t, int64_t(t.size())));
  }

  // Picks the draft out of each PATCH to the dialog. Bodies without that key, such as a change of
  // mute, are skipped, while a null draft is kept, since null is how a cleared draft is told.
  std::vector<json> draftBodies(int64_t chatId) {
    std::vector<json> out;
    for (const auto& r : fp.requestsTo("PATCH", "/chat/v1/dialogs/" + std::to_string(chatId))) {
      json b = json::parse(r.body, nullptr, false);
      if (b.contains("draft")) out.push_back(b["draft"]);
    }
    return out;
  }

  // Declared before `state` so that it is destroyed after it: the composer holds callbacks
  // pointing into this object.
  Recorder rec;
  std::shared_ptr<ComposerState> state;
};

// A message holds at most 4096 UTF-16 units. In the third case 4095 letters, two units of emoji
// and one letter make 4098; cutting at 4096 would split the emoji's pair, so the first piece stops
// at 4095 and the second has 3. Once a text is split, its entities are left out of every piece.
TEST_F(ComposerTest, LongTextsGoInPiecesWithoutEntities) {
  const int64_t id = newChat("group", "长文");
  struct Case {
    const char* what;
    std::string text;
    bool silent;
    std::vector<size_t> pieces;
    bool entities;
  };
  const Case cases[] = {
      {"exactly 4096 units: one message with its entities", std::string(4096, 'a'), false, {4096}, true},
      {"4097 units: 4096 and 1, silent both", std::string(4097, 'a'), true, {4096, 1}, false},
      {"an astral character at the cut stays whole", std::string(4095, 'a') + "😀b", false, {4095, 3}, false},
  };
  for (const auto& c : cases) {
    rec.calls.clear();
    // A send that takes time is what shows the pieces going one after another; with instant sends
    // both would be on the list at the first check.
    rec.sendTakes = 100ms;
    make(openChat(id));
    state->controller().setWith(text::toUtf16(c.text), {ent("bold", 0, 3)});
    // Detached rather than run to its end, because the next two checks look at the moment when the
    // first piece is still on its way.
    detach(state->send(c.silent));
    EXPECT_TRUE(state->controller().text().empty()) << c.what;  // cleared before the sends are awaited
    ASSERT_EQ(rec.calls.size(), 1u) << c.what << ": the next piece waits for the first";
    // A second of virtual time is ample for two sends of 100 ms each.
    advance(1s, 100ms);
    ASSERT_EQ(rec.calls.size(), c.pieces.size()) << c.what;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(text::utf16Length(rec.calls[i].text), c.pieces[i]) << c.what;
      EXPECT_EQ(rec.calls[i].silent, c.silent) << c.what;
      EXPECT_EQ(rec.calls[i].entities.size(), c.entities ? 1u : 0u) << c.what;
    }
    state->dispose();
  }
  // Each send also cleared the server draft.
  EXPECT_TRUE(until([&] { return draftBodies(id).size() == 3; }));
  // Five pieces went out (1 + 2 + 2) but just three drafts, so the clearing belongs to the send
  // and not to the piece.
  for (const auto& d : draftBodies(id)) EXPECT_TRUE(d.is_null());
}

// A text that is blank once its markers are ignored must not be sent, and must also stay in the
// field exactly as typed. U+3000, the ideographic space, counts as white space here.
TEST_F(ComposerTest, BlankAndMarkerOnlyInputsSendNothing) {
  make(openChat(newChat()));
  for (const char* in : {" \n\u3000 ", "` `", " `\u3000` "}) {
    type(in);
    run(state->send());
    EXPECT_TRUE(rec.calls.empty()) << in;
    EXPECT_EQ(text::toUtf8(state->controller().text()), in) << "the field keeps " << in;
  }
  // The counterpart that does send: the four asterisks become a bold entity and the two spaces at
  // the end are trimmed.
  type("**hi** there  ");
  run(state->send());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].text, "hi there");
  ASSERT_EQ(rec.calls[0].entities.size(), 1u);
  EXPECT_EQ(rec.calls[0].entities[0].type, "bold");
}

TEST_F(ComposerTest, EditsLoadSaveUnsplitAndCancel) {
  make(openChat(newChat()));
  auto msg = std::make_shared<chat::ChatMessage>();
  msg->text = "old text";
  // In "old text" the italic covers "old" and the pre covers "text". The field has no pre style,
  // so one entity is left after loading.
  msg->entities = {ent("italic", 0, 3), ent("pre", 4, 4)};
  int focus = 0;
  state->wantsFocus.connect([&] { ++focus; });
  // The second argument is the message being edited; setting it loads the text and asks for focus
  // once.
  state->setTargets(nullptr, msg);
  EXPECT_EQ(state->controller().text(), u"old text");
  ASSERT_EQ(state->controller().entities().size(), 1u);
  EXPECT_EQ(state->contextTitle(), "编辑消息");
  EXPECT_TRUE(state->showsSend());
  EXPECT_FALSE(state->showsAttach());
  EXPECT_FALSE(state->offersSendMenu());
  EXPECT_EQ(focus, 1);
  // Longer than the 4096 units at which a new message is split, yet an edit has one message to
  // change, so it must go in a single call.
  type(std::string(5000, 'x'));
  run(state->send());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].kind, "edit");
  EXPECT_EQ(rec.calls[0].text.size(), 5000u);
  type("draft while editing");
  // Whatever was typed during the edit goes with it, so it can't be sent later as a new message by
  // mistake.
  state->setTargets(nullptr, nullptr);  // the edit is cancelled
  EXPECT_TRUE(state->controller().text().empty());
}

TEST_F(ComposerTest, SchedulingClearsTheFieldEvenWithoutATime) {
  make(openChat(newChat()));
  type("**later**");
  ASSERT_TRUE(state->offersSendMenu());
  // Scheduling runs the same marker parsing as sending, so "**later**" arrives as "later". The
  // field is emptied once the callback answers true.
  run(state->schedule());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].kind, "schedule");
  EXPECT_EQ(rec.calls[0].text, "later");
  EXPECT_TRUE(state->controller().text().empty());
}

TEST_F(ComposerTest, DraftsRestoreSaveAndClear) {
  const int64_t id = newChat();
  chat::ChatPtr chat = openChat(id);
  // Bold covers "hi" at [0,2) and pre covers "there" at [3,8).
  chat->my.draft = Json{{"text", "hi there"},
                        {"entities", Json::array({ent("bold", 0, 2).toJson(), ent("pre", 3, 5).toJson()})}};
  make(chat);
  EXPECT_EQ(state->controller().text(), u"hi there");
  ASSERT_EQ(state->controller().entities().size(), 1u) << "styles come back, pre does not";
  EXPECT_EQ(state->controller().entities()[0].type, "bold");

  state->dispose();  // no change: no request
  settle();
  EXPECT_TRUE(draftBodies(id).empty());

  make(chat);
  // The added mark lies after the bold range, so the restored style survives the edit and is saved
  // with the draft further down.
  type("hi there!");
  advance(1500ms, 100ms);
  type("hi there!!");  // restarts the 2 s wait
  // By now 3.4 s have passed since the first change but 1.9 s since the second. Had the wait not
  // been restarted, a draft would have gone out at 2 s.
  advance(1900ms, 100ms);
  EXPECT_TRUE(draftBodies(id).empty());
  // Brings the wait to 2.1 s after the last change, just past its end.
  advance(200ms, 100ms);
  ASSERT_TRUE(until([&] { return draftBodies(id).size() == 1; }));
  EXPECT_EQ(draftBodies(id)[0]["text"], "hi there!!");
  EXPECT_EQ(draftBodies(id)[0]["entities"][0]["type"], "bold");
  ASSERT_TRUE(chat->my.draft.has_value());
  // Dumping and parsing again brings the chat's own draft to the same JSON type as the request
  // body, so the two can be compared.
  EXPECT_EQ(json::parse(chat->my.draft->dump()), draftBodies(id)[0]) << "the local state holds it first";

  type("  **left**  ");  // leaving within 2 s saves at once, markers and spaces as typed
  state->dispose();
  ASSERT_TRUE(until([&] { return draftBodies(id).size() == 2; }));
  // A draft is unfinished input, so it's stored raw; trimming and marker parsing belong to
  // sending.
  EXPECT_EQ(draftBodies(id)[1]["text"], "  **left**  ");

  make(chat);
  // The composer has just been made over the draft left above, so an empty text is a change and is
  // told to the server as null.
  type("");  // deleting the whole text saves none
  advance(2100ms, 100ms);
  ASSERT_TRUE(until([&] { return draftBodies(id).size() == 3; }));
  EXPECT_TRUE(draftBodies(id)[2].is_null());
  EXPECT_FALSE(chat->my.draft.has_value());
  state->dispose();

  make(chat);
  store.stop();  // no chat run: no request of the composer's own
  type("offline");
  advance(2100ms, 100ms);
  state->dispose();
  settle();
  // Still the three from before: neither the elapsed wait nor the dispose added a request.
  EXPECT_EQ(draftBodies(id).size(), 3u);
}

// onKey returns true when the composer takes the key and false when the field should handle it.
// `taken` is the answer to the first press and `sends` the number of messages at the end, so
// taking the key and sending are checked apart: an empty field takes Enter but sends nothing.
TEST_F(ComposerTest, EnterSendsOnlyAFreshPlainPress) {
  const int64_t id = newChat();
  struct Case {
    const char* what;
    const char* text;
    bool shift, preedit, repeat;
    bool taken;
    size_t sends;
  };
  const Case cases[] = {
      {"a press sends", "hello", false, false, false, true, 1},
      {"Shift passes on for a line break", "hello", true, false, false, false, 0},
      {"a composition commits instead", "hello", false, true, false, false, 0},
      {"a repeat (no release between) passes on", "hello", false, false, true, true, 1},
      {"an empty field takes the key and sends nothing", "", false, false, false, true, 0},
  };
  for (const auto& c : cases) {
    rec.calls.clear();
    make(openChat(id));
    type(c.text);
    state->setPreedit(c.preedit);
    EXPECT_EQ(state->onKey({.press = true, .enter = true, .shift = c.shift}), c.taken) << c.what;
    // A second press with no release between is a held key. It isn't taken, and the count below
    // must stay at one send.
    if (c.repeat) {
      EXPECT_FALSE(state->onKey({.press = true, .enter = true})) << c.what;
    }
    // The key only starts the send, so the loop gets a moment to run before the calls are counted.
    settle(10ms);
    EXPECT_EQ(rec.calls.size(), c.sends) << c.what;
    // A release is passed on in every case.
    EXPECT_FALSE(state->onKey({.press = false, .enter = true}));
    EXPECT_FALSE(state->onKey({.press = true, .enter = false})) << "other keys pass on";
    state->dispose();
  }
}

TEST_F(ComposerTest, TypingIsToldOutsideEdits) {
  const int64_t id = newChat();
  make(openChat(id));
  // Counts over the whole test, not since the last look, so the total staying at 1 at the end
  // proves that the edit told nothing.
  auto typingFrames = [&] {
    size_t n = 0;
    for (const auto& f : clientFrames()) {
      if (f.value("t", "") == "typing" && f.value("chat_id", int64_t(0)) == id && f.value("action", "") == "typing") ++n;
    }
    return n;
  };
  type("h");
  ASSERT_TRUE(until([&] { return typingFrames() == 1; }));
  state->dispose();
  advance(4s);  // past the socket's throttle
  make(openChat(id));
  auto msg = std::make_shared<chat::ChatMessage>();
  msg->text = "mine";
  // The edit target is set before anything is typed; typed the other way round, the text would
  // count as a new message and be told.
  state->setTargets(nullptr, msg);
  type("mine, edited");
  settle();
  EXPECT_EQ(typingFrames(), 1u);
}

// The bar follows from type and rights: send_messages gives no bar; in_chat without it gives the
// silenced note in a group and the mute button in a channel; with neither, a group offers to join
// and a channel to subscribe.
TEST_F(ComposerTest, BlockedBarsFollowRightsAndTheMuteToggles) {
  const fake::User owner = otherUser("频道主");
  const int64_t channel = area_chat::createChat(fp, "channel", "频道", {owner.id, me.id});
  const int64_t group = newChat("group", "能说话的群");
  // The owner is the sole member, so for the test's user this chat is one that joining by id must
  // fail on.
  const int64_t stranger = area_chat::createChat(fp, "group", "别人的群", {owner.id});
  struct Case {
    const char* what;
    std::string type;
    Json perms;
    BlockedBar want;
  };
  const Case cases[] = {
      {"may write", "group", {{"send_messages", true}, {"in_chat", true}}, BlockedBar::none},
      {"a muted group member", "group", {{"in_chat", true}}, BlockedBar::silenced},
      {"an unjoined group", "group", Json::object(), BlockedBar::join},
      {"an unjoined channel", "channel", Json::object(), BlockedBar::subscribe},
      {"a subscriber", "channel", {{"in_chat", true}}, BlockedBar::mute},
  };
  for (const auto& c : cases) {
    // Built by hand without the server, so that nothing but the type and the rights can decide the
    // bar.
    auto info = std::make_shared<chat::ChatInfo>();
    info->type = c.type;
    info->perms = c.perms;
    make(info);
    EXPECT_EQ(state->blocked(), c.want) << c.what;
    state->dispose();
  }
  EXPECT_EQ(make(openChat(group))->blocked(), BlockedBar::none);
  state->dispose();

  make(openChat(channel));
  ASSERT_EQ(state->blocked(), BlockedBar::mute) << "a subscriber may not post";
  run(state->toggleMute());
  // The toggle changes the chat in the store; the composer is given that chat again before its bar
  // is read, as a screen would on an update.
  state->setChat(store.chat(channel));
  EXPECT_EQ(state->blocked(), BlockedBar::unmute);
  const auto patches = fp.requestsTo("PATCH", "/chat/v1/dialogs/" + std::to_string(channel));
  ASSERT_EQ(patches.size(), 1u);
  // Muting without an end is sent as the word "forever", and unmuting as null rather than as a
  // missing key.
  EXPECT_EQ(json::parse(patches[0].body)["muted_until"], "forever");
  run(state->toggleMute());
  state->setChat(store.chat(channel));
  EXPECT_EQ(state->blocked(), BlockedBar::mute);
  EXPECT_TRUE(json::parse(fp.requestsTo("PATCH", "/chat/v1/dialogs/" + std::to_string(channel))[1].body)["muted_until"]
                  .is_null());
  state->dispose();

  // Joining a chat the server refuses shows its message.
  auto outside = std::make_shared<chat::ChatInfo>();
  outside->id = stranger;
  make(outside);
  std::vector<std::string> toasts;
  state->toast.connect([&](std::string t, int) { toasts.push_back(std::move(t)); });
  run(state->join());
  // One toast is expected, and its wording is left open because it comes from the server.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_FALSE(toasts[0].empty());
}

TEST_F(ComposerTest, APublicGroupOpensToOutsidersAndJoiningOpensTheBar) {
  const fake::User owner = otherUser("群主");
  const int64_t open = area_chat::createChat(fp, "group", "美食爱好者", {owner.id});
  const int64_t closed = area_chat::createChat(fp, "group", "私密群", {owner.id});
  // The username is what makes the group public; the other group differs in having none, and
  // answers 404.
  server().chats[open].username = "food_lovers";
  EXPECT_EQ(failure(api.requestJson("GET", "/chat/v1/chats/" + std::to_string(closed))).status, 404)
      << "only public chats answer outsiders";
  make(openChat(open));
  EXPECT_FALSE(state->chat().can("in_chat"));
  EXPECT_EQ(state->blocked(), BlockedBar::join);
  // Joining also refreshes the chat in the store, so the next line needs no new request to see the
  // membership.
  run(state->join());
  state->setChat(store.chat(open));
  EXPECT_EQ(state->blocked(), BlockedBar::none) << "a member may write";
  // A member a restriction silences sees the note instead.
  server().chats[open].silenced.insert(me.id);
  // The restriction was written straight into the server's data, so the chat has to be fetched
  // again before the composer can see it.
  state->setChat(openChat(open));
  EXPECT_EQ(state->blocked(), BlockedBar::silenced);
}

// The scheme must be http or https in lower case, and a dot needs something on both sides: ".cn"
// and "a." both fail. A space is accepted after the dot, as in "a.b/c d", but not before it.
TEST_F(ComposerTest, LinksMustHaveASchemeAndADot) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {{"https://a.cn", true}, {"http://a.b/c d", true}, {"https://localhost", false},
                        {"HTTPS://a.cn", false}, {"ftp://a.cn", false}, {"https://.cn", false},
                        {"https://a.", false}, {"https:// a.cn", false}};
  for (const auto& c : cases) EXPECT_EQ(composer::isLinkUrl(c.url), c.ok) << c.url;
}

TEST_F(ComposerTest, PanelAndBackGuard) {
  make(openChat(newChat()));
  int dropped = 0;
  state->dropsFocus.connect([&] { ++dropped; });
  EXPECT_FALSE(state->backGuard());
  state->togglePanel();
  EXPECT_TRUE(state->panelOpen());
  EXPECT_EQ(dropped, 1);
  // True means the back press was used up by closing the panel; with the panel closed, as checked
  // above, the guard lets it through.
  EXPECT_TRUE(state->backGuard());
  EXPECT_FALSE(state->panelOpen());
  state->togglePanel();
  state->fieldTapped();
  EXPECT_FALSE(state->panelOpen());
  // The panel's keys: insert at the selection, delete whole clusters.
  type("ab");
  // Selects the "a", so the insertion replaces it instead of going in front.
  state->controller().setValue({u"ab", 0, 1});
  state->insert(u"👍🏽");
  EXPECT_EQ(text::toUtf8(state->controller().text()), "👍🏽b");
  // The thumb and its skin tone are two code points and four UTF-16 units, but one cluster, so a
  // single backspace has to remove all of it.
  state->backspace();
  EXPECT_EQ(state->controller().text(), u"b");
  EXPECT_EQ(state->controller().value().selBase, 0);
  // The cursor stands at 0 with nothing before it, so the key does nothing.
  state->backspace();
  EXPECT_EQ(state->controller().text(), u"b");
}

// A forced video wins over everything, then the MIME type over the file name, both read without
// regard to case. Of the name just the last extension counts, so "a.gif.jpg" is a photo.
TEST(AttachRulesTest, PickedFilesAndTiles) {
  struct Kind {
    const char* path;
    const char* mime;
    bool forceVideo;
    const char* want;
  };
  const Kind kinds[] = {
      {"/home/u/clip.MOV", "", false, "video"},      {"/home/u/anim.GIF", "", false, "gif"},
      {"/home/u/whatever.png", "image/gif", false, "gif"}, {"/home/u/a.jpg", "image/jpeg", false, "photo"},
      {"/home/u/a.bin", "VIDEO/mp4", false, "video"},  {"/home/u/a.jpg", "", true, "video"},
      {"/home/u/a.gif.jpg", "", false, "photo"},
  };
  for (const auto& k : kinds) EXPECT_EQ(composer::pickedKind(k.path, k.mime, k.forceVideo), k.want) << k.path;
  EXPECT_EQ(composer::kPreviewLimit, 20 * 1024 * 1024);

  // send_media governs the first two tiles and the poll tile depends on both the type and
  // send_polls; the other three appear in every row. The lists are compared whole, so the order of
  // the tiles is fixed too.
  struct Tiles {
    const char* what;
    std::string type;
    Json perms;
    std::vector<std::string> want;
  };
  const Tiles tiles[] = {
      {"a group with every right", "group", {{"send_media", true}, {"send_polls", true}},
       {"相册", "文件", "位置", "名片", "投票", "骰子"}},
      {"no media: no pictures or files", "group", {{"send_polls", true}}, {"位置", "名片", "投票", "骰子"}},
      {"a private chat never polls", "private", {{"send_media", true}, {"send_polls", true}},
       {"相册", "文件", "位置", "名片", "骰子"}},
      {"saved messages always poll", "saved", {{"send_media", true}}, {"相册", "文件", "位置", "名片", "投票", "骰子"}},
  };
  for (const auto& t : tiles) {
    chat::ChatInfo c;
    c.type = t.type;
    c.perms = t.perms;
    EXPECT_EQ(composer::attachTiles(c), t.want) << t.what;
  }
}

}  // namespace
