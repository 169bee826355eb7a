// The complaint form and card, the review form, the review with its follow-up and the
// hidden notice with its appeal, on the order page in a real window against the fake
// platform, with a screenshot of each for review.
#include <gtest/gtest.h>

#include <deque>

#include "app/orders/order_feedback.h"
#include "app/orders/order_detail_page.h"
#include "feedback_fixture.h"
#include "runtime/lifecycle.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;

// Fixture for these tests. A test fills in orders() on the fake platform, opens the order page in
// the window `w`, drives it with pointer and key events, then checks both what is shown and which
// requests arrived. The photo picker is replaced, so no file dialog opens, and `hold` and
// `failUpload` decide how each pick ends.
class FeedbackPages : public FeedbackTest {
 protected:
  FeedbackPages() {
    kv_style::installTheme();
    // The lifecycle state outlives a single test, so it is put in the foreground here whatever an
    // earlier test left behind.
    lifecycle::state().set(lifecycle::State::resumed);
    // The gallery: each pick uploads a small image, unless a test holds or fails it.
    order_feedback::setPhotoPicker([this](const PageContext&, ApiClient& client, std::string purpose,
                                          std::function<void()> onUploading) -> Task<std::optional<std::string>> {
      // The lambda only forwards to pick() and is not a coroutine itself: the running task keeps
      // `this` and its own parameters, not the lambda's captures.
      return pick(client, std::move(purpose), std::move(onUploading));
    });
  }
  // The installed picker holds `this`, so it has to be removed before the fixture goes, or a later
  // pick would call into a dead object.
  ~FeedbackPages() override { order_feedback::setPhotoPicker(nullptr); }

