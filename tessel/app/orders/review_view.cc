// The order review: the form of a completed order, the submitted review with the notice
// of a hidden one and its appeal, and the follow-up.
#include <memory>

#include "app/orders/feedback_forms.h"
#include "app/orders/feedback_ui.h"
#include "shared/kit/kv_text_area.h"
#include "app/orders/order_ui.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/start/appeal_prompt.h"
#include "runtime/text.h"

using feedback_forms::ReviewFormState;
using namespace page_kit;
using order_ui::small;

namespace {

// Side of a photo thumbnail and of the add tile, so both line up in one row.
constexpr int kReviewThumb = 64;
// Names the draft's slot on the page's GObject; other data stored under the same key would replace
// the draft.
constexpr const char* kFormKey = "order-feedback-review-form";

// The form's values, kept on the page so that a reload of the page, which draws it anew,
// keeps what was entered.
struct ReviewDraft {
  explicit ReviewDraft(ReviewFormState s) : form(std::move(s)) {}
  ReviewFormState form;
  // Typed text is kept here, apart from the form, and copied into it when the review is submitted.
  std::shared_ptr<std::string> comment = std::make_shared<std::string>();
  // Emitted after an edit that the view must redraw; the connected view then refills itself from
  // the form.
  sigc::signal<void()> changed;
};

// Ties the draft to the page's GObject, whose destroy callback deletes the heap-held pointer
// together with the page. ReviewFormState::of runs only on the first call, so a later order
// doesn't overwrite what was entered. The caller gets its own shared pointer, so a task that waits
// can still use the draft after the page has gone.
std::shared_ptr<ReviewDraft> draftOf(OrderDetailPage& page, const models::Order& order) {
  GObject* object = G_OBJECT(page.gobj());
  if (auto* held = static_cast<std::shared_ptr<ReviewDraft>*>(g_object_get_data(object, kFormKey))) return *held;
  auto* held = new std::shared_ptr<ReviewDraft>(std::make_shared<ReviewDraft>(ReviewFormState::of(order)));
  g_object_set_data_full(object, kFormKey, held, [](gpointer p) { delete static_cast<std::shared_ptr<ReviewDraft>*>(p); });
  return *held;
}

// A row of five star buttons in amber, filled up to the value.
Gtk::Widget* starsRow(int value, std::function<void(int)> onRate) {
  auto* r = row(0);
  r->get_style_context()->add_class("review-stars");
  for (int n = 1; n <= 5; ++n) {
    KvIconButtonOpts o;
    o.tooltip = "评分";
    o.color = KvRole::amber;
    o.size = 22;
    // A value of 3 gives three filled stars and two outlined ones; tapping star n reports n,
    // whatever the value was.
    r->pack_start(*make<KvIconButton>(n <= value ? "star" : "star_border", [onRate, n] { onRate(n); }, o), false, false);
  }
  return r;
}

// `chosen` is asked once per tag while building, so a tap shows its effect only when the caller
// draws the chips again.
Gtk::Widget* chipsWrap(const std::vector<std::string>& tags, const std::function<bool(const std::string&)>& chosen,
                       const std::function<void(const std::string&)>& onTap) {
  auto* wrap = make<Gtk::FlowBox>();
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_max_children_per_line(12);
  wrap->set_column_spacing(6);
  wrap->set_row_spacing(6);
  wrap->set_homogeneous(false);
  for (const auto& tag : tags) {
    KvChipOpts o;
    o.selected = chosen(tag);
    o.dense = true;
    o.onTap = [onTap, tag] { onTap(tag); };
    auto* chip = make<KvChip>(tag, o);
    chip->get_style_context()->add_class("review-tag");
    wrap->add(*chip);
  }
  return wrap;
}

Task<void> submitReview(OrderDetailPage* page, std::shared_ptr<ReviewDraft> draft);

// Draws the draft and writes edits back to it. Ratings, tags and photos follow one path: the
// handler changes the form, emits `changed`, and the scheduled redraw runs fill(). The handlers
// hold the draft rather than copies of its values, so a view made later continues from the same
// state.
class ReviewFormView : public Gtk::Box {
 public:
  ReviewFormView(OrderDetailPage& page, std::shared_ptr<ReviewDraft> draft)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), page_(page), draft_(std::move(draft)) {
    get_style_context()->add_class("review-form");
    auto& f = draft_->form;
    pack_start(*small("评价这一单", 16, KvRole::ink, 700), false, false);
    // The sections are packed here once and only refilled later; fill() tests the same two
    // conditions, so an unpacked box stays empty.
    if (f.merchantShown()) pack_start(merchant_, false, false);
    if (f.riderShown()) pack_start(rider_, false, false);
    comment_.set_max_length(static_cast<int>(feedback_forms::kCommentMax));
    comment_.set_placeholder_text("说说菜品和配送体验(选填)");
    comment_.set_text(*draft_->comment);
    comment_.get_style_context()->add_class("review-comment");
    // Typing is stored without emitting `changed`, as the entry already shows it and a refill
    // would be wasted on each key.
    comment_.signal_changed().connect([this] { *draft_->comment = comment_.get_text(); });
    pack_start(comment_, false, false);
    pack_start(photos_, false, false);
    auto* bottom = row(8);
    anonymous_.set_label("匿名评价(商家无法看到你是谁)");
    anonymous_.set_active(f.anonymous);
    anonymous_.signal_toggled().connect([this] { draft_->form.anonymous = anonymous_.get_active(); });
    bottom->pack_start(anonymous_, true, true);
    // The flag lives in the draft, so a view drawn anew during a submission also refuses a second
    // one.
    submit_ = kvButton("提交评价", "filled", [this] {
      if (!draft_->form.submitting) detach(submitReview(&page_, draft_));
    });
    submit_->get_style_context()->add_class("review-submit");
    bottom->pack_start(*submit_, false, false);
    pack_start(*bottom, false, false);
    fill();
    changed_ = draft_->changed.connect([this] { redraw_.schedule(); });
  }
  // The page's draft outlives this view; a connection left behind would schedule a redraw on a
  // destroyed widget.
  ~ReviewFormView() override { changed_.disconnect(); }

