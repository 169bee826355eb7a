/*
 * Draws the editing page for tags and badges and rebuilds its rows whenever the state reports a
 * change. The constructor connects to the state before it starts the load; afterwards a tap calls
 * a method of the state, whose changed signal schedules redraw(), and that builds both groups anew
 * from the reply kept there. The text field is the one widget carried from one redraw to the next,
 * so it is taken out of the old rows before they go and packed into the new ones.
 */
#include "app/chat/pages/settings/tags_badges_page.h"

#include "app/chat/pages/common/page_snack.h"
#include "app/chat/ui/tags_badges.h"
#include "app/session.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "app/chat/pages/common/retry_view.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

namespace tags_badges_page {

namespace {

KvPageOpts bar() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("标签和勋章");
  return o;
}

// With `lines` at 0 the text wraps over as many lines as it needs. A positive count caps it and
// ends the last line in an ellipsis; GTK applies such a cap only to a label that both wraps and
// ellipsizes, so the two settings belong together.
KvLabel* small(const std::string& text, KvInk ink = KvRole::secondary, int lines = 0) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(12, {ink, {}, {}}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  if (lines > 0) {
    l->set_lines(lines);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  return l;
}

// A tag with its delete button.
Gtk::Widget* tagChip(const std::string& tag, std::function<void()> remove) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  row->get_style_context()->add_class("kv-edit-tag");
  row->set_margin_start(10);
  row->pack_start(*Gtk::make_managed<KvLabel>(tag, brand::kvSans(13, {KvRole::ink, {}, {}})), Gtk::PACK_SHRINK);
  KvIconButtonOpts o;
  o.tooltip = "删掉「" + tag + "」";
  o.size = 16;
  auto* del = Gtk::make_managed<KvIconButton>("close", std::move(remove), o);
  del->get_style_context()->add_class("kv-tag-delete");
  row->pack_start(*del, Gtk::PACK_SHRINK);
  kit_bits::Framed::Look look;
  look.line = KvRole::hairline;
  look.radius = 100;
  return Gtk::make_managed<kit_bits::Framed>(*row, look);
}

}  // namespace

TagsBadgesPage::TagsBadgesPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), bar()),
      ctx_(ctx),
      state_(std::make_shared<TagsBadgesState>(session::rootApi())) {
  get_style_context()->add_class("kv-tags-badges-page");
  // The cast relies on body() giving back the vertical box handed to the base class above.
  column_ = static_cast<Gtk::Box*>(&body());
  input_ = Gtk::make_managed<KvField>("加一个标签,比如:川菜、夜猫子");
  input_->get_style_context()->add_class("kv-tag-input");
  // Kept alive while redraws take it out of one row and put it into the next.
  input_->reference();
  input_->signal_activate().connect([this] { add(); });
  // Scheduled instead of drawn at once: a switch's own handler can lead to this signal, and a
  // rebuild there would replace the switch while its handler is still running.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // With neither reply nor error yet, this first drawing is the spinner; the load's outcome then
  // arrives through the changed signal connected above.
  redraw();
  detach(state_->load());
}

TagsBadgesPage::~TagsBadgesPage() {
  // Requests still under way hold the state by shared pointer and may finish after the page is
  // gone. They test mounted() before they report or redraw, and add() does so before it touches
  // its plain field pointer, so the unmounting must stay here.
  state_->unmount();
  input_->unreference();
}

void TagsBadgesPage::add() {
  auto state = state_;
  KvField* input = input_;
  // State, field and text go in as parameters, not captures: the lambda object is gone once this
  // statement ends, while the coroutine keeps its own copies of its parameters across the wait.
  detach([](std::shared_ptr<TagsBadgesState> s, KvField* field, std::string typed) -> Task<void> {
    Task<bool> adding = s->addTag(typed);
    const bool ok = co_await adding;
    // Emptied once stored, unless something else was typed meanwhile.
    if (ok && s->mounted() && field->get_text() == typed) field->set_text("");
  }(state, input, input_->get_text()));
}

Gtk::Widget* TagsBadgesPage::tagsGroup() {
  const TagsBadgesState& s = *state_;
  std::vector<Gtk::Widget*> rows;
  const std::vector<std::string> tags = s.tags();
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  top->property_margin() = 14;
  if (tags.empty()) {
    top->pack_start(*small("还没有标签"), Gtk::PACK_SHRINK);
  } else {
    auto* wrap = Gtk::make_managed<KvWrapBox>(6);
    for (const std::string& tag : tags) {
      auto state = state_;
      // The callback copies the tag because the list it comes from ends with this method. The
      // delete button stays clickable during a change, so the busy test is what drops such clicks.
      wrap->pack_start(*tagChip(tag, [state, tag] {
                         if (!state->busy) detach(state->removeTag(tag));
                       }),
                       false, false);
    }
    top->pack_start(*wrap, Gtk::PACK_SHRINK);
  }
  // Compared as signed numbers, since the limit comes from the reply and may be negative. With a
  // limit of 5, four tags still show the field and five show the hint to delete one first.
  if (static_cast<int64_t>(tags.size()) < s.tagsMax()) {
    // A negative length is raised to 0 before the conversion, which would otherwise turn it into a
    // huge unsigned limit.
    input_->setLimit(static_cast<size_t>(std::max<int64_t>(s.tagMaxLen(), 0)));
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (auto* parent = input_->get_parent()) parent->remove(*input_);
    line->pack_start(*input_, Gtk::PACK_EXPAND_WIDGET);
    auto* button = kvButton("添加", "outlined", [this] { add(); });
    button->get_style_context()->add_class("kv-tag-add");
    // Covers the button alone; Enter in the field still reaches addTag(), which returns false
    // while busy.
    button->set_sensitive(!s.busy);
    line->pack_start(*button, Gtk::PACK_SHRINK);
    top->pack_start(*line, Gtk::PACK_SHRINK);
  } else {
    top->pack_start(*small("已经 " + std::to_string(s.tagsMax()) + " 个了,删掉一个才能再加"), Gtk::PACK_SHRINK);
  }
  rows.push_back(top);
  auto state = state_;
  // The switch says "visible" while the reply says "hidden", hence the negation. It is built from
  // the stored value, so after a refused change the next redraw puts it back.
  auto* sw = Gtk::make_managed<KvSwitch>(!s.tagsHidden(), [state](bool on) { detach(state->showTags(on)); }, true,
                                         "别人看得到我的标签");
  // showTags() does not test busy itself, so disabling the switch is what holds back a second
  // change here.
  sw->set_sensitive(!s.busy);
  sw->get_style_context()->add_class("kv-tags-visible");
  KvEntryTileOpts o;
  o.trailing = sw;
  o.dense = true;
  if (s.tagsHidden()) o.subtitle = "已隐藏,只有你自己看得到";
  auto* tile = Gtk::make_managed<KvEntryTile>("别人看得到我的标签", o);
  tile->get_style_context()->add_class("kv-tags-switch");
  rows.push_back(tile);
  return Gtk::make_managed<KvEntryGroup>(rows, "标签", s.tagsFooter());
}

