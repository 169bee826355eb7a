// Bubble and row decisions as tables over the fixtures.
#include <gtest/gtest.h>

#include "app/chat/ui/row_rules.h"
#include "rows_fixture.h"

namespace {

using row_rules::Delivery;
using row_rules::RunPos;

// Bare messages are drawn without a bubble; media-only ones are photos with nothing else to show.
// The table holds one fixture per line and checks both answers, since no message here is both.
TEST(BubbleRules, BareMediaOnlyAndCaption) {
  struct Case {
    const char* name;
    bool bare, mediaOnly;
  };
  const Case cases[] = {
      {"big_emoji", true, false},   {"sticker", true, false},        {"dice", true, false},
      {"video_note", true, false},  {"reply_photo", false, false},   // two emoji as a reply: a bubble
      {"photo_bare", false, true},  {"photo_caption", false, false}, {"text_entities", false, false},
      {"voice", false, false},      {"forward", false, false},       {"album_1", false, false},
  };
  const auto album = rows::album();
  for (const auto& c : cases) {
    const auto m = rows::message(c.name);
    EXPECT_EQ(row_rules::bare(*m), c.bare) << c.name;
    // Only album_1 is judged together with its album; the others get an empty list. The album's
    // caption sits on another of its messages, so looking at the first one alone would miss it.
    const bool isAlbum = std::string(c.name) == "album_1";
    EXPECT_EQ(row_rules::mediaOnly(*m, isAlbum ? album : std::vector<rows::MessagePtr>{}, false), c.mediaOnly) << c.name;
  }
  // A photo that shows its sender's name is no longer media only.
  EXPECT_FALSE(row_rules::mediaOnly(*rows::message("photo_bare"), {}, true));
  // Seven emoji are an ordinary text; a forwarded pair too.
  auto seven = rows::message("big_emoji");
  // One copy serves two cases. First it holds seven emoji, which are too many to be bare. Then it
  // holds two, which would be few enough, so the forward set on it is the only reason left for a
  // bubble.
  auto copy = std::make_shared<chat::ChatMessage>(*seven);
  copy->text = "😀😀😀😀😀😀😀";
  EXPECT_FALSE(row_rules::bare(*copy));
  copy->text = "😀🎉";
  copy->forward = chat::Json{{"hidden_name", "x"}};
  EXPECT_FALSE(row_rules::bare(*copy));

  // The album's caption is on its second message.
  const auto head = rows::message("album_1");
  EXPECT_EQ(*row_rules::captionOf(*head, album).text, "相册的说明在第二条");
  // Without the album only the message's own text is left, and the head's is empty.
  EXPECT_EQ(*row_rules::captionOf(*head, {}).text, "");
  // A text always shows its own.
  EXPECT_EQ(*row_rules::captionOf(*rows::message("edited"), album).text, "改过的消息");
}

TEST(BubbleRules, DeliveryMarks) {
  struct Case {
    const char* name;
    const char* chat;
    int64_t peerRead;
    Delivery mark;
  };
  // A message's seq is its place in the fixture list, and a peer read of 1000 covers it. The same
  // read message then shows a mark in a private chat and a group but none in a channel or the
  // saved chat. Someone else's message has none either.
  const Case cases[] = {
      {"own_sending", "private", 0, Delivery::sending}, {"own_failed", "private", 0, Delivery::failed},
      {"own_sent", "private", 0, Delivery::sent},       {"own_read", "private", 1000, Delivery::read},
      {"own_read", "group", 1000, Delivery::read},      {"own_read", "channel", 1000, Delivery::none},
      {"own_read", "saved", 1000, Delivery::none},      {"text_entities", "private", 1000, Delivery::none},
  };
  for (const auto& c : cases) {
    const auto m = rows::message(c.name);
    EXPECT_EQ(row_rules::delivery(*m, *rows::chatOf(c.chat, c.peerRead), row_rules::mine(*m, rows::kMe)), c.mark)
        << c.name << " in " << c.chat;
  }
  // Seq 5 against peer reads 5 and 4.
  const auto five = rows::message("own_sent", 5);
  // The comparison includes the equal case: a peer that has read up to 5 has read message 5, while
  // one at 4 leaves it as sent.
  EXPECT_EQ(row_rules::delivery(*five, *rows::chatOf("private", 5), true), Delivery::read);
  EXPECT_EQ(row_rules::delivery(*five, *rows::chatOf("private", 4), true), Delivery::sent);
}

TEST(BubbleRules, MetaHeadersAndCalls) {
  // Counts below 10000 are written out. From there on they are given in units of ten thousand with
  // one decimal, so 12345 becomes 1.2345 and shows as 1.2.
  const std::pair<int64_t, const char*> views[] = {{0, "0"}, {9999, "9999"}, {10000, "1.0万"}, {12345, "1.2万"},
                                                   {123456, "12.3万"}, {1000000, "100.0万"}};
  for (const auto& [n, text] : views) EXPECT_EQ(row_rules::viewsText(n), text) << n;

  const auto fwd = row_rules::forwardHeader(*rows::message("forward")->forward);
  EXPECT_EQ(fwd.text, "转发自 匿名的人");
  // A forward from a user carries the id that a tap on the header opens. One from a chat has no
  // user id.
  EXPECT_EQ(fwd.userId, 7);
  const auto fromChat = row_rules::forwardHeader(*rows::message("forward_chat")->forward);
  EXPECT_EQ(fromChat.text, "转发自 美食频道");
  EXPECT_FALSE(fromChat.userId);
  // A field of the wrong JSON type must not throw. The name is left out and only the prefix
  // remains.
  EXPECT_EQ(row_rules::forwardHeader(chat::Json{{"from_user", "not a map"}}).text, "转发自 ");

  const auto gone = row_rules::replyHeader(*rows::message("reply_deleted")->replyTo);
  EXPECT_EQ(gone.body, "消息已删除");
  EXPECT_FALSE(gone.tappable);
  const auto photo = row_rules::replyHeader(*rows::message("reply_photo")->replyTo);
  EXPECT_EQ(photo.title, "博");
  EXPECT_EQ(photo.body, "图片");
  EXPECT_TRUE(photo.tappable);
  // A preview with no title of its own falls back to a general one, so the header is never blank.
  EXPECT_EQ(row_rules::replyHeader(chat::ReplyPreview{}).title, "回复");

  // The second argument says whether the call is the user's own. Only a missed call from the other
  // side counts: the user's own missed call does not, nor does one that ended normally.
  EXPECT_TRUE(row_rules::missedCall(*rows::message("call_in_missed"), false));
  EXPECT_FALSE(row_rules::missedCall(*rows::message("call_out_missed"), true));
  EXPECT_FALSE(row_rules::missedCall(*rows::message("call_out_ended"), false));
  EXPECT_TRUE(row_rules::silentMark(*rows::message("silent")));
  EXPECT_EQ(row_rules::reactionText(rows::message("reactions")->reactions[0]), "👍 3");
}

TEST(RowRules, MineAndRuns) {
  // Posted as the chat: never the user's own, whoever sent it.
  auto asChat = std::make_shared<chat::ChatMessage>(*rows::message("own_sent"));
  asChat->asChat = true;
  asChat->senderChat = chat::Json{{"title", "饭搭子官方"}};
  EXPECT_FALSE(row_rules::mine(*asChat, rows::kMe));
  // In a group the posting chat's title is shown as the sender. In a channel the answer is empty,
  // even for the same message.
  EXPECT_EQ(row_rules::postingChat(*asChat, *rows::chatOf("group")), "饭搭子官方");
  EXPECT_EQ(row_rules::postingChat(*asChat, *rows::chatOf("channel")), "");
  EXPECT_TRUE(row_rules::mine(*rows::message("own_sent"), rows::kMe));
  EXPECT_TRUE(row_rules::mine(*rows::message("own_sending"), rows::kMe));  // no sender, still sending
  // The fixture gives unsent echoes no sender, so for this one too ownership has to come from the
  // local status and not from comparing ids.
  EXPECT_TRUE(row_rules::mine(*rows::message("own_failed"), rows::kMe));
  EXPECT_FALSE(row_rules::mine(*rows::message("text_entities"), rows::kMe));

  // A slot is the space kept for an avatar, whether or not one is drawn in it. Without it the
  // bubbles of one run would not line up.
  struct Case {
    const char* chat;
    bool mine;
    RunPos pos;
    bool slot, avatar, name, tail;
    int top, bottom;
  };
  // In a group another member's run shows the name on its first message and the avatar and tail on
  // its last. The space is 4 at the two ends of a run and 1 inside it, so a first message has 4
  // above and 1 below. Outside groups, and for the user's own messages, there is no slot, avatar
  // or name.
  const Case cases[] = {
      {"group", false, RunPos::first, true, false, true, false, 4, 1},
      {"group", false, RunPos::middle, true, false, false, false, 1, 1},
      {"group", false, RunPos::last, true, true, false, true, 1, 4},
      {"group", false, RunPos::single, true, true, true, true, 4, 4},
      {"group", true, RunPos::single, false, false, false, true, 4, 4},
      {"private", false, RunPos::first, false, false, false, false, 4, 1},
      {"channel", false, RunPos::last, false, false, false, true, 1, 4},
      {"saved", false, RunPos::single, false, false, false, true, 4, 4},
  };
  for (const auto& c : cases) {
    const auto r = row_rules::runLayout(*rows::chatOf(c.chat), c.mine, c.pos);
    EXPECT_EQ(r.avatarSlot, c.slot) << c.chat << int(c.pos);
    EXPECT_EQ(r.avatar, c.avatar) << c.chat << int(c.pos);
    EXPECT_EQ(r.showName, c.name) << c.chat << int(c.pos);
    EXPECT_EQ(r.tail, c.tail) << c.chat << int(c.pos);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.bottom, c.bottom);
  }
  // The small corner appears only when the second argument is set, and the first argument decides
  // which of the last two corners it is.
  EXPECT_EQ(row_rules::corners(true, true), (row_rules::Corners{16, 16, 4, 16}));
  EXPECT_EQ(row_rules::corners(false, true), (row_rules::Corners{16, 16, 16, 4}));
  EXPECT_EQ(row_rules::corners(false, false), (row_rules::Corners{16, 16, 16, 16}));
}

