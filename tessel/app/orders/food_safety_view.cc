// The food-safety complaint: its form in a sheet over the order page, and the status
// card of the order's report.
#include <memory>

#include "app/orders/feedback_forms.h"
#include "app/orders/feedback_ui.h"
#include "shared/kit/kv_text_area.h"
#include "app/orders/order_ui.h"
#include "runtime/weak_guard.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "runtime/text.h"

using feedback_forms::FoodSafetyForm;
using namespace page_kit;
using order_ui::small;

namespace {

constexpr int kFoodThumb = 56;

// The form: kinds, description, the two photo lists and the red submit button. A refused
// or failed submission keeps everything entered; only a filed complaint closes it.
class FoodSafetySheet : public Gtk::Box {
 public:
  // Builds the fixed widgets once. The photo rows are members that start empty and are filled by
  // fillRows at the end, the same method that later redraws them, so first and later drawings
  // cannot differ.
  FoodSafetySheet(const PageContext& ctx, ApiClient& client, std::string orderNo, Returns<bool> done)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), ctx_(ctx), client_(client), orderNo_(std::move(orderNo)), done_(done) {
    get_style_context()->add_class("food-safety-form");
    set_margin_start(20);
    set_margin_end(20);
    set_margin_top(16);
    set_margin_bottom(16);
    pack_start(*small("食品安全投诉", 17, KvRole::red, 700), false, false);
    pack_start(*small("不经商家、直达平台加急处理;核实成立全额退款(含配送费),由商家承担", 12), false, false);
    // Passed to each radio button in turn, so that they all join one group and exactly one kind
    // stays chosen.
    Gtk::RadioButton::Group group;
    for (size_t i = 0; i < feedback_forms::kFoodSafetyKinds.size(); ++i) {
      auto* radio = make<Gtk::RadioButton>(group, feedback_forms::kFoodSafetyKinds[i].label);
      radio->get_style_context()->add_class("food-safety-kind");
      radio->set_active(i == form_->kind);
      // GTK emits toggled on the button switched off as well as on the one switched on. Testing
      // get_active lets just the new choice write its index: going from kind 0 to kind 2 fires
      // both handlers, and the one holding 2 stores it.
      radio->signal_toggled().connect([this, radio, i] {
        if (radio->get_active()) form_->kind = i;
      });
      pack_start(*radio, false, false);
    }
    auto* description = make<KvTextArea>("描述情况(何时食用、发现了什么、身体状况等)",
                                         KvTextAreaOpts{.lines = 3, .maxChars = feedback_forms::kFoodSafetyTextMax});
    description->setText(*description_);
    // The handler owns a share of the string instead of pointing at the sheet. The text reaches
    // form_->description later, in submit.
    description->changed.connect([keep = description_](const std::string& t) { *keep = t; });
    pack_start(*description, false, false);
    pack_start(*small("问题食品照片(必传):", 12), false, false);
    pack_start(foodRow_, false, false);
    pack_start(*small("医疗凭证(选传,食用后不适建议附上):", 12), false, false);
    pack_start(medicalRow_, false, false);
    auto* send = kvButton("提交食安投诉", "filled", [this] { submit(); });
    send->get_style_context()->add_class("food-safety-submit");
    // The red comes from the current palette, and background-image is cleared so that a theme
    // image cannot cover it.
    kv_style::setLocalCss(*send, "background-color: " +
                                       brand::roleColor(KvRole::red, kv_style::paletteOf(*this)).css() +
                                       "; background-image: none; color: #ffffff;");
    pack_start(*send, false, false);
    fillRows();
    show_all();
  }
  FoodSafetyForm& form() { return *form_; }

 private:
  // Both rows read the same uploading flag, so an upload for one list disables the add button of
  // the other too.
  void fillRows() {
    fillRow(foodRow_, form_->foodPhotos, form_->showsFoodButton(), "选图片", "photo_camera", false);
    fillRow(medicalRow_, form_->medicalDocs, form_->showsMedicalButton(), "添加", "medical_information", true);
  }
  void fillRow(Gtk::Box& row, const std::vector<std::string>& urls, bool withButton, const std::string& label,
               const std::string& icon, bool medical) {
    // Destroys the old thumbnails and the add button. After construction this is reached through
    // redraw_, because the tapped button may still be running its handler.
    kvClear(row);
    for (const auto& url : urls) row.pack_start(*feedback_ui::thumbnail(client_, url, kFoodThumb), false, false);
    if (withButton) {
      auto* add = feedback_ui::iconButton(icon, form_->uploading ? "上传中…" : label, "outlined",
                                          [this, medical] { detach(addPhoto(medical)); });
      // iconButton makes its buttons expand; here the button keeps its natural width beside the
      // thumbnails.
      add->set_hexpand(false);
      add->get_style_context()->add_class(medical ? "food-safety-add-medical" : "food-safety-add-food");
      add->set_sensitive(!form_->uploading);
      row.pack_start(*add, false, false);
    }
    row.show_all();
  }
  // One upload at a time for both lists; a failed one is silent and adds nothing.
  Task<void> addPhoto(bool medical) {
    if (form_->uploading) co_return;
    // The coroutine keeps its own share of the form, because the sheet can be closed while the
    // picker is open. Form fields may then be written at any time, while members of the sheet need
    // the alive test first.
    auto form = form_;
    const WeakGuard alive = life_.guard();
    std::optional<std::string> url;
    try {
      Task<std::optional<std::string>> pick = feedback_ui::pickPhoto(ctx_, client_, "food_safety", [this, alive, form] {
        form->uploading = true;
        if (alive) redraw_.schedule();
      });
      url = co_await pick;
    } catch (...) {
    }
    // Reached after success, a cancelled pick and an exception alike, so the add buttons cannot
    // stay disabled. A missing url leaves both lists as they were.
    form->uploading = false;
    if (url) (medical ? form->medicalDocs : form->foodPhotos).push_back(*url);
    if (alive) redraw_.schedule();
  }
  // Checks before anything is sent: the typed text is copied into the form first, because
  // refusal() judges the form and not the text field. A refusal shows its message and leaves the
  // sheet open.
  void submit() {
    if (form_->submitting) return;
    form_->description = *description_;
    if (auto refusal = form_->refusal()) {
      ctx_.snack(*refusal);
      return;
    }
    detach(send());
  }
  Task<void> send() {
    // What is needed after the request is taken into locals here, since the sheet may be destroyed
    // while the call runs. The submitting flag is set before the await, which makes a second tap
    // return early in submit.
    auto form = form_;
    const WeakGuard alive = life_.guard();
    form->submitting = true;
    Returns<bool> done = done_;
    std::string error;
    try {
      Task<nlohmann::ordered_json> post =
          client_.reportFoodSafety(orderNo_, form->kindWire(), text::trim(form->description),
                                   form->foodPhotos, form->medicalDocs);
      co_await post;
    } catch (...) {
      error = order_detail::messageOf(std::current_exception());
    }
    form->submitting = false;
    // The flag above lives in the shared form and can be reset regardless; done_ and ctx_ belong
    // to the sheet. If the sheet is gone, the outcome is dropped here without a message.
    if (!alive) co_return;
    if (error.empty()) {
      done.close(true);
      co_return;
    }
    // The sheet stays open with submitting reset, so the same entries can be sent again.
    ctx_.snack(error);
  }