Gtk::Widget* TagsBadgesPage::badgesGroup() {
  const TagsBadgesState& s = *state_;
  std::vector<Gtk::Widget*> rows;
  for (const chat::ProfileBadge& b : s.badges()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->get_style_context()->add_class("kv-badge-edit-row");
    row->property_margin() = 12;
    row->pack_start(*Gtk::make_managed<chat::BadgeGlyph>(b.icon, 28, !b.earned), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    // The hidden mark needs an earned badge: one not yet earned shows its bare name even if the
    // reply flags it hidden.
    auto* name = Gtk::make_managed<KvLabel>(b.name + (b.earned && b.hidden ? " · 已隐藏" : ""),
                                            brand::kvSans(14, {b.earned ? KvInk(KvRole::ink) : KvInk(KvRole::secondary), {}, {}}));
    name->set_xalign(0);
    texts->pack_start(*name, Gtk::PACK_SHRINK);
    texts->pack_start(*small(b.condition, KvRole::secondary, 2), Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    Gtk::Widget* end = nullptr;
    if (b.earned) {
      auto state = state_;
      // Captures a copy of the key, as the badge list lives no longer than this loop. As with the
      // tags, `on` means visible and the switch is disabled while busy because showBadge() does
      // not test it.
      auto* sw = Gtk::make_managed<KvSwitch>(!b.hidden, [state, key = b.key](bool on) { detach(state->showBadge(key, on)); },
                                             true, b.name);
      sw->set_sensitive(!s.busy);
      sw->get_style_context()->add_class("kv-badge-switch");
      end = sw;
    } else {
      end = small("还没有");
    }
    end->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*end, Gtk::PACK_SHRINK);
    // The row explains the badge; its switch takes its own clicks.
    rows.push_back(kit_bits::rowTap(*row, [this, b] { detach(chat::tags_badges::showBadgeCondition(*this, b)); },
                                    "kv-badge-edit"));
  }
  KvEntryTileOpts o;
  o.icon = "open_in_new";
  o.subtitle = "透明中心:每一枚的条件、按什么算、哪些不算";
  o.dense = true;
  o.onTap = [] { detach(url_launcher::openLink(session::rootApi().resolveUrl("/transparency#badges"))); };
  auto* how = Gtk::make_managed<KvEntryTile>("勋章怎么发", o);
  how->get_style_context()->add_class("kv-badges-how");
  rows.push_back(how);
  return Gtk::make_managed<KvEntryGroup>(rows, "勋章", s.badgesFooter());
}

void TagsBadgesPage::redraw() {
  const TagsBadgesState& s = *state_;
  // The field moves into the new rows; one being typed in keeps the focus and its cursor.
  const bool typing = input_->is_focus() && input_->get_parent() != nullptr;
  // Must come after the focus was read, as a removed widget loses it, and before the old rows are
  // replaced: GTK destroys the children of a destroyed container, whatever extra references are
  // held.
  if (auto* parent = input_->get_parent()) parent->remove(*input_);
  Gtk::Widget* content = nullptr;
  // The spinner needs both to be empty, and the retry view an error with no reply. Once a reply is
  // there the lists stay, even if a later load fails.
  if (!s.map && !s.error) {
    content = page_kit::spinner();
  } else if (!s.map) {
    content = retryView(state_);
  } else {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    list->property_margin() = 16;
    list->pack_start(*tagsGroup(), Gtk::PACK_SHRINK);
    list->pack_start(*badgesGroup(), Gtk::PACK_SHRINK);
    list->pack_start(*small("隐藏了的只有你自己在资料页上看得到(标着「已隐藏」);别人看到的和没有一样,看不出你藏了什么。"),
                     Gtk::PACK_SHRINK);
    content = page_kit::scroller(*list);
  }
  page_kit::replace(*column_, content);
  column_->show_all();
  // The rows are shown first, since a hidden field cannot take the focus. An ordinary focus grab
  // may select the whole text, so the next key would overwrite it. With the tag limit reached the
  // field has no parent and the focus is not restored.
  if (typing && input_->get_parent() != nullptr) gtk_entry_grab_focus_without_selecting(input_->gobj());
}

Task<void> open(const PageContext& ctx) { return ctx.push(Gtk::make_managed<TagsBadgesPage>(ctx), "/chat/tags-badges"); }

}  // namespace tags_badges_page
