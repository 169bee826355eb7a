/*
 * Builds the danmaku sheets and the send bar out of GTK widgets and runs the asynchronous actions
 * behind them. The entry points near the end are coroutines that open a sheet and await it, some
 * after a permission or login check. The sender and report sheets keep their input in a shared
 * form, while the settings sheet shows the controller's settings; in each, `redraw` brings the
 * widgets in line with that state. Taps on options change the state and let a scheduled or
 * signalled redraw follow. Work that suspends holds its own copies of shared pointers and tests a
 * life guard or widget watch before it touches a widget again, since the user may close the sheet
 * meanwhile.
 */
#include "app/video/danmaku/sheets.h"

#include <cmath>

#include "app/session.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/danmaku/sheets_state.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/player_logic.h"
#include "runtime/clipboard.h"
#include "runtime/idle_redraw.h"
#include "runtime/overlay.h"
#include "runtime/weak_guard.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/responsive.h"
#include "shared/kit/wrap_box.h"

namespace video {

namespace {

TextStyle textOf(double size, int weight = 400, KvInk color = KvRole::ink) {
  TextStyle t;
  t.size = size;
  t.weight = weight;
  t.color = color;
  return t;
}

// The label is managed, so the container it is packed into owns it. The x alignment of 0 puts the
// text at the left edge even when the label is given more width than it needs.
KvLabel* label(const std::string& text, double size, int weight = 400, KvInk color = KvRole::ink) {
  auto* l = Gtk::make_managed<KvLabel>(text, textOf(size, weight, color));
  l->set_xalign(0);
  return l;
}

Gtk::Box* column(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

// Makes one chip for each pair of text and selected state. A tap reports the chip's index, so
// callers must build `chips` in the same order as the table they index in `onTap`. The callback is
// copied into each chip and must not hold references to the caller's locals.
KvWrapBox* chipsOf(const std::vector<std::pair<std::string, bool>>& chips, std::function<void(size_t)> onTap) {
  auto* wrap = Gtk::make_managed<KvWrapBox>(8);
  for (size_t i = 0; i < chips.size(); ++i)
    wrap->pack_start(*Gtk::make_managed<KvChip>(chips[i].first, KvChipOpts{.selected = chips[i].second,
                                                                            .onTap = [onTap, i] { onTap(i); }}),
                     false, false);
  return wrap;
}

// The red error line of a form, hidden while there is none.
void showError(KvLabel& line, const std::optional<std::string>& error) {
  line.set_text(error.value_or(""));
  // Visibility follows the presence of an error, not its text, so a present but empty message
  // still shows the line.
  line.set_visible(error.has_value());
}

// ---- the sender ----

class SenderSheet : public Gtk::Box {
 public:
  // The controller is shared, so a send that is still running keeps it alive after the sheet has
  // gone. `redraw` runs before `show_all`, because it fills the choices and sets the error line's
  // visibility.
  SenderSheet(std::shared_ptr<KvVideoController> controller)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), controller_(std::move(controller)), field_("发个友善的弹幕见证当下") {
    get_style_context()->add_class("danmaku-sender");
    set_border_width(16);
    // Wide enough for the field to show its whole hint beside "发送".
    set_size_request(400, -1);
    field_.setLimit(sheets::kMaxCommentChars);
    field_.set_hexpand(true);
    field_.signal_changed().connect([this] { onEdit(); });
    // The guard is taken when the signal fires and travels with the coroutine, which can outlast
    // the sheet.
    field_.signal_activate().connect([this] { detach(send(this, life_.guard())); });
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(field_, true, true);
    sendButton_ = kvButton("发送", "filled", [this] { detach(send(this, life_.guard())); });
    sendButton_->get_style_context()->add_class("danmaku-send");
    row->pack_start(*sendButton_, false, false);
    pack_start(*row, false, false);
    error_ = label("", 12, 400, KvRole::red);
    // Keeps `show_all` from revealing the empty error line; `showError` alone decides when it is
    // visible.
    error_->set_no_show_all(true);
    pack_start(*error_, false, false);
    pack_start(choices_, false, false);
    choices_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    choices_.set_spacing(10);
    redraw();
    show_all();
    // Focused at once: the opening sheet moves the focus on to the next control after the
    // content maps, so the field takes it back on the turn after.
    signal_map().connect([this, alive = life_.guard()] {
      Glib::signal_idle().connect_once(
          [this, alive] {
            if (alive) field_.grab_focus();
          },
          Glib::PRIORITY_HIGH_IDLE);
    });
  }

 private:
  // Keeps the form's text equal to the field and free of line breaks. Pasted text with a break is
  // replaced first, and that replacement raises the changed signal again; the second pass finds
  // `flat` equal to `now` and stores it.
  void onEdit() {
    const std::string now = field_.get_text();
    const std::string flat = sheets::flattenLineBreaks(now);
    if (flat != now) {
      // The caret is read before `set_text`, which can move it, and put back afterwards. With the
      // caret at 5, it is at 5 again once the text is replaced.
      const int at = field_.get_position();
      field_.set_text(flat);  // one character for each, so the caret stays
      field_.set_position(at);
      // Storing `now` here would put the text with line breaks back into the form.
      return;
    }
    form_->text = now;
    // The redraw brings the send button in line with `canSend` for the new text.
    redraw_.schedule();
  }

  // Static, with the sheet passed as a plain pointer: the coroutine may finish after the sheet is
  // destroyed, so `self` can be used after a suspension only while `alive` holds.
  static Task<void> send(SenderSheet* self, WeakGuard alive) {
    // Local copies keep the form and the controller alive until the request ends, even if the
    // sheet closes first.
    auto form = self->form_;
    auto controller = self->controller_;
    self->redraw_.schedule();
    Task<bool> sending = sheets::send(form, controller);
    // `sending` may already be done (a refusal before any request).
    if (alive) self->redraw();
    const bool sent = co_await sending;
    if (!alive) co_return;
    // Success closes the sheet. Failure leaves it open and shows the form's error; the typed text
    // stays, because `redraw` does not write to the field.
    if (sent) overlay::Host::close(*self);
    else self->redraw();
  }

  // Updates the button and error line in place and rebuilds the colour, mode and size choices. The
  // text field lies outside `choices_`, so clearing that box does not disturb its text, caret or
  // focus.
  void redraw() {
    sendButton_->set_label(form_->sending ? "发送中" : "发送");
    sendButton_->set_sensitive(form_->canSend());
    showError(*error_, form_->error);
    kvClear(choices_);
    choices_.pack_start(*label("颜色", 13, 600), false, false);
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    for (int64_t color : sheets::kPalette) {
      const bool on = form_->choice.color == color;
      auto* swatch = Gtk::make_managed<KvTap>([this, color] {
        form_->choice.color = color;
        // Scheduled rather than done at once: a redraw clears `choices_`, which holds the very
        // swatch whose tap handler is running.
        redraw_.schedule();
      });
      swatch->set_size_request(28, 28);
      swatch->get_style_context()->add_class("danmaku-swatch");
      char css[160];
      // Pads the colour to six hex digits, so 0x0000FF becomes #0000ff and not the invalid #ff.
      // With a six-digit colour the longer variant, the one with the border, takes 123 characters
      // and fits the 160-byte buffer; a longer style needs a larger one, or snprintf cuts it off.
      std::snprintf(css, sizeof css, "background: #%06llx; border-radius: 14px; min-width: 28px; min-height: 28px; padding: 0; %s",
                    static_cast<unsigned long long>(color), on ? "box-shadow: 0 0 0 3px #E08A6B" : "border: 1px solid rgba(0,0,0,0.15)");
      kv_style::setLocalCss(*swatch, css);
      swatch->get_accessible()->set_name(color == 0xFFFFFF ? "白色" : "颜色");
      // The second argument adds the selected flag without clearing the state flags already set.
      if (on) swatch->set_state_flags(Gtk::STATE_FLAG_SELECTED, false);
      swatches->pack_start(*swatch, false, false);
    }
    choices_.pack_start(*swatches, false, false);
    choices_.pack_start(*label("模式", 13, 600), false, false);
    std::vector<std::pair<std::string, bool>> modes, sizes;
    // Chips are added in table order, so the index a chip reports is also the index into `kModes`,
    // and likewise for `kSizes` below.
    for (const auto& m : sheets::kModes) modes.emplace_back(m.label, form_->choice.mode == m.value);
    for (const auto& s : sheets::kSizes) sizes.emplace_back(s.label, form_->choice.size == s.value);
    choices_.pack_start(*chipsOf(modes, [this](size_t i) {
      form_->choice.mode = sheets::kModes[i].value;
      redraw_.schedule();
    }),
                        false, false);
    choices_.pack_start(*label("字号", 13, 600), false, false);
    choices_.pack_start(*chipsOf(sizes, [this](size_t i) {
      form_->choice.size = sheets::kSizes[i].value;
      redraw_.schedule();
    }),
                        false, false);
    choices_.show_all();
  }

  std::shared_ptr<KvVideoController> controller_;
  // Shared with a running `send`, which may read and write the form after the sheet is gone.
  std::shared_ptr<sheets::SenderForm> form_ = std::make_shared<sheets::SenderForm>();
  KvField field_;
  Gtk::Button* sendButton_;
  KvLabel* error_;
  Gtk::Box choices_;
  LifeToken life_;
  // Declared last and therefore destroyed first, while the widgets its callback uses still exist.
  IdleRedraw redraw_{[this] { redraw(); }};
};

// ---- the settings ----

class SettingsSheet : public Gtk::ScrolledWindow {
 public:
  // Lays out the fixed parts once and leaves `area_`, `blocks_`, `words_` and `users_` as empty
  // boxes for `redraw` to fill. The sliders are made here and kept, since rebuilding one during a
  // drag would take it from under the pointer.
  explicit SettingsSheet(std::shared_ptr<DanmakuController> danmaku) : danmaku_(std::move(danmaku)), word_("输入要屏蔽的词") {
    get_style_context()->add_class("danmaku-settings");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The sheet grows with its content up to 560 px and scrolls beyond that, for instance when
    // many users are blocked.
    set_propagate_natural_height(true);
    set_max_content_height(560);
    set_min_content_width(340);
    auto* col = column(10);
    col->set_border_width(16);
    const auto& s = danmaku_->settings();
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* titles = column(2);
    titles->pack_start(*label("显示弹幕", 15, 600), false, false);
    if (!danmaku_->allowed()) titles->pack_start(*label("UP 主关闭了这个视频的弹幕", 12, 400, KvRole::secondary), false, false);
    top->pack_start(*titles, true, true);
    switch_ = Gtk::make_managed<KvSwitch>(s.enabled(), [this](bool on) { detach(danmaku_->setEnabled(on)); }, false, "显示弹幕");
    top->pack_start(*switch_, false, false);
    col->pack_start(*top, false, false);
    for (auto which : {sheets::Slider::opacity, sheets::Slider::fontScale, sheets::Slider::speed}) col->pack_start(*slider(which), false, false);
    // Vertical, so the wrapping chips get the height their width asks for.
    for (Gtk::Box* b : {&area_, &blocks_, &words_}) b->set_orientation(Gtk::ORIENTATION_VERTICAL);
    col->pack_start(*label("显示区域", 13, 600), false, false);
    col->pack_start(area_, false, false);
    col->pack_start(*label("屏蔽类型", 13, 600), false, false);
    col->pack_start(blocks_, false, false);
    col->pack_start(*label("屏蔽词(包含就不显示,不分大小写)", 13, 600), false, false);
    auto* wordRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    word_.setLimit(sheets::kMaxWordChars);
    word_.get_style_context()->add_class("danmaku-word");
    word_.signal_activate().connect([this] { detach(addWord(this, life_.guard())); });
    wordRow->pack_start(word_, true, true);
    auto* addButton = kvButton("添加", "outlined", [this] { detach(addWord(this, life_.guard())); });
    addButton->get_style_context()->add_class("danmaku-word-add");
    wordRow->pack_start(*addButton, false, false);
    col->pack_start(*wordRow, false, false);
    col->pack_start(words_, false, false);
    col->pack_start(users_, false, false);
    users_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    users_.set_spacing(6);
    auto* reset = kvButton("恢复默认", "text", [] { detach(sheets::restoreDefaults()); });
    reset->set_halign(Gtk::ALIGN_CENTER);
    reset->get_style_context()->add_class("danmaku-reset");
    col->pack_start(*reset, false, false);
    add(*col);
    // Changes come back through this signal, whether made in this sheet or elsewhere, so the
    // handlers here need not redraw by themselves.
    conn_ = danmaku_->changed.connect([this] { redraw_.schedule(); });
    redraw();
    show_all();
  }
  // The controller is shared and can outlive the sheet, so the connection, whose slot holds
  // `this`, must be cut.
  ~SettingsSheet() override { conn_.disconnect(); }