TEST(RowRules, WidthsAndNameColours) {
  // The bubble may take 78% of the width, up to 420. 400 gives 312, while 600 would give 468 and
  // is cut to 420.
  EXPECT_DOUBLE_EQ(row_rules::bubbleMaxWidth(400), 312);
  EXPECT_DOUBLE_EQ(row_rules::bubbleMaxWidth(600), 420);
  EXPECT_DOUBLE_EQ(row_rules::bubbleMaxWidth(1280), 420);
  // The colour index is |id| mod 8, so 3, -3 and 11 all give index 3. The second argument picks
  // another set of colours: index 0 gives a different one in each.
  EXPECT_EQ(row_rules::nameColor(3, false), row_rules::nameColor(-3, false));
  EXPECT_EQ(row_rules::nameColor(3, false), row_rules::nameColor(11, false));
  EXPECT_EQ(row_rules::nameColor(3, false), KvColor::hex(0x2471A3));
  EXPECT_EQ(row_rules::nameColor(0, true), KvColor::hex(0xFF8A80));
  EXPECT_EQ(row_rules::nameColor(INT64_MIN, false), KvColor::hex(0xC0392B));  // |id| mod 8 without overflow
  EXPECT_EQ(row_rules::nameColor(7, true), KvColor::hex(0xFF8FC4));
}