  // Stands in for choosing and uploading one photo. The strings and callbacks are taken by value
  // because the coroutine may sleep at the gate long after its caller's arguments are gone. A
  // throw stands for a failed upload, a returned URL for a finished one.
  Task<std::optional<std::string>> pick(ApiClient& client, std::string purpose, std::function<void()> onUploading) {
    // Recorded before anything can wait or throw, so held and failed picks are listed too.
    purposes.push_back(purpose);
    // Called before the gate, so a held pick leaves the form in its uploading state for the test
    // to look at.
    onUploading();
    if (hold) {
      Completer<void> gate;
      // The deque gets a copy of the completer; completing that copy in release() is what wakes
      // the wait on `gate` below.
      gates.push_back(gate);
      co_await gate;
    }
    // Read after the gate, so a test may still change `failUpload` while the pick is held.
    if (failUpload) throw ApiException(500, "图片服务暂不可用");
    const std::vector<uint8_t> bytes = {0xff, 0xd8, 0xff, 0xd9};
    Task<std::string> up = client.uploadImage(bytes, "photo.jpg", purpose);
    std::string url = co_await up;
    co_return url;
  }

  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  bool waitFor(const std::string& text) { return test_loop::runUntil([&] { return shows(text); }); }
  bool gone(const std::string& text) { return test_loop::runUntil([&] { return !shows(text); }); }
  // Pushes the page for order `no` and waits for `ready`, which should be a text that appears only
  // once the order has loaded. A missing text is reported with EXPECT, because ASSERT cannot be
  // used in a function that returns a value; the test then runs on.
  OrderDetailPage& open(const std::string& no, const std::string& ready) {
    auto* page = new OrderDetailPage(c, no);
    detach(w.nav.push(page));
    test_window::settle();
    EXPECT_TRUE(waitFor(ready)) << ready;
    return *page;
  }
  // The list is a snapshot. The page may rebuild its widgets after a tap or a load, so the tests
  // ask again instead of keeping pointers.
  std::vector<Gtk::Widget*> ofClass(const std::string& cls) { return widget_texts::ofClass(w.win, cls); }
  // Finds the first shown button whose label is exactly `label`, or null. A button that changes
  // its label, say while it is busy, is therefore not found under the old one.
  Gtk::Button* button(const std::string& label) {
    for (Gtk::Widget* x : widget_texts::shown(w.win))
      if (auto* b = dynamic_cast<Gtk::Button*>(x); b && b->get_label() == label) return b;
    return nullptr;
  }
  // A snackbar lies over the middle of the page until it goes: the user waits it out.
  void snackGone() {
    if (w.host.currentSnackbarText()) w.host.hideCurrentSnackbar();
    test_window::settle();
  }
  // Presses a button by its label. A failed ASSERT leaves only this helper, not the calling test,
  // so tests first wait for a button that appears late.
  void tap(const std::string& label) {
    Gtk::Button* b = button(label);
    ASSERT_NE(b, nullptr) << label;
    snackGone();
    pointer::reveal(*b);
    pointer::press(*b);
    test_window::settle();
  }
  // Presses the widget at index `i` among those of a style class, counted from 0 in the order
  // ofClass() returns them.
  void tapClass(const std::string& cls, size_t i = 0) {
    auto found = ofClass(cls);
    ASSERT_GT(found.size(), i) << cls;
    snackGone();
    pointer::reveal(*found[i]);
    pointer::press(*found[i]);
    test_window::settle();
  }
  // Types into the first text view under a widget of the class.
  void type(const std::string& cls, const std::string& text) {
    auto found = ofClass(cls);
    ASSERT_FALSE(found.empty()) << cls;
    for (Gtk::Widget* x : widget_texts::shown(*found[0]))
      if (auto* v = dynamic_cast<Gtk::TextView*>(x)) {
        // Typed as a user types: the field takes the focus from the pointer, all selected.
        pointer::reveal(*v);
        ASSERT_TRUE(pointer::press(*v));
        pointer::key(*v, GDK_KEY_a, GDK_CONTROL_MASK);  // what it holds gives way
        pointer::type(*v, text);
        // Only the first text view is filled; falling out of the loop means there was none, which
        // is a failure.
        return;
      }
    ADD_FAILURE() << "no text view in " << cls;
  }
  std::optional<std::string> snackbar() { return w.host.currentSnackbarText(); }
  // Waits for the snackbar, hiding the older ones that stand before it in the queue.
  bool waitSnack(const std::string& text) {
    // Succeeds only on the exact text and leaves that snackbar standing. The next tap() or
    // tapClass() takes it away.
    return test_loop::runUntil([&] {
      if (snackbar() && snackbar() != text) w.host.hideCurrentSnackbar();
      return snackbar() == text;
    });
  }
  void shot(const std::string& name) {
    // The pause between the two settles gives late drawing time to finish before the picture is
    // taken.
    test_window::settle();
    test_loop::spin(200ms);
    test_window::settle();
    test_window::screenshot(w.win, "feedback_" + name);
  }
  // Completes the held picks, oldest first. It does not touch `hold`, so a pick started afterwards
  // waits again until the test clears the flag.
  void release() {
    while (!gates.empty()) {
      gates.front().complete();
      gates.pop_front();
    }
  }

  bool hold = false, failUpload = false;
  std::deque<Completer<void>> gates;
  std::vector<std::string> purposes;
  // Declared before the window, so animations are already off when the window is built and stay
  // off until it is destroyed.
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  // Built from `api` and `w`, so it must come after the window.
  test_pages::Context c{api, w};
};

