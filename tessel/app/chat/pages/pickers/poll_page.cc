/*
 * Runs a form for writing a poll, or a quiz when that switch is on. Field edits and switch taps
 * write straight into draft_, and edits that can change the verdict call refresh(), which derives
 * the title, the send button and the problem line from the draft. Changes that alter which rows or
 * controls exist go through again_ instead, so that rebuild() makes the option rows and switches
 * anew after the tapped widget's handler has returned. send() puts the finished body into the
 * shared out_ slot and then pops the page.
 */
#include "app/chat/pages/pickers/poll_page.h"

#include <gtkmm.h>

#include "runtime/navigator.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace pickers {

namespace {

// The click handler is empty because the page does not exist yet when the button is made; the last
// constructor connects the click to send().
Gtk::Button* pollSendButton() { return kvButton("发送", "text", [] {}); }

// The text is set before the field is returned, so a handler the caller connects afterwards does
// not run for the starting text. rebuild() relies on this to refill fields from the draft.
KvField* pollField(const std::string& hint, const std::string& textNow, size_t limit, bool counter,
                   const std::string& cls) {
  auto* f = Gtk::make_managed<KvField>(hint);
  f->setLimit(limit, counter);
  f->set_text(textNow);
  f->get_style_context()->add_class(cls);
  return f;
}

Gtk::Widget* pollSwitch(const std::string& title, std::optional<std::string> subtitle, bool on, bool enabled,
                        std::function<void(bool)> changed, const std::string& cls) {
  // The draft is the page's own: the switch shows each tap at once.
  auto* sw = Gtk::make_managed<KvSwitch>(on, std::move(changed), true, title, KvSwitch::Shows::taps);
  // `cls` itself goes on the tile: "kv-poll-quiz" there gives "kv-poll-quiz-switch" here.
  sw->get_style_context()->add_class(cls + "-switch");
  sw->set_sensitive(enabled);
  KvEntryTileOpts o;
  o.trailing = sw;
  o.dense = true;
  o.subtitle = std::move(subtitle);
  auto* t = Gtk::make_managed<KvEntryTile>(title, std::move(o));
  t->get_style_context()->add_class(cls);
  t->set_sensitive(enabled);
  return t;
}

// Built outside the constructor's initialiser list: GCC 12 crashes on the lambda there
// once this file shares a unity batch with others.
KvPageOpts pageOptsWith(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  return o;
}

}  // namespace

// The constructors delegate in a chain because each piece is needed by the next: the button goes
// into the bar, and the bar into the base class's options. Passing them on as arguments lets the
// last constructor keep the same pointers in sendButton_ and bar_.
PollComposerPage::PollComposerPage(const PageContext& ctx, bool allowPublic,
                                   std::shared_ptr<std::optional<chat::Json>> out)
    : PollComposerPage(ctx, allowPublic, std::move(out), pollSendButton()) {}

PollComposerPage::PollComposerPage(const PageContext& ctx, bool allowPublic,
                                   std::shared_ptr<std::optional<chat::Json>> out, Gtk::Button* button)
    : PollComposerPage(ctx, allowPublic, std::move(out), button, page_kit::backBar("新建投票", {button})) {}

PollComposerPage::PollComposerPage(const PageContext& ctx, bool allowPublic,
                                   std::shared_ptr<std::optional<chat::Json>> out, Gtk::Button* button, Gtk::Widget* bar)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), pageOptsWith(bar)),
      ctx_(ctx),
      draft_(allowPublic),
      out_(std::move(out)),
      bar_(bar),
      sendButton_(button) {
  get_style_context()->add_class("kv-poll-composer");
  sendButton_->get_style_context()->add_class("kv-poll-send");
  sendButton_->signal_clicked().connect([this] { send(); });
  // The cast holds only while the widget handed to the base constructor above stays a Gtk::Box.
  auto* outer = static_cast<Gtk::Box*>(&body());
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column_->property_margin() = 16;
  auto* question = pollField("问题", "", 255, true, "kv-poll-question");
  // This field stands outside the boxes rebuild() clears, so it survives every rebuild. A blank
  // question is the first thing problem() looks for, hence the refresh() after each edit.
  question->signal_changed().connect([this, question] {
    draft_.question = question->get_text();
    refresh();
  });
  column_->pack_start(*question, Gtk::PACK_SHRINK);
  auto* caption = kit_bits::text("选项", 13, KvRole::secondary);
  caption->set_margin_top(8);
  column_->pack_start(*caption, Gtk::PACK_SHRINK);
  options_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  column_->pack_start(*options_, Gtk::PACK_SHRINK);
  switches_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->pack_start(*switches_, Gtk::PACK_SHRINK);
  problem_ = kit_bits::text("", 12, KvRole::secondary);
  problem_->get_style_context()->add_class("kv-poll-problem");
  column_->pack_start(*problem_, Gtk::PACK_SHRINK);
  outer->pack_start(*page_kit::scroller(*column_), Gtk::PACK_EXPAND_WIDGET);
  // rebuild() ends in refresh(), which uses problem_, so it can run only after all the widgets
  // above have been made.
  rebuild();
  show_all();
  // show_all() reveals the problem line whether or not it has text, so its visibility is set from
  // the draft once more.
  refresh();
}

// Asks the draft again rather than trusting the button's state, since this is public and can be
// called directly. The body is stored before the pop; leaving the page another way does not touch
// out_.
void PollComposerPage::send() {
  if (draft_.problem()) return;
  *out_ = draft_.body();
  ctx_.navigator().pop();
}