 private:
  // Rebuilds the sections and the photo row from the form and updates the submit button. The
  // comment entry and the anonymous box are left alone, so a redraw doesn't take the caret or the
  // focus from someone typing.
  void fill() {
    auto& f = draft_->form;
    // Holds the draft, not the view, and leads to a scheduled refill, so the button that was
    // clicked isn't destroyed during its own click.
    auto again = [d = draft_] { d->changed.emit(); };
    if (f.merchantShown())
      fillSection(merchant_, "商家", f.merchantRating, &ReviewFormState::rateMerchant, feedback_forms::kMerchantTags,
                  &ReviewFormState::hasMerchantTag, &ReviewFormState::toggleMerchantTag);
    if (f.riderShown()) {
      fillSection(rider_, "骑手", f.riderRating, &ReviewFormState::rateRider, feedback_forms::kRiderTags,
                  &ReviewFormState::hasRiderTag, &ReviewFormState::toggleRiderTag);
      rider_.pack_start(*small("配送是骑手的事,这几项只算骑手的分,不影响商家评分", 12), false, false);
    }
    kvClear(photos_);
    ApiClient& client = page_.state().client();
    for (size_t i = 0; i < f.photos.size(); ++i) {
      auto* frame = make<Gtk::Overlay>();
      frame->add(*feedback_ui::thumbnail(client, f.photos[i], kReviewThumb));
      // The index holds for this build of the row: with photos a, b and c, removing 0 moves b to
      // 0, and the refill that follows gives the buttons their new indexes.
      auto* remove = kvButton("×", "text", [d = draft_, i, again] {
        d->form.removePhoto(i);
        again();
      });
      remove->get_style_context()->add_class("review-photo-remove");
      remove->set_halign(Gtk::ALIGN_END);
      remove->set_valign(Gtk::ALIGN_START);
      frame->add_overlay(*remove);
      photos_.pack_start(*frame, false, false);
    }
    if (f.showsAddPhoto()) {
      auto* tile = make<KvTap>([this] {
        // One upload at a time: while it runs the tile stays in place with a spinner, but a tap
        // starts nothing.
        if (!draft_->form.uploading) detach(pickImage());
      });
      tile->get_style_context()->add_class("review-add-photo");
      tile->set_size_request(kReviewThumb, kReviewThumb);
      kv_style::setLocalCss(*tile, "border: 1px solid " + kv_style::paletteOf(*this).hairline.css() +
                                       "; border-radius: 8px;");
      if (f.uploading) {
        auto* spin = make<Gtk::Spinner>();
        spin->start();
        tile->add(*spin);
      } else {
        tile->add(*make<KvIcon>("add_a_photo", 24, KvRole::secondary, true));
      }
      photos_.pack_start(*tile, false, false);
    }
    submit_->set_label(f.submitting ? "提交中…" : "提交评价");
    submit_->set_sensitive(!f.submitting);
    show_all();
  }
  // One rated party: its name and stars, then its tags as chips.
  void fillSection(Gtk::Box& box, const char* who, int rating, void (ReviewFormState::*rate)(int),
                   const std::vector<std::string>& tags, bool (ReviewFormState::*has)(const std::string&) const,
                   bool (ReviewFormState::*toggle)(const std::string&)) {
    kvClear(box);
    // The handlers capture this pointer and the member pointers passed in, which lets one function
    // serve both shop and rider.
    auto d = draft_;
    auto* r = row(10);
    r->pack_start(*small(who, 14, KvRole::ink, 600), false, false);
    r->pack_start(*starsRow(rating, [d, rate](int n) {
      (d->form.*rate)(n);
      d->changed.emit();
    }), false, false);
    box.pack_start(*r, false, false);
    box.pack_start(*chipsWrap(tags, [d, has](const std::string& t) { return (d->form.*has)(t); },
                              [d, toggle](const std::string& t) {
                                // Redraws only when the toggle reports a change; a tap that
                                // returns false leaves the chips as they are.
                                if ((d->form.*toggle)(t)) d->changed.emit();
                              }),
                   false, false);
  }
  // The view may be drawn anew while the photo uploads: only the page (alive while its
  // state is mounted) and the draft are used after the wait.
  Task<void> pickImage() {
    // Keeps the state alive through the wait, so that mounted() can be asked even after the page
    // has gone.
    auto keep = feedback_ui::stateOf(page_);
    auto draft = draft_;
    // Copied into the coroutine's frame, because reading page_ after the wait would go through a
    // view that may be destroyed.
    OrderDetailPage* page = &page_;
    std::optional<std::string> url;
    std::string error;
    try {
      // The callback given to pickPhoto turns the spinner on through the draft, so whichever view
      // is current shows it.
      Task<std::optional<std::string>> pick = feedback_ui::pickPhoto(page->ctx(), keep->api(), "review", [draft] {
        draft->form.uploading = true;
        draft->changed.emit();
      });
      url = co_await pick;
    } catch (...) {
      error = order_detail::messageOf(std::current_exception());
    }
    // Cleared on each outcome, whether a photo was picked, none was, or the upload threw;
    // otherwise the tile would refuse further taps.
    draft->form.uploading = false;
    // The form is asked again, since it may have changed during the upload; a photo it no longer
    // has room for is dropped.
    if (url && draft->form.showsAddPhoto()) draft->form.photos.push_back(*url);
    draft->changed.emit();
    // The draft needed no such check because this task shares it, but the page may be used only
    // while its state is mounted.
    if (!error.empty() && keep->mounted()) page->ctx().snack("上传失败:" + error);
  }

