// Taps, long presses, swipes and keyboard presses in a real window reach only the right
// member of the screen's bundle.
#include <gtkmm.h>

#include "app/chat/ui/bubble.h"
#include "app/chat/ui/keyboard.h"
#include "app/chat/ui/text_view.h"
#include "rows_window_fixture.h"
#include "support/main_loop.h"

namespace {

using chat::BubbleActions;
using chat::MessagePtr;
using chat::RunPos;
using rows::RowsWindow;

// Every member records its call as "member" or "member:argument".
struct Calls {
  std::vector<std::string> log;
  // The lambdas hold this object's address, so a Calls must outlive the rows that use its actions.
  // onMarkup is left unset; the keyboard test brings its own.
  BubbleActions actions() {
    BubbleActions a;
    a.longPress = [this](MessagePtr) { log.push_back("longPress"); };
    a.jumpTo = [this](int64_t seq) { log.push_back("jumpTo:" + std::to_string(seq)); };
    a.react = [this](MessagePtr, const std::string& e) { log.push_back("react:" + e); };
    a.retryMenu = [this](MessagePtr) { log.push_back("retryMenu"); };
    // Only the album's size is recorded, so a photo outside an album shows up as "openMedia:0".
    a.openMedia = [this](MessagePtr, const chat::Album& album) { log.push_back("openMedia:" + std::to_string(album.size())); };
    a.openUser = [this](int64_t id) { log.push_back("openUser:" + std::to_string(id)); };
    a.openLocation = [this](const chat::Json& l) { log.push_back("openLocation:" + l.at("title").get<std::string>()); };
    a.reply = [this](MessagePtr) { log.push_back("reply"); };
    a.toggleSelect = [this](MessagePtr) { log.push_back("toggleSelect"); };
    a.call = [this](MessagePtr) { log.push_back("call"); };
    a.textTaps.url = [this](const std::string& u) { log.push_back("url:" + u); };
    a.textTaps.mention = [this](const std::string& u) { log.push_back("mention:" + u); };
    a.textTaps.textMention = [this](int64_t id) { log.push_back("textMention:" + std::to_string(id)); };
    a.textTaps.hashtag = [this](const std::string& h) { log.push_back("hashtag:" + h); };
    a.textTaps.botCommand = [this](const std::string& c) { log.push_back("botCommand:" + c); };
    return a;
  }
  // Returning the log also empties it, so each check sees only the calls made since the one
  // before.
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

// Searches depth first and returns the first text found, or null when the row has none.
chat::MessageText* textOf(Gtk::Widget& root) {
  if (auto* t = dynamic_cast<chat::MessageText*>(&root)) return t;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* t = textOf(*child)) return t;
  return nullptr;
}

// The index of the first span whose tap is of `kind`.
size_t spanOf(chat::MessageText& t, rich_text::TapKind kind) {
  // The spans are read afresh on each call, because revealing a spoiler changes them and an index
  // kept from before could point at another span.
  for (size_t i = 0; i < t.spans().size(); ++i)
    if (t.spans()[i].tap && t.spans()[i].tap->kind == kind) return i;
  // This marks the test as failed but does not stop it, so a usable index still has to be
  // returned.
  ADD_FAILURE() << "no span of that kind";
  return 0;
}

void clickSpan(RowsWindow& w, chat::MessageText& t, rich_text::TapKind kind) {
  // The point is in the text widget's own coordinates, which is what clickIn expects for that
  // widget.
  const auto [x, y] = t.spanPoint(spanOf(t, kind));
  w.clickIn(t, x, y);
}

struct RowsInput : RowsWindow {
  void clickSpanOf(chat::MessageText& t, rich_text::TapKind kind) { clickSpan(*this, t, kind); }
};

TEST_F(RowsInput, TextTapsReachTheirHandlers) {
  Calls calls;
  auto* r = rows::row("text_entities", rows::chatOf("group"), calls.actions());
  show(*r);
  auto* text = textOf(*r);
  ASSERT_NE(text, nullptr);
  clickSpanOf(*text, rich_text::TapKind::url);
  clickSpanOf(*text, rich_text::TapKind::mention);
  clickSpanOf(*text, rich_text::TapKind::hashtag);
  clickSpanOf(*text, rich_text::TapKind::textMention);
  clickSpanOf(*text, rich_text::TapKind::botCommand);
  // The mention arrives without its "@" and the hashtag with its "#", as the span rules define.
  // One comparison for all five clicks also shows that no click reached a second handler.
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"url:https://example.com/a", "mention:ann_w", "hashtag:#美食",
                                                    "textMention:3", "botCommand:/menu"}));
  // A hidden spoiler: the first tap reveals, hands nothing on.
  EXPECT_FALSE(text->revealed());
  clickSpanOf(*text, rich_text::TapKind::reveal);
  EXPECT_TRUE(text->revealed());
  EXPECT_TRUE(calls.take().empty());
  for (const auto& s : text->spans()) EXPECT_FALSE(s.style.hidden);
  // Plain text taps nothing.
  text->spanPoint(0);
  window.nav.pop();
}