// Replaces no option row or switch, so it can run at every keystroke without taking the focus from
// the field being typed in.
void PollComposerPage::refresh() {
  const std::optional<std::string> problem = draft_.problem();
  page_kit::titleOf(*bar_)->setText(draft_.quiz ? "新建测验" : "新建投票");
  sendButton_->set_sensitive(!problem);
  problem_->setText(problem.value_or(""));
  problem_->set_visible(problem.has_value());
}

// Refills both boxes from draft_ alone, so whatever is not in the draft, such as a cursor
// position, is lost. The removed children are managed widgets and go away here, which is why the
// buttons among them schedule again_ instead of calling this directly.
void PollComposerPage::rebuild() {
  for (Gtk::Widget* w : options_->get_children()) options_->remove(*w);
  for (Gtk::Widget* w : switches_->get_children()) switches_->remove(*w);
  for (size_t i = 0; i < draft_.options.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    row->get_style_context()->add_class("kv-poll-option");
    if (draft_.quiz) {
      // An unset `correct` equals no index, so without a mark every button is drawn unchecked.
      const bool marked = draft_.correct == i;
      KvIconButtonOpts o;
      o.tooltip = "正确答案";
      o.color = marked ? KvInk(KvRole::accent) : KvInk(KvRole::secondary);
      auto* mark = Gtk::make_managed<KvIconButton>(marked ? "radio_button_checked" : "radio_button_unchecked",
                                                   [this, i] {
                                                     draft_.correct = i;
                                                     again_.schedule();
                                                   },
                                                   o);
      mark->get_style_context()->add_class("kv-poll-mark");
      row->pack_start(*mark, Gtk::PACK_SHRINK);
    }
    auto* field = pollField("选项 " + std::to_string(i + 1), draft_.options[i], 100, false, "kv-poll-option-field");
    field->signal_changed().connect([this, field, i] {
      // removeOption() shortens the draft at once, while the old rows stay until again_ runs. With
      // three options and one removed, the field holding i = 2 would otherwise write past a vector
      // of size 2.
      if (i < draft_.options.size()) draft_.options[i] = field->get_text();
      refresh();
    });
    row->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
    // Offered from three options up, so two rows remain whatever is tapped. The handler keeps the
    // index the row had in this build; the rebuild it schedules gives the rows below their new
    // ones.
    if (draft_.canRemove()) {
      KvIconButtonOpts o;
      o.tooltip = "删除选项";
      auto* remove = Gtk::make_managed<KvIconButton>("remove_circle_outline",
                                                     [this, i] {
                                                       draft_.removeOption(i);
                                                       again_.schedule();
                                                     },
                                                     o);
      remove->get_style_context()->add_class("kv-poll-remove");
      row->pack_start(*remove, Gtk::PACK_SHRINK);
    }
    options_->pack_start(*row, Gtk::PACK_SHRINK);
  }
  if (draft_.canAdd()) {
    auto* add = kvButton("加一个选项", "text", [this] {
      draft_.addOption();
      again_.schedule();
    });
    add->set_image(*Gtk::make_managed<KvIcon>("add", 18, KvRole::accent));
    add->set_always_show_image(true);
    add->set_halign(Gtk::ALIGN_START);
    add->get_style_context()->add_class("kv-poll-add");
    options_->pack_start(*add, Gtk::PACK_SHRINK);
  }
  switches_->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  // Without this switch the draft keeps anonymous at its default, and body() sends true in any
  // case.
  if (draft_.allowPublic)
    switches_->pack_start(*pollSwitch("匿名投票", "关掉后,大家能看到每个人投了什么", draft_.anonymous, true,
                                      [this](bool on) { draft_.anonymous = on; }, "kv-poll-anonymous"),
                          Gtk::PACK_SHRINK);
  // In quiz mode the switch is drawn off and cannot be tapped. setQuiz(true) also clears the
  // draft's own value, so leaving quiz mode does not bring multiple answers back.
  switches_->pack_start(*pollSwitch("可以多选", std::nullopt, draft_.multiple && !draft_.quiz, !draft_.quiz,
                                    [this](bool on) { draft_.multiple = on; }, "kv-poll-multiple"),
                        Gtk::PACK_SHRINK);
  switches_->pack_start(*pollSwitch("测验模式", "只有一个正确答案,投完才揭晓", draft_.quiz, true,
                                    [this](bool on) {
                                      // Quiz mode adds the mark buttons and the explanation field
                                      // and locks the switch above, so refresh() alone would not
                                      // do.
                                      draft_.setQuiz(on);
                                      again_.schedule();
                                    },
                                    "kv-poll-quiz"),
                        Gtk::PACK_SHRINK);
  if (draft_.quiz) {
    auto* explain = pollField("答错的人会看到这段说明", draft_.explanation, 200, true, "kv-poll-explanation");
    explain->set_tooltip_text("解析(可选)");
    // The text outlives the field: turning quiz mode off and on again shows it from the draft. No
    // refresh() is needed, as problem() does not look at the explanation.
    explain->signal_changed().connect([this, explain] { draft_.explanation = explain->get_text(); });
    auto* label = kit_bits::text("解析(可选)", 13, KvRole::secondary);
    label->set_margin_top(8);
    switches_->pack_start(*label, Gtk::PACK_SHRINK);
    switches_->pack_start(*explain, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, and later rebuilds are not followed by the constructor's
  // show_all(), so each build shows its own.
  options_->show_all();
  switches_->show_all();
  refresh();
}

}  // namespace pickers