  OrderDetailPage& page_;
  std::shared_ptr<ReviewDraft> draft_;
  Gtk::Box merchant_{Gtk::ORIENTATION_VERTICAL, 8}, rider_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry comment_;
  Gtk::Box photos_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::CheckButton anonymous_;
  Gtk::Button* submit_ = nullptr;
  IdleRedraw redraw_{[this] { fill(); }};
  sigc::connection changed_;
};

// A low shop rating with only delivery tags: "直接提交" goes on, anything else goes back.
Task<bool> confirmDeliveryOnly(PageContext ctx) {
  // Both buttons and the dialog call work with this one answer: a button closes it with its value,
  // and the wait below ends.
  Returns<bool> answer;
  auto* text = small("你选的都是配送方面的反馈 —— 配送是骑手的事,建议低分打给骑手评分,不影响商家。\n当然,如果对商家也不满意,可以直接提交。",
                     14, KvRole::ink);
  text->set_line_wrap(true);
  auto* dialog = make<KvDialog>(nullptr, *text,
                                std::vector<Gtk::Widget*>{kvButton("直接提交", "text", [answer] { answer.close(true); }),
                                                          kvButton("回去改一下", "filled", [answer] { answer.close(false); })});
  dialog->get_style_context()->add_class("review-delivery-question");
  dialog->show_all();
  const overlay::DialogOptions o;
  Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, answer, o);
  const std::optional<bool> go = co_await shown;
  // A dialog closed without a choice has no value and counts as going back, so nothing is
  // submitted by dismissing it.
  co_return go.value_or(false);
}