 private:
  // One slider's widgets and drag state. `dragging` is set from button press to release; meanwhile
  // `redraw` leaves the handle where the pointer put it.
  struct Row {
    sheets::Slider which;
    Gtk::Scale* scale;
    KvLabel* value;
    bool dragging = false;
  };

  // Makes one slider row and records it in `rows_`. The initial value is set before the change
  // handler is connected, so building the sheet does not write a setting.
  Gtk::Widget* slider(sheets::Slider which) {
    const auto spec = sheets::sliderSpec(which);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* name = label(spec.label, 13);
    name->set_size_request(64, -1);
    row->pack_start(*name, false, false);
    auto* scale = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
    // The range is divided into `steps` equal intervals, so `steps` must not be zero. A range of
    // 0.5 to 2.0 with 15 steps would give a step of 0.1 and 16 possible values.
    const double step = (spec.max - spec.min) / spec.steps;
    scale->set_range(spec.min, spec.max);
    scale->set_increments(step, step);
    scale->set_draw_value(false);
    scale->set_value(sheets::sliderValue(danmaku_->settings(), which));
    scale->get_style_context()->add_class(std::string("danmaku-slider-") + std::to_string(static_cast<int>(which)));
    row->pack_start(*scale, true, true);
    auto* value = label("", 12);
    value->set_size_request(48, -1);
    row->pack_start(*value, false, false);
    rows_.push_back({which, scale, value});
    // The handlers keep the index rather than a reference, because a later `push_back` may move
    // the rows in memory. Rows must therefore not be removed or reordered.
    const size_t i = rows_.size() - 1;
    // Live while dragged (not saved); the value at release is saved.
    scale->signal_value_changed().connect([this, i, step, spec] {
      Row& r = rows_[i];
      // Rounds the raw position to the nearest step counted from the minimum. With a minimum of
      // 0.5 and a step of 0.1, 1.234 is 7.34 steps up, rounds to 7 and gives 1.2.
      const double snapped = spec.min + std::round((r.scale->get_value() - spec.min) / step) * step;
      // `set_value` in `redraw` raises this signal too. A snapped value that matches the current
      // setting, within rounding error, is ignored, which stops that echo from writing the setting
      // again. A change without a held button, such as one by keyboard, is saved at once.
      if (std::abs(snapped - sheets::sliderValue(danmaku_->settings(), r.which)) > 1e-9)
        detach(sheets::slide(r.which, snapped, !r.dragging));
    });
    // The comma expression sets the flag and then returns false, so the event goes on to the
    // scale. The final `false` connects the handler ahead of the widget's default one, so the flag
    // is set before the scale reacts to the press.
    scale->signal_button_press_event().connect([this, i](GdkEventButton*) { return rows_[i].dragging = true, false; }, false);
    scale->signal_button_release_event().connect(
        [this, i](GdkEventButton*) {
          rows_[i].dragging = false;
          // Moves during the drag have already been applied to the settings, unsaved; this sends
          // the current value once more with saving on. It is needed even when the release itself
          // moves nothing, as no change signal would follow.
          detach(sheets::slide(rows_[i].which, sheets::sliderValue(danmaku_->settings(), rows_[i].which), true));
          return false;
        },
        false);
    return row;
  }