TEST(RowRules, SwipeDrags) {
  struct Case {
    std::vector<double> deltas;
    double dx;
    bool armed, replies;
  };
  // The sum of the moves is kept between -80 and 0, so -100 stops at -80 and 40 stays at 0. It
  // arms only beyond -56, and the sum decides, not the farthest point: -70 then 20 ends at -50 and
  // is no longer armed.
  const Case cases[] = {
      {{-100}, -80, true, true},
      {{-56}, -56, false, false},  // exactly 56 does not arm
      {{-57}, -57, true, true},
      {{-30, -27}, -57, true, true},
      {{-70, 20}, -50, false, false},  // back under the line
      {{40}, 0, false, false},          // only leftwards moves
      {{-5}, -5, false, false},
  };
  for (const auto& c : cases) {
    row_rules::Swipe s;
    for (double d : c.deltas) s.update(d);
    EXPECT_DOUBLE_EQ(s.dx(), c.dx);
    EXPECT_EQ(s.armed(), c.armed);
    // end() tells whether to reply and also resets the drag, so the position and the armed state
    // have to be read before it.
    EXPECT_EQ(s.end(), c.replies);
    EXPECT_EQ(s.dx(), 0);  // back at rest at once
    EXPECT_FALSE(s.armed());
  }
  row_rules::Swipe s;
  // The arrow's opacity grows with the distance up to the arming line: 28 of 56 gives 0.5. The
  // next move brings the drag to -78, past the line, and the opacity stays at 1.
  s.update(-28);
  EXPECT_TRUE(s.arrowShown());
  EXPECT_DOUBLE_EQ(s.arrowOpacity(), 0.5);
  s.update(-50);
  EXPECT_DOUBLE_EQ(s.arrowOpacity(), 1);
  // The second argument switches swiping off even for a sent message. Unsent echoes cannot be
  // swiped in any case.
  EXPECT_TRUE(row_rules::swipeable(*rows::message("own_sent"), false));
  EXPECT_FALSE(row_rules::swipeable(*rows::message("own_sent"), true));
  EXPECT_FALSE(row_rules::swipeable(*rows::message("own_sending"), false));
  EXPECT_FALSE(row_rules::swipeable(*rows::message("own_failed"), false));
}