// Asks the delivery question if the form wants it, then posts the form and stores the returned
// review on the page's state. `page` is a plain pointer, so after each wait it may be used only
// once mounted() has been checked; the state and the draft are shared and outlast the wait.
Task<void> submitReview(OrderDetailPage* page, std::shared_ptr<ReviewDraft> draft) {
  auto keep = feedback_ui::stateOf(*page);
  if (draft->form.asksDeliveryQuestion()) {
    Task<bool> ask = confirmDeliveryOnly(page->ctx());
    const bool go = co_await ask;
    // Going back leaves the draft as it was: the comment hasn't been copied and `submitting`
    // hasn't been set.
    if (!go || !keep->mounted()) co_return;
  }
  // Copied after the question, so the form takes the text as it stands now, and before wire()
  // builds the request from it.
  draft->form.comment = *draft->comment;
  draft->form.submitting = true;
  draft->changed.emit();
  std::optional<models::Review> review;
  std::string error;
  try {
    Task<models::Review> post = keep->api().submitReview(keep->orderNo(), draft->form.wire());
    review = co_await post;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  // Reset before the mounted check and on failure too, so the button works again for another try.
  draft->form.submitting = false;
  draft->changed.emit();
  if (!keep->mounted()) co_return;
  if (!review) {
    page->ctx().snack(error);  // the form keeps everything entered
    co_return;
  }
  // With a review in the state, reviewArea() returns the display instead of the form the next time
  // the page is drawn.
  keep->_review = std::move(review);
  keep->changed.emit();
}

Gtk::Widget* reviewDisplay(const models::Review& r) {
  auto* col = column(6);
  col->get_style_context()->add_class("review-display");
  col->pack_start(*small("我的评价", 16, KvRole::ink, 700), false, false);
  col->pack_start(*small("商家 " + feedback_forms::starText(r.merchantRating), 15, KvRole::amber), false, false);
  // The rider's line appears only with a rider rating, since an order may be reviewed for the shop
  // alone.
  if (r.riderRating)
    col->pack_start(*small("骑手 " + feedback_forms::starText(*r.riderRating), 15, KvRole::amber), false, false);
  if (!r.comment.empty()) {
    auto* comment = small(r.comment, 14, KvRole::ink);
    comment->set_line_wrap(true);
    col->pack_start(*comment, false, false);
  }
  return make<KvCard>(*col);
}

Gtk::Widget* hiddenNotice(OrderDetailPage& page) {
  // The tint is resolved from the page's palette now, so a notice built later picks up the palette
  // of that time.
  auto* box = feedback_ui::tintedBox(brand::roleColor(KvRole::accentSoft, kv_style::paletteOf(page)), 8, 1.0);
  box->get_style_context()->add_class("review-hidden-notice");
  auto* head = row(8);
  head->pack_start(*make<KvIcon>("visibility_off", 18, KvRole::accent), false, false);
  head->pack_start(*small("这条评价目前不显示在店铺页", 14, KvRole::accent, 700), false, false);
  box->pack_start(*head, false, false);
  auto* text = small("商家就这条评价提出了申诉,平台复核后认定应当隐藏,它也不再计入店铺评分。如果你不认同,可以在 72 小时内申诉,平台会再核一次;改判就恢复显示、重新计入评分。",
                     13);
  text->set_line_wrap(true);
  box->pack_start(*text, false, false);
  // The handler keeps a reference to the page, so the notice must be placed inside that page and
  // not outlive it.
  auto* appeal = feedback_ui::iconButton("gavel", "我不认同,申诉", "outlined",
                                         [&page] { detach(order_feedback::appealHiddenReview(page)); });
  appeal->set_hexpand(false);
  appeal->set_halign(Gtk::ALIGN_START);
  box->pack_start(*appeal, false, false);
  return box;
}

}  // namespace