// Walks one form through its refusals, a held upload, a failed upload, the photo limit and a
// server error without ever reopening it. The final request can hold all the input only if none of
// those steps lost any.
TEST_F(FeedbackPages, FoodSafetyFormKeepsItsInputUntilFiled) {
  const std::string no = addOrder("delivered");
  auto& page = open(no, "确认收货");
  detach(order_feedback::applyFoodSafety(page));
  ASSERT_TRUE(waitFor("食品安全投诉"));
  // Refusals keep the form open with what was entered.
  tapClass("food-safety-submit");
  EXPECT_TRUE(waitSnack("请描述具体情况(至少 4 个字)"));
  // The next refusal has the same text. With this one hidden, the second wait can be met only by a
  // new snackbar.
  w.host.hideCurrentSnackbar();
  // Six characters as typed but three once the blanks are trimmed, so it is still under the
  // minimum of four. In UTF-8 those three take nine bytes, so the check has to count characters
  // and not bytes.
  type("food-safety-form", "  有异物 ");
  tapClass("food-safety-submit");
  EXPECT_TRUE(waitSnack("请描述具体情况(至少 4 个字)"));
  type("food-safety-form", "汤里有一根头发");
  w.host.hideCurrentSnackbar();
  // A medical document first: while it uploads both add buttons wait.
  hold = true;
  tapClass("food-safety-add-medical");
  // Waits for the label and for the gate: the label shows that the form has reacted, and the gate
  // ensures that release() has a pick to complete.
  ASSERT_TRUE(test_loop::runUntil([&] {
    auto f = ofClass("food-safety-add-food");
    return f.size() == 1 && static_cast<Gtk::Button*>(f[0])->get_label() == "上传中…" && !gates.empty();
  }));
  auto food = ofClass("food-safety-add-food"), medical = ofClass("food-safety-add-medical");
  ASSERT_EQ(food.size(), 1u);
  EXPECT_EQ(static_cast<Gtk::Button*>(food[0])->get_label(), "上传中…");
  EXPECT_FALSE(food[0]->get_sensitive());
  EXPECT_FALSE(medical[0]->get_sensitive());
  // Clearing `hold` alone would not free this pick, which has already passed that check; the gate
  // must be completed. The flag is then cleared so that later picks run straight through.
  release();
  hold = false;
  ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("feedback-thumb").size() == 1; }));
  tapClass("food-safety-submit");
  // The one thumbnail so far is the medical document, and that does not count as a photo of the
  // food.
  EXPECT_TRUE(waitSnack("食安投诉必须上传问题食品照片"));
  // A failed upload is silent and adds nothing.
  failUpload = true;
  tapClass("food-safety-add-food");
  // The button becoming usable again marks the end of the failed pick. The size is checked first
  // so that index 0 is never read from an empty list.
  ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("food-safety-add-food").size() == 1 &&
                                               ofClass("food-safety-add-food")[0]->get_sensitive(); }));
  EXPECT_EQ(ofClass("feedback-thumb").size(), 1u);
  failUpload = false;
  // Six food photos: "选图片" goes, "添加" stays.
  for (int i = 0; i < 6; ++i) {
    tapClass("food-safety-add-food");
    // The medical thumbnail is already there, so the count runs from 2 at i = 0 to 7 at i = 5.
    // Waiting each time lets the next tap find the button enabled again.
    ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("feedback-thumb").size() == size_t(i) + 2; })) << i;
  }
  EXPECT_TRUE(ofClass("food-safety-add-food").empty());
  EXPECT_EQ(ofClass("food-safety-add-medical").size(), 1u);
  // Food photos and medical documents are uploaded under the same purpose; only the request's two
  // lists tell them apart.
  for (const auto& p : purposes) EXPECT_EQ(p, "food_safety");
  shot("food_safety_form");
  // The server refuses: its message shows and nothing entered is lost.
  fp.fault("POST", "/food-safety", fake::Fault::reply(409, R"({"detail":"投诉通道维护中,稍后再试"})"));
  tapClass("food-safety-submit");
  EXPECT_TRUE(waitSnack("投诉通道维护中,稍后再试"));
  // The sheet is still open with its seven thumbnails, one medical and six food, and the fake
  // platform has stored no report.
  EXPECT_EQ(w.host.modalCount(), 1u);
  EXPECT_EQ(ofClass("feedback-thumb").size(), 7u);
  EXPECT_TRUE(orders().foodSafety.find(no) == orders().foodSafety.end());
  fp.clearFaults();
  // Submitted again with nothing re-entered, so the body checked below comes from what the form
  // kept through the 409.
  tapClass("food-safety-submit");
  EXPECT_TRUE(waitSnack("食安投诉已提交,平台加急处理;核实成立全额退款(含配送费)"));
  EXPECT_EQ(w.host.modalCount(), 0u);
  const auto sent = nlohmann::json::parse(lastBody("POST", "/food-safety"));
  EXPECT_EQ(sent["order_no"], no);
  // No kind was picked in this test, so this is the form's preselected one.
  EXPECT_EQ(sent["kind"], "foreign_object");
  EXPECT_EQ(sent["description"], "汤里有一根头发");
  EXPECT_EQ(sent["images"].size(), 6u);
  EXPECT_EQ(sent["medical_urls"].size(), 1u);
  // The reload brings the card of the new report.
  EXPECT_TRUE(waitFor("食品安全投诉 · 平台受理中"));
  EXPECT_TRUE(shows("食安投诉不经商家,由平台直接处理。处理完会推送通知你。"));
  shot("food_safety_card_open");
}