  // Adds the typed word through a copy of the controller pointer that lasts until the task ends.
  // The field is cleared when the word was added; otherwise it keeps its text for correction, and
  // a toast appears if the result carries one.
  static Task<void> addWord(SettingsSheet* self, WeakGuard alive) {
    auto danmaku = self->danmaku_;
    std::string word = self->word_.get_text();
    Task<sheets::WordResult> adding = sheets::addWord(danmaku, std::move(word));
    const sheets::WordResult r = co_await adding;
    if (!alive) co_return;
    if (r.added) self->word_.set_text("");
    else if (r.toast) sheets::toast(*self, *r.toast);
  }

  // Brings the sheet in line with the current settings. The switch and sliders are updated in
  // place, while the chip groups and lists are cleared and built anew.
  void redraw() {
    const auto& s = danmaku_->settings();
    switch_->setValue(s.enabled());
    for (Row& r : rows_) {
      r.scale->set_sensitive(s.enabled());
      // Writing the value during a drag would pull the handle to the snapped step under the user's
      // pointer. The text beside it still follows the setting.
      if (!r.dragging) r.scale->set_value(sheets::sliderValue(s, r.which));
      r.value->set_text(sheets::sliderText(r.which, sheets::sliderValue(s, r.which)));
    }
    kvClear(area_);
    static const std::pair<const char*, double> kAreas[] = {{"1/4", 0.25}, {"半屏", 0.5}, {"3/4", 0.75}, {"全屏", 1.0}};
    std::vector<std::pair<std::string, bool>> areas;
    // The tolerance allows for floating-point error. An area that matches none of the four values
    // leaves no chip selected.
    for (const auto& [name, v] : kAreas) areas.emplace_back(name, std::abs(s.area() - v) < 1e-9);
    area_.pack_start(*chipsOf(areas, [](size_t i) {
      // Reads the shared settings at the time of the tap, so changes made since the chips were
      // drawn are kept; `copyWith` receives just the area. `kAreas` is static, so the lambda can
      // use it without a capture after `redraw` has returned.
      detach(DanmakuController::updateSettings(DanmakuController::shared().value().copyWith({.area = kAreas[i].second})));
    }),
                     false, false);
    kvClear(blocks_);
    // A selected chip means that type is blocked. The order of this list must match the index
    // tests in the callback.
    blocks_.pack_start(*chipsOf({{"顶部", s.blockTop()}, {"底部", s.blockBottom()}, {"滚动", s.blockScroll()}, {"彩色", s.blockColored()}},
                                [](size_t i) {
                                  const auto& now = DanmakuController::shared().value();
                                  // Fields left unset keep their present value. Tapping index 2
                                  // while scrolling comments are allowed sets `blockScroll` to
                                  // true and changes nothing else.
                                  DanmakuSettings::Changes c;
                                  if (i == 0) c.blockTop = !now.blockTop();
                                  if (i == 1) c.blockBottom = !now.blockBottom();
                                  if (i == 2) c.blockScroll = !now.blockScroll();
                                  if (i == 3) c.blockColored = !now.blockColored();
                                  detach(DanmakuController::updateSettings(now.copyWith(c)));
                                }),
                       false, false);
    kvClear(words_);
    if (!s.blockWords().empty()) {
      auto* wrap = Gtk::make_managed<KvWrapBox>(8);
      for (const std::string& w : s.blockWords()) {
        // Only the chip's delete mark removes the word; the rest of it does nothing.
        auto* chip = Gtk::make_managed<KvChip>(w);
        chip->get_style_context()->add_class("danmaku-word-chip");
        chip->get_style_context()->add_class("kv-inert");
        // The icon is 14 px wide with a 6 px margin to its right, together 20 px; the 26 px of
        // padding keep the word clear of it.
        kv_style::setLocalCss(*chip, "padding-right: 26px;");
        // The word is captured by copy: `w` refers into the settings, which may be replaced before
        // the tap or by the removal itself.
        auto* remove = Gtk::make_managed<KvTap>([d = danmaku_, w] { detach(d->removeBlockWord(w)); });
        remove->add(*Gtk::make_managed<KvIcon>("close", 14, KvRole::secondary));
        remove->get_style_context()->add_class("danmaku-word-remove");
        remove->get_style_context()->add_class("kv-round");
        remove->get_accessible()->set_name("删除 " + w);
        remove->set_halign(Gtk::ALIGN_END);
        remove->set_valign(Gtk::ALIGN_CENTER);
        remove->property_margin_end() = 6;
        auto* marked = Gtk::make_managed<Gtk::Overlay>();
        marked->add(*chip);
        marked->add_overlay(*remove);
        wrap->pack_start(*marked, false, false);
      }
      words_.pack_start(*wrap, false, false);
    }
    kvClear(users_);
    users_.pack_start(*label("屏蔽的人(" + std::to_string(s.blockUsers().size()) + ")", 13, 600), false, false);
    if (s.blockUsers().empty()) {
      auto* hint = label("点一条弹幕,选「屏蔽此人」,TA 的弹幕就不会再出现", 12, 400, KvRole::secondary);
      hint->set_line_wrap(true);
      users_.pack_start(*hint, false, false);
    }
    // The list is stored oldest first, so walking it backwards puts the latest block on top:
    // stored a, b, c shows as c, b, a.
    for (auto it = s.blockUsers().rbegin(); it != s.blockUsers().rend(); ++it) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->get_style_context()->add_class("danmaku-blocked-user");
      row->pack_start(*label("弹幕用户 " + *it, 13), true, true);
      row->pack_start(*kvButton("解除", "text", [d = danmaku_, h = *it] { detach(d->unblockUser(h)); }), false, false);
      users_.pack_start(*row, false, false);
    }
    // Newly made widgets start hidden, so the rebuilt boxes have to be shown again after each
    // redraw.
    area_.show_all();
    blocks_.show_all();
    words_.show_all();
    users_.show_all();
  }