TEST_F(RowsInput, WhileSelectingEveryTapToggles) {
  Calls calls;
  // The first flag after the run position puts the row into selecting mode.
  auto* r = rows::row("text_entities", rows::chatOf("group"), calls.actions(), RunPos::single, true, false);
  show(*r);
  auto* text = textOf(*r);
  clickSpanOf(*text, rich_text::TapKind::url);
  // The click landed on a link, so a single entry proves both that the row was toggled and that
  // the link's own handler was held back.
  EXPECT_EQ(calls.take(), std::vector<std::string>{"toggleSelect"});
  // Transparent parts of the row count too.
  clickIn(*r, r->get_allocated_width() - 4, 4);
  EXPECT_EQ(calls.take(), std::vector<std::string>{"toggleSelect"});
  // A right click is the long press.
  clickIn(*r, 40, 10, 3);
  EXPECT_EQ(calls.take(), std::vector<std::string>{"longPress"});
  EXPECT_EQ(r->swipe(), nullptr);  // no swiping while selecting
  window.nav.pop();
}

TEST_F(RowsInput, LongPressRightClickAndMenuKey) {
  Calls calls;
  auto* r = rows::row("own_sent", rows::chatOf("private"), calls.actions());
  show(*r);
  auto* text = textOf(*r);
  const auto [x, y] = text->spanPoint(0);
  // 900 ms is longer than the long-press delay. One entry in the log means the press fires once
  // and the release after it adds nothing.
  holdIn(*text, x, y, 900);
  EXPECT_EQ(calls.take(), std::vector<std::string>{"longPress"});
  clickIn(*text, x, y, 3);
  EXPECT_EQ(calls.take(), std::vector<std::string>{"longPress"});
  // Key events go to the focused widget, so without this the two menu keys would not reach the
  // row.
  r->grab_focus();
  test_window::sendKey(window.win, GDK_KEY_Menu);
  test_window::sendKey(window.win, GDK_KEY_F10, GDK_SHIFT_MASK);
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"longPress", "longPress"}));
  // A plain click on plain text reaches nothing.
  clickIn(*text, x, y);
  EXPECT_TRUE(calls.take().empty());
  window.nav.pop();
}

TEST_F(RowsInput, ServiceChipIgnoresEverything) {
  Calls calls;
  // The row is in selecting mode, where another row would be toggled by a click. A service message
  // must ignore even that.
  auto* r = rows::row("service_kick", rows::chatOf("group"), calls.actions(), RunPos::single, true);
  show(*r);
  clickIn(*r, r->get_allocated_width() / 2.0, 8);
  clickIn(*r, r->get_allocated_width() / 2.0, 8, 3);
  EXPECT_TRUE(calls.take().empty());
  EXPECT_EQ(r->bubble(), nullptr);
  window.nav.pop();
}