// Follows a report from a chosen kind through the platform's decision to the card that shows it,
// then checks that closing the sheet unsubmitted sends nothing.
TEST_F(FeedbackPages, FoodSafetyKindAndCards) {
  const std::string no = addOrder("completed");
  auto& page = open(no, "再来一单");
  detach(order_feedback::applyFoodSafety(page));
  ASSERT_TRUE(waitFor("食用后身体不适"));
  for (Gtk::Widget* x : ofClass("food-safety-kind"))
    if (auto* r = dynamic_cast<Gtk::RadioButton*>(x); r->get_label() == "食用后身体不适") {
      pointer::reveal(*r);
      EXPECT_TRUE(pointer::press(*r));
      EXPECT_TRUE(r->get_active());
    }
  type("food-safety-form", "吃完肚子疼了一晚上");
  tapClass("food-safety-add-food");
  ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("feedback-thumb").size() == 1; }));
  tapClass("food-safety-submit");
  ASSERT_TRUE(waitFor("食品安全投诉 · 平台受理中"));
  EXPECT_EQ(nlohmann::json::parse(lastBody("POST", "/food-safety"))["kind"], "sick");
  EXPECT_EQ(orders().foodSafety[no]["status"], "open");
  // The platform decides; the next reload shows it with its latest note.
  orders().foodSafety[no]["status"] = "confirmed";
  // Written straight into the fake platform's data, so the page learns of it only through the
  // refresh below. The last entry is the latest: its note is shown on the card and the earlier one
  // is not.
  orders().foodSafety[no]["actions"] = {{{"note", "已受理"}}, {{"note", "核实成立,已全额退款(含配送费)"}}};
  detach(page.state().refresh());
  ASSERT_TRUE(waitFor("食品安全投诉 · 投诉成立,平台已处理"));
  EXPECT_TRUE(shows("核实成立,已全额退款(含配送费)"));
  EXPECT_FALSE(shows("已受理"));
  // The explanation belongs to an open report and goes once the platform has decided.
  EXPECT_FALSE(shows("食安投诉不经商家,由平台直接处理。处理完会推送通知你。"));
  shot("food_safety_card_confirmed");
  // A dismissed sheet sends nothing.
  detach(order_feedback::applyFoodSafety(page));
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.modalCount() == 1; }));
  // This test has already filed one report, so the count is compared with its earlier value and
  // not with zero.
  const size_t before = fp.requestsTo("POST", "/food-safety").size();
  w.host.closeTop();
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("POST", "/food-safety").size(), before);
}