  PageContext ctx_;
  ApiClient& client_;
  std::string orderNo_;
  Returns<bool> done_;
  // Shared, not a plain member: running uploads and submissions hold copies that may outlive the
  // sheet.
  std::shared_ptr<FoodSafetyForm> form_ = std::make_shared<FoodSafetyForm>();
  std::shared_ptr<std::string> description_ = std::make_shared<std::string>();
  Gtk::Box foodRow_{Gtk::ORIENTATION_HORIZONTAL, 8}, medicalRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  LifeToken life_;
  // Rows are drawn anew on the next turn: a tap may come from a button they hold.
  IdleRedraw redraw_{[this] { fillRows(); }};
};

// An open report takes the theme's primary colour, as does any value the switch does not name.
KvColor toneColor(feedback_forms::FoodSafetyTone tone, const Gtk::Widget& w) {
  const BrandTheme theme = brand::brandTheme(kv_style::isDark());
  switch (tone) {
    case feedback_forms::FoodSafetyTone::confirmed: return brand::roleColor(KvRole::green, kv_style::paletteOf(w));
    case feedback_forms::FoodSafetyTone::dismissed: return theme.outline;
    case feedback_forms::FoodSafetyTone::open: break;
  }
  return theme.primary;
}

}  // namespace

namespace order_feedback {

// Returns nullptr when no report is stored or the stored value is not a JSON object, so the caller
// must test the result before packing it.
Gtk::Widget* foodSafetyCard(OrderDetailPage& page) {
  const auto& report = page.state()._foodSafety;
  if (!report || !report->is_object()) return nullptr;
  const feedback_forms::FoodSafetyCard card = feedback_forms::foodSafetyCard(*report);
  const KvColor color = toneColor(card.tone, page);
  auto* box = feedback_ui::tintedBox(color, 6);
  box->get_style_context()->add_class("food-safety-card");
  auto* head = row(8);
  head->pack_start(*make<KvIcon>("health_and_safety", 20, color), false, false);
  head->pack_start(*small(card.title, 15, color, 700), true, true);
  box->pack_start(*head, false, false);
  if (card.note) box->pack_start(*small(*card.note, 12, KvRole::ink), false, false);
  if (card.openSentence)
    box->pack_start(*small("食安投诉不经商家,由平台直接处理。处理完会推送通知你。", 12), false, false);
  // Wraps the labels packed directly into the box. The title sits one level deeper, inside the
  // head row, and is not touched by this loop.
  for (auto* child : box->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) label->set_line_wrap(true);
  return box;
}

// Opens the sheet, waits for its answer and then reports it. The state is held through keep,
// because the page may close while the sheet is open.
Task<void> applyFoodSafety(OrderDetailPage& page) {
  auto keep = feedback_ui::stateOf(page);
  Returns<bool> done;
  ApiClient& client = keep->api();
  const std::string no = keep->orderNo();
  const PageContext& ctx = page.ctx();
  Task<std::optional<bool>> sheet = responsive::kvShowSheet<bool>(page, done, [&ctx, &client, no, done]() -> Gtk::Widget* {
    // Scrolls when the window is short; the field stays clear of the bottom edge.
    auto* scroll = scroller(*make<FoodSafetySheet>(ctx, client, no, done));
    scroll->set_propagate_natural_height(true);
    scroll->show_all();
    return scroll;
  });
  const std::optional<bool> filed = co_await sheet;
  // No value means the sheet was dismissed without an answer, which counts as not filed. The
  // mounted test must come before page.ctx(), since page is a plain reference and keep holds just
  // the state.
  if (!filed.value_or(false) || !keep->mounted()) co_return;
  page.ctx().snack("食安投诉已提交,平台加急处理;核实成立全额退款(含配送费)");
  detach(keep->refresh());
}

}  // namespace order_feedback