  std::shared_ptr<DanmakuController> danmaku_;
  KvSwitch* switch_ = nullptr;
  std::vector<Row> rows_;
  Gtk::Box area_, blocks_, words_, users_;
  KvField word_;
  sigc::connection conn_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// ---- a comment's actions and the report ----

Gtk::Widget* actionsSheet(const Danmaku& d, bool isOwner, Returns<std::string> picked) {
  // Builds the list of actions for one comment, with its text cut to three lines and its time
  // above them. Which rows appear is decided by `sheets::actionRows` from the comment and the
  // viewer's ownership.
  auto* col = column(4);
  col->set_border_width(12);
  col->get_style_context()->add_class("danmaku-actions");
  auto* text = label(d.text, 14, 600);
  text->lines(3);
  col->pack_start(*text, false, false);
  col->pack_start(*label(player_logic::playerClock(d.timeMs) + (d.mine ? " · 我发的" : ""), 12, 400, KvRole::secondary), false, false);
  for (const auto& row : sheets::actionRows(d, isOwner)) {
    KvListTileOpts o;
    if (!row.subtitle.empty()) o.subtitle = row.subtitle;
    // Closes the sheet with the row's choice as its result, which `showDanmakuActions` is
    // awaiting. The choice string is therefore part of a contract with the comparisons there.
    o.onTap = [picked, choice = row.choice] { picked.close(choice); };
    if (row.red) o.titleInk = KvRole::red;
    auto* tile = Gtk::make_managed<KvListTile>(row.label, o);
    tile->get_style_context()->add_class("danmaku-action-" + row.choice);
    col->pack_start(*tile, false, false);
  }
  col->show_all();
  return col;
}

// Collects a reason and an optional note for one comment and submits them. It keeps its own copy
// of the comment, so the report does not depend on the player still holding it. The reason chips
// are rebuilt on redraw, while the note field stays in place and keeps its text.
class ReportSheet : public Gtk::Box {
 public:
  ReportSheet(PageContext ctx, std::shared_ptr<DanmakuController> danmaku, Danmaku comment)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
        ctx_(std::move(ctx)),
        danmaku_(std::move(danmaku)),
        comment_(std::move(comment)),
        note_("补充说明(可选)", KvTextAreaOpts{.lines = 2, .maxChars = sheets::kMaxNoteChars}) {
    get_style_context()->add_class("danmaku-report");
    set_border_width(16);
    pack_start(*label("举报弹幕", 16, 600), false, false);
    auto* quoted = label("「" + comment_.text + "」", 13, 400, KvRole::secondary);
    quoted->lines(2);
    pack_start(*quoted, false, false);
    reasons_.set_orientation(Gtk::ORIENTATION_VERTICAL);
    pack_start(reasons_, false, false);
    // The note goes into the form without a redraw, so typing alone does not refresh the submit
    // button.
    note_.changed.connect([this](const std::string& t) { form_->note = t; });
    pack_start(note_, false, false);
    error_ = label("", 12, 400, KvRole::red);
    error_->set_no_show_all(true);
    pack_start(*error_, false, false);
    submit_ = kvButton("提交举报", "filled", [this] { detach(send(this, life_.guard())); });
    submit_->get_style_context()->add_class("danmaku-report-submit");
    pack_start(*submit_, false, false);
    redraw();
    show_all();
  }