// The order has a rider, so the form asks for both ratings. Photos and comment must come through a
// failed upload and a failed submission, and reach the server on the second try.
TEST_F(FeedbackPages, ReviewFormSubmitsAndKeepsInputOnFailure) {
  const std::string no = addOrder("completed", {{"rider_id", 7}});
  open(no, "评价这一单");
  EXPECT_TRUE(shows("商家"));
  EXPECT_TRUE(shows("骑手"));
  EXPECT_TRUE(shows("配送是骑手的事,这几项只算骑手的分,不影响商家评分"));
  // The shop's and the rider's tags together; an errand order without a rider shows none of them.
  EXPECT_EQ(ofClass("review-tag").size(), 16u);
  // Photos: three hide the add tile; removing one brings it back; a failed upload says so.
  for (int i = 0; i < 3; ++i) {
    tapClass("review-add-photo");
    ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("feedback-thumb").size() == size_t(i) + 1; })) << i;
  }
  EXPECT_TRUE(ofClass("review-add-photo").empty());
  // Index 1 is the middle one of three photos, so two remain and the add tile has room again.
  tapClass("review-photo-remove", 1);
  ASSERT_TRUE(test_loop::runUntil([&] { return ofClass("review-add-photo").size() == 1; }));
  failUpload = true;
  tapClass("review-add-photo");
  // Unlike the food safety form, this one reports a failed upload, putting its own words before
  // the exception's message.
  EXPECT_TRUE(waitSnack("上传失败:图片服务暂不可用"));
  failUpload = false;
  EXPECT_EQ(ofClass("feedback-thumb").size(), 2u);
  for (const auto& p : purposes) EXPECT_EQ(p, "review");
  // Three picks got as far as uploading. The failed one throws before it calls uploadImage(), so
  // it adds no request.
  EXPECT_GE(fp.requestsTo("POST", "/upload").size(), 3u);
  // Typed comment; a failed submission keeps it.
  auto comment = ofClass("review-comment");
  ASSERT_EQ(comment.size(), 1u);
  // This press does not go through a tap helper, so the snackbar of the failed upload has to be
  // cleared by hand.
  snackGone();
  ASSERT_TRUE(pointer::press(*comment[0]));
  pointer::key(*comment[0], GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(*comment[0], " 好吃 ");
  shot("review_form");
  fp.fault("POST", "/orders/{no}/review", fake::Fault::reply(500, R"({"detail":"评价服务繁忙"})"));
  tapClass("review-submit");
  EXPECT_TRUE(waitSnack("评价服务繁忙"));
  // The submission is over once the button carries its normal label again; only then is the kept
  // input checked.
  ASSERT_TRUE(test_loop::runUntil([&] { return button("提交评价") != nullptr; }));
  // The field keeps the blanks as typed. Trimming happens only in the request, where the comment
  // arrives as "好吃".
  EXPECT_EQ(static_cast<Gtk::Entry*>(ofClass("review-comment")[0])->get_text(), " 好吃 ");
  EXPECT_EQ(ofClass("feedback-thumb").size(), 2u);
  fp.clearFaults();
  tapClass("review-submit");
  ASSERT_TRUE(waitFor("我的评价"));
  const auto sent = nlohmann::json::parse(lastBody("POST", "/orders/" + no + "/review"));
  // No star was pressed, so both ratings go out at their starting value of five.
  EXPECT_EQ(sent["merchant_rating"], 5);
  EXPECT_EQ(sent["rider_rating"], 5);
  EXPECT_EQ(sent["comment"], "好吃");
  EXPECT_EQ(sent["image_urls"].size(), 2u);
  EXPECT_TRUE(shows("商家 ★★★★★"));
  EXPECT_TRUE(shows("骑手 ★★★★★"));
  EXPECT_TRUE(shows("好吃"));
  EXPECT_TRUE(shows("追评(7 天内一次)"));
  EXPECT_FALSE(shows("评价这一单"));
}