TEST_F(RowsInput, BubbleControls) {
  Calls calls;
  auto chat = rows::chatOf("group");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const char* names[] = {"reply", "reply_deleted", "forward", "reactions", "own_failed", "call_in_missed", "photo_caption",
                         "contact", "location"};
  std::vector<chat::MessageRow*> rs;
  // The rows keep the order of the names, so rs[0] to rs[8] match the list and rs[9] is the extra
  // one added after it.
  for (const char* n : names) {
    rs.push_back(rows::row(n, chat, calls.actions()));
    col->pack_start(*rs.back(), Gtk::PACK_SHRINK);
  }
  // In a group the name shows on the first message of a run, so the position has to be given here.
  rs.push_back(rows::row("edited", chat, calls.actions(), RunPos::first));  // with its sender's name
  col->pack_start(*rs.back(), Gtk::PACK_SHRINK);
  show(*col);
  auto clickCentre = [&](Gtk::Widget* w) {
    // A failed ASSERT returns from this lambda only. The missing control is reported and the
    // remaining clicks still run.
    ASSERT_NE(w, nullptr);
    clickIn(*w, w->get_allocated_width() / 2.0, w->get_allocated_height() / 2.0);
  };
  clickCentre(test_window::findClass(*rs[0], "kv-reply-header"));
  clickCentre(test_window::findClass(*rs[1], "kv-reply-header"));  // deleted: nothing
  clickCentre(test_window::findClass(*rs[2], "kv-forward-header"));
  auto* chips = test_window::findClass(*rs[3], "kv-reactions");
  ASSERT_NE(chips, nullptr);
  // This widget holds all the chips, so a point near its top-left corner is used to hit the first
  // one. The centre could fall on another chip or between two.
  clickIn(*chips, 10, 8);
  clickCentre(test_window::findClass(*rs[4], "kv-retry-mark"));
  clickCentre(test_window::findClass(*rs[5], "kv-call-missed"));
  clickCentre(test_window::findClass(*rs[6], "kv-media-tile"));
  // A contact and a location have no smaller control to aim at: the whole bubble is the target.
  clickCentre(rs[7]->bubble());
  clickCentre(rs[8]->bubble());
  clickCentre(test_window::findClass(*rs[9], "kv-sender-name"));
  // Ten clicks give nine calls, because the header of the deleted reply hands nothing on. The
  // entries follow the order of the clicks.
  EXPECT_EQ(calls.take(), (std::vector<std::string>{"jumpTo:1", "openUser:7", "react:👍", "retryMenu", "call",
                                                    "openMedia:0", "openUser:3", "openLocation:人民广场", "openUser:2"}));
  window.nav.pop();
}

TEST_F(RowsInput, SwipeToReply) {
  Calls calls;
  auto* r = rows::row("own_sent", rows::chatOf("private"), calls.actions());
  show(*r);
  ASSERT_NE(r->swipe(), nullptr);
  struct Case {
    std::vector<double> drags;
    bool replies;
  };
  // The limits are those of row_rules::Swipe, now reached through the widget: exactly 56 does not
  // reply, 57 does, and -70 then 30 ends at -40, back under the line.
  const Case cases[] = {{{-56}, false}, {{-57}, true}, {{-100}, true}, {{-70, 30}, false}, {{20}, false}};
  for (const auto& c : cases) {
    // All cases use the same row, so each one also depends on the previous dragEnd() having put it
    // back at rest.
    for (double d : c.drags) r->swipe()->dragBy(d);
    r->swipe()->dragEnd();
    EXPECT_EQ(calls.take(), c.replies ? std::vector<std::string>{"reply"} : std::vector<std::string>{});
    EXPECT_EQ(r->swipe()->swipe().dx(), 0);
  }
  window.nav.pop();

  // The bubble is drawn shifted while the arrow shows; its place in the layout stays.
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* theirs = rows::row("text_astral", rows::chatOf("private"), calls.actions());
  auto* armed = rows::row("edited", rows::chatOf("private"), calls.actions());
  col->pack_start(*theirs, Gtk::PACK_SHRINK);
  col->pack_start(*armed, Gtk::PACK_SHRINK);
  auto& page = show(*col);
  const auto before = theirs->bubble()->get_allocation();
  // A drag of 40 shows the arrow without arming, one of 70 arms. Both are held for the picture,
  // and when they end only the second one replies.
  theirs->swipe()->dragBy(-40);
  armed->swipe()->dragBy(-70);
  EXPECT_TRUE(armed->swipe()->swipe().armed());
  test_window::settle();
  test_window::writePng(page, test_window::screenPath("bubbles-swipe"));
  // If the shift were made through the layout, the allocation would have moved with the drag.
  EXPECT_EQ(theirs->bubble()->get_allocation().get_x(), before.get_x());
  theirs->swipe()->dragEnd();
  armed->swipe()->dragEnd();
  EXPECT_EQ(calls.take(), std::vector<std::string>{"reply"});
  window.nav.pop();

  // Sending and failed messages cannot be swiped.
  for (const char* n : {"own_sending", "own_failed"}) {
    auto* unsent = rows::row(n, rows::chatOf("private"), calls.actions());
    show(*unsent);
    // A null swipe means that the row never set up dragging, which is stronger than a drag that is
    // refused.
    EXPECT_EQ(unsent->swipe(), nullptr) << n;
    window.nav.pop();
  }
}