 private:
  // Follows the same pattern as the sender's `send`: redraw at once to show the sending state or
  // an early refusal, then use `self` after the wait only if `alive` holds.
  static Task<void> send(ReportSheet* self, WeakGuard alive) {
    auto form = self->form_;
    Task<bool> sending = sheets::send(form, self->danmaku_, self->comment_);
    if (alive) self->redraw();
    const bool sent = co_await sending;
    if (!alive) co_return;
    if (!sent) co_return self->redraw();
    // Copied out first because closing may destroy the sheet along with its `ctx_`; `self` must
    // not be touched after the close.
    const PageContext ctx = self->ctx_;
    overlay::Host::close(*self);
    ctx.snack("已收到举报,会尽快处理;对方不会知道是谁举报的", 4000);
  }

  void redraw() {
    kvClear(reasons_);
    std::vector<std::pair<std::string, bool>> chips;
    for (const auto& r : sheets::kReasons) chips.emplace_back(r.label, form_->reason == r.code);
    reasons_.pack_start(*chipsOf(chips, [this](size_t i) {
      form_->reason = sheets::kReasons[i].code;
      redraw_.schedule();
    }),
                        false, false);
    reasons_.show_all();
    // The hint is asked for again on each redraw, so it can change with the form, for example
    // after another reason is picked.
    note_.setHint(form_->noteHint());
    showError(*error_, form_->error);
    submit_->set_label(form_->sending ? "提交中…" : "提交举报");
    submit_->set_sensitive(form_->canSend());
  }