// The shop gets three stars but the only complaint picked is about delivery, so the form asks
// before it sends. Going back must send nothing and keep the choices; submitting anyway must send
// them unchanged.
TEST_F(FeedbackPages, DeliveryOnlyFeedbackIsAskedFirst) {
  const std::string no = addOrder("completed", {{"rider_id", 7}});
  open(no, "评价这一单");
  const std::string path = "/orders/" + no + "/review";
  // Three stars for the shop (third star of the first row), only a rider tag.
  auto stars = widget_texts::shown(*ofClass("review-stars")[0]);
  std::vector<Gtk::Button*> starButtons;
  for (Gtk::Widget* x : stars)
    if (auto* b = dynamic_cast<Gtk::Button*>(x)) starButtons.push_back(b);
  ASSERT_EQ(starButtons.size(), 5u);
  // Index 2 is the third star and gives a rating of 3.
  pointer::reveal(*starButtons[2]);
  EXPECT_TRUE(pointer::press(*starButtons[2]));
  test_window::settle();
  for (Gtk::Widget* x : ofClass("review-tag"))
    if (static_cast<KvChip*>(x)->label().get_text() == "送得慢") {
      pointer::reveal(*x);
      EXPECT_TRUE(pointer::press(*x));
    }
  test_window::settle();
  tapClass("review-submit");
  // One wait for either sign of the question: the text alone may not be what shows first.
  ASSERT_TRUE(test_loop::runUntil([&] {
    return shows("当然,如果对商家也不满意,可以直接提交。") || !ofClass("review-delivery-question").empty();
  }));
  shot("review_delivery_question");
  tap("回去改一下");
  // A request that must not happen cannot be waited for, so the loop runs for a while to let a
  // wrong one show up.
  test_loop::spin(100ms);
  EXPECT_TRUE(fp.requestsTo("POST", path).empty());
  EXPECT_TRUE(shows("评价这一单"));
  // Nothing is chosen again, so the question returning shows that the stars and the tag were kept.
  tapClass("review-submit");
  ASSERT_TRUE(test_loop::runUntil([&] { return button("直接提交") != nullptr; }));
  tap("直接提交");
  ASSERT_TRUE(waitFor("我的评价"));
  const auto sent = nlohmann::json::parse(lastBody("POST", path));
  EXPECT_EQ(sent["merchant_rating"], 3);
  // The tag goes into the rider's list only, and the shop's list is sent empty instead of being
  // left out.
  EXPECT_EQ(sent["tags"], nlohmann::json::array());
  EXPECT_EQ(sent["rider_tags"], nlohmann::json::array({"送得慢"}));
  EXPECT_TRUE(shows("商家 ★★★☆☆"));
}

// With neither shop nor rider to rate, the form is left with the comment and the photos.
TEST_F(FeedbackPages, ErrandWithoutRiderRatesOnlyTheWhole) {
  const std::string no = addOrder("completed", {{"order_kind", "errand"}, {"merchant_id", 0}});
  open(no, "评价这一单");
  EXPECT_TRUE(ofClass("review-stars").empty());
  EXPECT_TRUE(ofClass("review-tag").empty());
  EXPECT_EQ(ofClass("review-comment").size(), 1u);
  EXPECT_EQ(ofClass("review-add-photo").size(), 1u);
  tapClass("review-submit");
  ASSERT_TRUE(waitFor("我的评价"));
  // Compared as text, which also fixes the order of the keys and the fields sent empty. The rating
  // is still sent as 5, and there is no rider_rating key at all.
  EXPECT_EQ(lastBody("POST", "/orders/" + no + "/review"),
            R"({"merchant_rating":5,"comment":"","image_urls":[],"tags":[],"rider_tags":[],"is_anonymous":false})");
  EXPECT_TRUE(shows("商家 ★★★★★"));
  EXPECT_FALSE(shows("骑手 ★★★★★"));
}