namespace order_feedback {

// Chooses by what the state holds. Without an order it returns null, which the caller must handle;
// without a review it returns the form on the page's draft; with one it returns the display, below
// the notice if the review is hidden.
Gtk::Widget* reviewArea(OrderDetailPage& page) {
  auto& state = page.state();
  if (!state._order) return nullptr;
  if (!state._review) return make<KvCard>(*make<ReviewFormView>(page, draftOf(page, *state._order)));
  auto* col = column(10);
  if (state._review->hidden) col->pack_start(*hiddenNotice(page), false, false);
  col->pack_start(*reviewDisplay(*state._review), false, false);
  return col;
}

// Returns null without a review, and also once appendAt is set, so a review with its follow-up
// offers no second one.
Gtk::Widget* followUpReviewButton(OrderDetailPage& page) {
  const auto& review = page.state()._review;
  if (!review || review->appendAt) return nullptr;
  auto* b = feedback_ui::iconButton("rate_review", "追评(7 天内一次)", "outlined",
                                    [&page] { detach(followUpReview(page)); });
  b->get_style_context()->add_class("review-follow-up");
  return b;
}

Task<void> followUpReview(OrderDetailPage& page) {
  auto keep = feedback_ui::stateOf(page);
  if (!keep->_review) co_return;
  // Copied before the waits, since the state's review can be replaced while the dialog is open.
  const int64_t id = keep->_review->id;
  // The field writes into this shared string, so the text can be read after the dialog and its
  // field have gone.
  auto text = std::make_shared<std::string>();
  auto* field = make<KvTextArea>("吃完过了几天,再补充点感受…", KvTextAreaOpts{.lines = 3, .maxChars = feedback_forms::kFollowUpMax});
  field->changed.connect([text](const std::string& t) { *text = t; });
  field->get_style_context()->add_class("review-follow-up-field");
  field->set_size_request(320, -1);
  Task<std::optional<bool>> asked = page.ctx().ask("追评", *field, "取消", "提交");
  const std::optional<bool> go = co_await asked;
  // Cancelling gives false and dismissing gives no value; both end here with nothing sent.
  if (!go.value_or(false) || !keep->mounted()) co_return;
  std::optional<models::Review> updated;
  std::string error;
  try {
    Task<models::Review> post = keep->api().appendReview(id, text::trim(*text));
    updated = co_await post;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  if (!keep->mounted()) co_return;
  if (!updated) {
    page.ctx().snack(error);
    co_return;
  }
  // The whole review is replaced by the reply, so once that carries appendAt the follow-up button
  // is not built again.
  keep->_review = std::move(updated);
  keep->changed.emit();
}

// Asks for a reason, posts it with the review's id and reports the result in a snack. It changes
// neither the stored review nor its hidden flag, so the notice stays after an appeal is sent.
Task<void> appealHiddenReview(OrderDetailPage& page) {
  auto keep = feedback_ui::stateOf(page);
  if (!keep->_review) co_return;
  const int64_t id = keep->_review->id;
  Task<std::optional<std::string>> asked =
      appeal_prompt::askAppealReason(page.ctx(), "例如:我写的是真实经历,有照片为证",
                                     "平台会重新复核。改判的话评价恢复显示,并重新计入店铺评分。", "申诉:我的评价不该被隐藏");
  const std::optional<std::string> reason = co_await asked;
  // No reason means that the prompt was left without an answer, so nothing is posted.
  if (!reason || !keep->mounted()) co_return;
  std::string error;
  try {
    Task<nlohmann::ordered_json> post = keep->api().submitAppeal(*reason, id, "review_hidden");
    // The reply's content isn't used; returning without an exception is what counts as accepted.
    co_await post;
  } catch (...) {
    error = order_detail::messageOf(std::current_exception());
  }
  if (!keep->mounted()) co_return;
  // An empty `error` stands for success here, as there is no returned review to test.
  page.ctx().snack(error.empty() ? "申诉已提交,平台复核后通知你" : error);
}

}  // namespace order_feedback