  PageContext ctx_;
  std::shared_ptr<DanmakuController> danmaku_;
  Danmaku comment_;
  std::shared_ptr<sheets::ReportForm> form_ = std::make_shared<sheets::ReportForm>();
  Gtk::Box reasons_;
  KvTextArea note_;
  KvLabel* error_;
  Gtk::Button* submit_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace

// ---- the send bar ----

DanmakuSendBar::DanmakuSendBar(PageContext ctx, std::shared_ptr<KvVideoController> controller)
    : ctx_(std::move(ctx)), controller_(std::move(controller)), row_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("danmaku-send-bar");
  kv_style::setLocalCss(*this, "border-radius: 18px; background-color: rgba(128,128,128,0.12)");
  set_size_request(-1, 36);
  row_.set_margin_start(14);
  row_.set_margin_end(14);
  add(row_);
  // Checks permission at the moment of the tap. Comments that are merely switched off for display
  // do not stop the sender from opening. Returning true ends the event here, so widgets around the
  // bar do not see the release.
  signal_button_release_event().connect([this](GdkEventButton*) {
    const auto& d = controller_->danmaku();
    if (d && d->allowed()) detach(sheets::showDanmakuSender(*this, ctx_, controller_));
    return true;
  });
  // Without a danmaku controller at this point, `conn_` stays empty and disconnecting it later
  // does nothing.
  if (const auto& d = controller_->danmaku()) conn_ = d->changed.connect([this] { redraw(); });
  redraw();
}

DanmakuSendBar::~DanmakuSendBar() { conn_.disconnect(); }

// Distinguishes three states. No controller or comments not allowed shows the closed notice;
// allowed but switched off shows the crossed icon with an invitation to tap; allowed and on shows
// the normal prompt. `d` is tested first, so the settings are not read through a null pointer.
void DanmakuSendBar::redraw() {
  kvClear(row_);
  const auto& d = controller_->danmaku();
  const bool allowed = d && d->allowed();
  const bool on = allowed && d->settings().enabled();
  row_.pack_start(*Gtk::make_managed<KvIcon>(on ? "subtitles" : "subtitles_off", 18), false, false);
  auto* text = label(!allowed ? "UP 主关闭了弹幕" : on ? "发个弹幕…" : "弹幕已关闭,点这里发弹幕", 13, 400, KvRole::secondary);
  text->set_valign(Gtk::ALIGN_CENTER);
  row_.pack_start(*text, true, true);
  row_.show_all();
}

// ---- the entry points ----

void sheets::toast(Gtk::Widget& context, const std::string& text) {
  overlay::SnackOptions o;
  o.duration = overlay::Ms(2000);
  if (auto* host = overlay::of(context)) host->showSnackbar(text, std::move(o));
}

Task<void> sheets::showDanmakuSender(Gtk::Widget& context, PageContext ctx, std::shared_ptr<KvVideoController> controller) {
  // The permission check comes before login, so a viewer is not asked to sign in for a video that
  // takes no comments. The reference `d` is not used after the first await.
  const auto& d = controller->danmaku();
  if (!d || !d->allowed()) {
    toast(context, "UP 主关闭了弹幕");
    co_return;
  }
  // Login can take a while and the screen may be gone by its end. The watch replaces the bare
  // `context` reference from here on: the sheet opens only if the widget is still shown.
  WidgetWatch watch(context);
  Task<bool> login = session::ensureLoggedIn(ctx);
  const bool signedIn = co_await login;
  if (!signedIn || !watch.shown()) co_return;
  Task<void> sheet = responsive::kvShowSheet(*watch.shown(), [controller] { return Gtk::make_managed<SenderSheet>(controller); });
  co_await sheet;
}

Task<void> sheets::showDanmakuSettings(Gtk::Widget& context, std::shared_ptr<DanmakuController> danmaku) {
  // On narrow windows it opens at three quarters of the height and drags from 0.4 to 0.95.
  Task<void> sheet = responsive::kvShowSheet(context, [danmaku] { return Gtk::make_managed<SettingsSheet>(danmaku); },
                                             overlay::SheetHeight{.start = 0.75, .min = 0.4, .max = 0.95});
  co_await sheet;
}

Task<void> sheets::showDanmakuActions(Gtk::Widget& context, PageContext ctx, std::shared_ptr<KvVideoController> controller,
                                      Danmaku comment) {
  WidgetWatch watch(context);
  // This copy keeps the same danmaku controller through all the waits below. It is used without a
  // null test, so the player must have one when this is called.
  auto danmaku = controller->danmaku();
  Returns<std::string> picked;
  const bool owner = danmaku->isOwner();
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet(context, picked, [comment, owner, picked] { return actionsSheet(comment, owner, picked); });
  const std::optional<std::string> choice = co_await sheet;
  // An empty choice means the sheet was closed without picking a row.
  if (!choice || !watch.shown()) co_return;
  if (*choice == "copy") {
    clipboard::setText(comment.text);
    toast(*watch.shown(), "已复制");
  } else if (*choice == "block") {
    // Blocks by sender key rather than by comment, so other comments with the same `userHash` are
    // filtered as well.
    Task<void> block = danmaku->blockUser(comment.userHash);
    co_await block;
    if (watch.shown()) toast(*watch.shown(), "已屏蔽,TA 的弹幕不会再出现");
  } else if (*choice == "report") {
    // Reporting needs a signed-in viewer. The watch is tested again after the login, before the
    // report sheet opens over the same screen.
    Task<bool> login = session::ensureLoggedIn(ctx);
    const bool signedIn = co_await login;
    if (!signedIn || !watch.shown()) co_return;
    Task<void> report = responsive::kvShowSheet(*watch.shown(), [ctx, danmaku, comment] {
      return Gtk::make_managed<ReportSheet>(ctx, danmaku, comment);
    });
    co_await report;
  } else if (*choice == "delete") {
    // An API error is turned into the toast's text, and an empty `failed` means the removal went
    // through. Exceptions of other types are not caught here and leave through the task.
    std::optional<std::string> failed;
    try {
      Task<void> removing = danmaku->remove(comment);
      co_await removing;
    } catch (const ApiException& e) {
      failed = e.message;
    }
    if (watch.shown()) toast(*watch.shown(), failed.value_or("已删除"));
  }
}

}  // namespace video