TEST_F(FeedbackPages, FollowUpOnceAndItsFailure) {
  const std::string no = addOrder("completed");
  // The review is put straight into the fake platform's data, so the page finds it on its first
  // load without the form being used.
  orders().reviews[no] = {{"id", 4242}, {"merchant_rating", 4}, {"comment", "不错"}, {"created_at", fake::stamp(-60)}};
  orders().orders[no]["has_review"] = true;
  auto& page = open(no, "追评(7 天内一次)");
  EXPECT_TRUE(shows("商家 ★★★★☆"));
  shot("review_with_follow_up_button");
  // Refused by the server: the message shows, the button stays.
  fp.fault("POST", "/reviews/{id}/append", fake::Fault::reply(409, R"({"detail":"评价超过 7 天,不能追评了"})"));
  // Called directly here; the second round below opens the same dialog through its button.
  detach(order_feedback::followUpReview(page));
  ASSERT_TRUE(waitFor("吃完过了几天,再补充点感受…"));
  type("review-follow-up-field", "还行");
  tap("提交");
  EXPECT_TRUE(waitSnack("评价超过 7 天,不能追评了"));
  // The refused text was not stored, so the one follow-up is still to be used.
  EXPECT_TRUE(shows("追评(7 天内一次)"));
  fp.clearFaults();
  // Blanks only still go, as an empty text; then the button goes.
  tapClass("review-follow-up");
  ASSERT_TRUE(waitFor("吃完过了几天,再补充点感受…"));
  type("review-follow-up-field", "   ");
  shot("follow_up_dialog");
  tap("提交");
  ASSERT_TRUE(gone("追评(7 天内一次)"));
  // The three blanks are trimmed to an empty string, and the address uses the review's id, not the
  // order number.
  EXPECT_EQ(lastBody("POST", "/reviews/4242/append"), R"({"content":"","images":[]})");
  EXPECT_TRUE(orders().reviews[no].contains("append_at"));
}

// The shop's page does not show this review, but its writer still sees it here, with a notice and
// a way to appeal.
TEST_F(FeedbackPages, HiddenReviewNoticeAndAppeal) {
  const std::string no = addOrder("completed", {{"rider_id", 7}});
  orders().reviews[no] = {{"id", 5151}, {"merchant_rating", 1}, {"rider_rating", 4}, {"comment", "菜是凉的"},
                          {"hidden", true}, {"created_at", fake::stamp(-60)}};
  auto& page = open(no, "这条评价目前不显示在店铺页");
  EXPECT_TRUE(shows("商家 ★☆☆☆☆"));
  EXPECT_TRUE(shows("骑手 ★★★★☆"));
  // The notice stands above the review.
  std::vector<std::string> texts = widget_texts::texts(w.win);
  // Gives the position of a text in the list of shown texts. A text that is not found gets the
  // list's size, so a missing notice fails the comparison below.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(at("这条评价目前不显示在店铺页"), at("我的评价"));
  shot("review_hidden_notice");
  tap("我不认同,申诉");
  ASSERT_TRUE(waitFor("申诉:我的评价不该被隐藏"));
  type("kv-appeal-field", "  我写的都是真实经历,有照片  ");
  tap("提交申诉");
  EXPECT_TRUE(waitSnack("申诉已提交,平台复核后通知你"));
  // The appeal names the review by its id, and the reason is sent without its outer blanks.
  EXPECT_EQ(lastBody("POST", "/appeals"),
            R"({"target_type":"review_hidden","target_id":5151,"reason":"我写的都是真实经历,有照片","images":[]})");
  // Filing an appeal does not lift the hiding, so the notice stays.
  EXPECT_TRUE(shows("这条评价目前不显示在店铺页"));
  // A failed appeal shows the server's message.
  fp.fault("POST", "/appeals", fake::Fault::reply(409, R"({"detail":"已经申诉过了"})"));
  detach(order_feedback::appealHiddenReview(page));
  ASSERT_TRUE(waitFor("申诉:我的评价不该被隐藏"));
  type("kv-appeal-field", "再申诉一次看看吧");
  tap("提交申诉");
  EXPECT_TRUE(waitSnack("已经申诉过了"));
}

// Without the hidden flag there is no notice, and a review that already has append_at offers no
// second follow-up. Both are checked after the review has appeared, so an unloaded page cannot
// pass.
TEST_F(FeedbackPages, VisibleReviewHasNoNotice) {
  const std::string no = addOrder("completed");
  orders().reviews[no] = {{"id", 6161}, {"merchant_rating", 5}, {"append_at", fake::stamp(-5)}, {"created_at", fake::stamp(-60)}};
  open(no, "我的评价");
  EXPECT_FALSE(shows("这条评价目前不显示在店铺页"));
  EXPECT_FALSE(shows("追评(7 天内一次)"));
}

}  // namespace