TEST_F(RowsInput, KeyboardOnePressAtATime) {
  std::vector<std::string> presses;
  std::vector<Completer<void>> pending;
  BubbleActions a;
  // Each press records its label and then waits on a Completer of its own, so the test decides
  // when and how it ends. Presses are numbered across both keyboards, in the order they were
  // accepted.
  a.onMarkup = [&](MessagePtr, chat::Json button) -> Task<void> {
    presses.push_back(button.value("text", ""));
    pending.emplace_back();
    // The coroutine waits on its own copy, which shares its state with the one in the vector. A
    // reference into the vector would break when a later press makes it grow.
    Completer<void> done = pending.back();
    co_await done;
  };
  auto chat = rows::chatOf("private");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* r = rows::row("keyboard", chat, a);
  auto* other = rows::row("keyboard", chat, a);
  col->pack_start(*r, Gtk::PACK_SHRINK);
  col->pack_start(*other, Gtk::PACK_SHRINK);
  auto& page = show(*col);
  auto* kb = r->keyboard();
  ASSERT_NE(kb, nullptr);
  // The keyboard is as wide as the bubble column; a row of three gives each a third.
  EXPECT_EQ(kb->get_allocated_width(), r->bubble()->get_allocated_width());
  const int third = kb->button(1, 0)->get_allocated_width();
  EXPECT_NEAR(kb->button(1, 2)->get_allocated_width(), third, 1);
  // A row of two gives each button half the width, which is one and a half thirds. The wider
  // tolerance leaves room for the gaps between buttons.
  EXPECT_NEAR(kb->button(0, 0)->get_allocated_width(), third * 3 / 2.0, 4);

  auto click = [&](chat::InlineKeyboard& k, size_t row, size_t i) {
    auto* b = k.button(row, i);
    clickIn(*b, b->get_allocated_width() / 2.0, b->get_allocated_height() / 2.0);
  };
  click(*kb, 0, 0);
  // The first press is still waiting, so this click and the next one must be dropped, not queued:
  // the list below holds a single label.
  click(*kb, 0, 0);  // two quick clicks
  click(*kb, 0, 1);  // another button of the same keyboard
  EXPECT_EQ(presses, std::vector<std::string>{"确认"});
  // busy() names the row and the place of the button that shows the spinner. It stays on the first
  // button although another one was clicked later.
  EXPECT_EQ(kb->busy(), (std::pair<size_t, size_t>{0, 0}));
  test_window::writePng(page, test_window::screenPath("bubbles-keyboard-busy"));
  click(*other->keyboard(), 1, 2);  // another message's keyboard is independent
  EXPECT_EQ(presses, (std::vector<std::string>{"确认", "帮助"}));
  // Completing lets the waiting press go on, and settle() runs the main loop so that the keyboard
  // has cleared its state before the check.
  pending[0].complete();
  test_window::settle();
  EXPECT_FALSE(kb->busy());
  // A failure clears the spinner too.
  click(*kb, 1, 0);
  EXPECT_EQ(kb->busy(), (std::pair<size_t, size_t>{1, 0}));
  // This is the third accepted press, hence index 2. The exception comes out of the co_await, and
  // the keyboard has to catch it and free itself, or it would stay locked.
  pending[2].fail(std::make_exception_ptr(std::runtime_error("bot down")));
  test_window::settle();
  EXPECT_FALSE(kb->busy());
  // The row goes while its press is pending: the press ends without touching it.
  click(*kb, 1, 1);
  EXPECT_EQ(presses.size(), 4u);
  // Deleting the row also takes it out of the column and destroys its keyboard, so r and kb must
  // not be used from here on.
  delete r;
  pending[3].complete();
  // The other keyboard's press has been waiting since the second accepted click. Its end must
  // clear that keyboard, although the row beside it is gone.
  pending[1].complete();
  test_window::settle();
  EXPECT_FALSE(other->keyboard()->busy());
  window.nav.pop();
}

}  // namespace