TEST(RowRules, KeyboardRowsAndBusy) {
  const auto rows = row_rules::keyboardRows(rows::message("keyboard")->markup);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[1][0].mark, row_rules::Button::Mark::link);
  EXPECT_EQ(rows[1][1].mark, row_rules::Button::Mark::app);
  EXPECT_EQ(rows[1][2].text, "帮助");
  EXPECT_EQ(rows[1][2].mark, row_rules::Button::Mark::none);
  // The nested braces make one row with one button. The Json type turns a list of pairs that start
  // with a string into an object and other lists into arrays, so the number of braces matters.
  const auto blank = row_rules::keyboardRows(chat::Json{{"inline_keyboard", {{{{"callback_data", "x"}}}}}});
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0][0].text, "");  // no text: an empty tile
  EXPECT_EQ(rows[0][0].mark, row_rules::Button::Mark::none);
  const auto both = row_rules::keyboardRows(chat::Json{{"inline_keyboard", {{{{"url", "u"}, {"web_app", {{"app_id", "x"}}}}}}}});
  EXPECT_EQ(both[0][0].mark, row_rules::Button::Mark::link);  // the link wins
  // Markup of other shapes: no keyboard, or only its good rows and buttons; never a throw.
  const std::pair<chat::Json, size_t> odd[] = {
      {chat::Json{{"inline_keyboard", chat::Json::array()}}, 0},
      {chat::Json{{"inline_keyboard", nullptr}}, 0},
      {chat::Json{{"inline_keyboard", "x"}}, 0},
      {chat::Json{{"inline_keyboard", {1, {{"text", "a"}}}}}, 0},
      {chat::Json{{"inline_keyboard", {"row", {{{"text", "a"}}, 5, "b"}}}}, 1},
      {chat::Json::array(), 0},
  };
  // A number is not a row and neither is a bare button object, so the fourth case gives nothing.
  // In the fifth the string is skipped, but the list after it holds one good button and counts as
  // a row.
  for (const auto& [markup, count] : odd) EXPECT_EQ(row_rules::keyboardRows(markup).size(), count) << markup.dump();
  EXPECT_TRUE(row_rules::keyboardRows(std::nullopt).empty());

  // One lock serves the whole keyboard, not one per button. A refused begin() leaves the first
  // press in place, and only end() lets the next one in.
  row_rules::KeyboardBusy busy;
  EXPECT_TRUE(busy.begin(0, 1));
  EXPECT_FALSE(busy.begin(0, 1));  // a second tap on the same button
  EXPECT_FALSE(busy.begin(1, 0));  // or on another
  EXPECT_TRUE(busy.isBusy(0, 1));
  busy.end();
  EXPECT_TRUE(busy.begin(1, 0));
}

}  // namespace
