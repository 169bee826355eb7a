/*
 * Builds the composer's widgets once and then keeps them in step with a ComposeState, which owns
 * the draft. Input flows one way: a keystroke, cursor move or tap calls the state, the state calls
 * back through ComposeUi, and the changed callback schedules redraw(), which reads the draft and
 * refills the boxes under the text. The fill functions for suggestions, images and poll compare a
 * signature string with the one last shown, so unchanged widgets survive a redraw. Callbacks check
 * a life guard where the state's coroutines may outlast the page.
 */
#include "app/forum/pages/compose_page.h"

#include <glib.h>

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/pages/choice_sheet.h"
#include "app/forum/post_tile.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/service/evidence_photo.h"

namespace forum {

namespace {

using page_kit::make;

// Side of an image tile in pixels; pictures, spinners and error tiles share it, so a tile keeps
// its size as its upload moves on.
constexpr int kTile = 92;

// GTK counts cursor offsets in characters while the state takes UTF-8 bytes. In "你好@a" the offset
// 3, just after the @, becomes byte 3 + 3 + 1 = 7. A negative offset gives 0; one past the end of
// the text must not be passed, since the GLib call does not check it.
size_t byteOf(const std::string& s, int chars) {
  if (chars < 0) return 0;
  const char* end = g_utf8_offset_to_pointer(s.c_str(), chars);
  return static_cast<size_t>(end - s.c_str());
}

// The reverse of byteOf(), for putting the cursor back into the buffer: byte 7 of "你好@a" is
// character 3. Bytes beyond the end are clamped to the string's size.
int charOf(const std::string& s, size_t bytes) {
  return static_cast<int>(g_utf8_pointer_to_offset(s.c_str(), s.c_str() + std::min(bytes, s.size())));
}

// The margins go on the child, not the frame, so they act as padding inside the hairline; callers
// set the outer margin on the returned frame.
Gtk::Widget* bordered(Gtk::Widget& child) {
  kit_bits::Framed::Look look;
  look.line = KvRole::hairline;
  look.radius = 12;
  auto* box = make<kit_bits::Framed>(child, look);
  child.set_margin_start(10);
  child.set_margin_end(10);
  child.set_margin_top(8);
  child.set_margin_bottom(8);
  return box;
}

// Centres a small widget, such as a spinner or an icon, in a filled square as large as a picture
// tile.
Gtk::Widget* raisedTile(Gtk::Widget& inner) {
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  look.radius = 10;
  inner.set_halign(Gtk::ALIGN_CENTER);
  inner.set_valign(Gtk::ALIGN_CENTER);
  auto* f = make<kit_bits::Framed>(inner, look);
  f->set_size_request(kTile, kTile);
  return f;
}

}  // namespace

Gtk::Widget* makeComposePage(const PageContext& ctx, nav::ComposeArgs args, Returns<FPostPtr> result) {
  return make<ComposePage>(ctx, std::move(args), std::move(result));
}

// The scaffold base needs its body, app bar and bottom bar before any member exists, so this
// constructor makes those widgets and hands them to the private one. The arguments are copied
// rather than moved because composeModeOf() reads them in the same call, where the order of
// evaluation is not fixed.
ComposePage::ComposePage(PageContext ctx, nav::ComposeArgs args, Returns<FPostPtr> result)
    : ComposePage(ctx, args, std::move(result), page_kit::column(),
                  kvButton(composeTexts(composeModeOf(args)).send, "filled", nullptr), page_kit::column()) {}

ComposePage::ComposePage(PageContext ctx, nav::ComposeArgs args, Returns<FPostPtr> result, Gtk::Box* body,
                         Gtk::Button* send, Gtk::Box* bar)
    : KvPageScaffold(*body, [&] {
        // Runs while the base is being built, so it uses the parameters alone: members such as
        // state_ and send_ are not there yet. The bottom bar goes in empty and gets its toolbar in
        // the constructor's body.
        KvPageOpts o;
        o.maxWidth = 720;
        o.appBar = page_kit::backBar(composeTexts(composeModeOf(args)).title, {send});
        o.bottomBar = bar;
        return o;
      }()),
      ctx_(std::move(ctx)),
      result_(std::move(result)),
      body_(*body),
      send_(send) {
  get_style_context()->add_class("f-compose-page");
  // Moves the arguments away, so from here on they are read through state_->args(). ui() needs
  // life_ and ctx_, which are initialised by now.
  state_ = ComposeState::create(nav::forumApi(), std::move(args), ui());
  const ComposeTexts texts = composeTexts(state_->mode());
  send_->get_style_context()->add_class("f-compose-send");
  send_->set_valign(Gtk::ALIGN_CENTER);
  send_->set_margin_end(8);
  // Inside the app bar, with room above and below: the kit's filled button is as tall as the bar.
  kv_style::setLocalCss(*send_, "min-height: 34px; padding: 0 18px; font-size: 14px;");
  send_->signal_clicked().connect([this] { detach(state_->send()); });
  // The toolbar has to wait until here: it stores its buttons in members, whose initialisers have
  // now run, and its callbacks use state_.
  bar->pack_start(*toolbar(), Gtk::PACK_SHRINK);

  auto* column = page_kit::column(0);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(12);
  if (state_->args().origin) {
    auto* label = kit_bits::text(texts.originLabel, 12.5, KvRole::secondary);
    label->align(0);
    column->pack_start(*label, Gtk::PACK_SHRINK);
    Gtk::Widget* origin = originBox();
    origin->set_margin_top(6);
    origin->set_margin_bottom(10);
    column->pack_start(*origin, Gtk::PACK_SHRINK);
  }
  if (state_->mode() == ComposeMode::edit) {
    auto* note = kit_bits::text("发出后 30 分钟内能改,最多 5 次;旧的正文会留在编辑历史里,图片和投票改不了。", 12.5,
                                KvRole::secondary);
    note->align(0);
    note->set_margin_bottom(8);
    note->get_style_context()->add_class("f-compose-edit-note");
    column->pack_start(*note, Gtk::PACK_SHRINK);
  }

  // The field: borderless, four lines at least, as tall as its text (the page scrolls).
  view_ = make<Gtk::TextView>();
  view_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Four lines of 24 pixels, so an empty field asks for a height of 96; the width of -1 leaves
  // that side to the layout.
  view_->set_size_request(-1, 4 * 24);
  // Tab moves the focus on instead of typing a tab character.
  view_->set_accepts_tab(false);
  view_->get_style_context()->add_class("f-compose-text");
  // Borderless: the page's colour behind the text.
  kv_style::setLocalCss(*view_, "background-color: transparent;");
  view_->get_buffer()->set_text(state_->draft().text);
  hint_ = kit_bits::text(texts.hint, 16, KvRole::tertiary);
  hint_->align(0);
  hint_->set_valign(Gtk::ALIGN_START);
  hint_->get_style_context()->add_class("f-compose-hint");
  auto* field = make<Gtk::Overlay>();
  field->add(*view_);
  field->add_overlay(*hint_);
  // Lets clicks on the hint fall through to the text view beneath, so tapping the words still
  // places the cursor.
  field->set_overlay_pass_through(*hint_, true);
  column->pack_start(*field, Gtk::PACK_SHRINK);

  suggestBox_ = page_kit::column(0);
  imageBox_ = page_kit::column(0);
  cardBox_ = page_kit::column(0);
  pollBox_ = page_kit::column(0);
  for (Gtk::Box* b : {suggestBox_, imageBox_, cardBox_, pollBox_}) column->pack_start(*b, Gtk::PACK_SHRINK);
  column->pack_start(*kvGap(120), Gtk::PACK_SHRINK);
  body_.pack_start(*page_kit::scroller(*column), Gtk::PACK_EXPAND_WIDGET);

  // Connected only after the starting text is in the buffer, so loading an edit's text does not
  // count as typing and starts no suggestion search.
  auto buffer = view_->get_buffer();
  buffer->signal_changed().connect([this] { _onText(); });
  // Moving the cursor can enter or leave a mention without changing the text, so it is reported
  // like typing. Other marks of the buffer are ignored.
  buffer->signal_mark_set().connect([this](const Gtk::TextBuffer::iterator&, const Glib::RefPtr<Gtk::TextMark>& mark) {
    if (mark->get_name() == "insert" || mark->get_name() == "selection_bound") _onText();
  });
  show_all();
  // An edit starts with its text: no hint over it.
  hint_->set_visible(state_->draft().text.empty());
  // Comes after show_all(), which would otherwise show again what the fill functions hide, such as
  // the reply policy button.
  redraw();
  view_->grab_focus();
}

// The state is shared with its running coroutines and may live longer than the page; closing it
// here makes them stop at their next check instead of calling back.
ComposePage::~ComposePage() { state_->close(); }

// The callbacks the state works through. Those for the snack, the result and the redraw capture a
// guard besides the page pointer and do nothing once the page is gone, because a coroutine that
// resumes late may still hold the state. The two photo callbacks do not use the page at all: one
// has its own copy of the context.
ComposeUi ComposePage::ui() {
  ComposeUi u;
  const WeakGuard alive = life_.guard();
  u.snack = [this, alive](const std::string& t) {
    if (alive) common::vToast(*this, t);
  };
  u.pickImage = [ctx = ctx_] { return evidence_photo::pickFile(ctx, evidence_photo::openFileArgs()); };
  u.readJpeg = [](std::string path) { return evidence_photo::readJpeg(std::move(path), 2048, 88); };
  u.askLeave = [this]() -> Task<bool> {
    common::ConfirmOpts o;
    o.body = "写的内容不会留着。";
    o.danger = true;
    o.ok = "不发了";
    return common::vConfirm(*this, "不发了?", o);
  };
  u.close = [this, alive](FPostPtr post) {
    if (alive) result_.close(std::move(post));
  };
  // Redraws are scheduled rather than run on the spot, because this is often reached from the
  // click handler of a button that the redraw is about to remove.
  u.changed = [this, alive] {
    if (alive) redraw_.schedule();
  };
  return u;
}

void ComposePage::redrawNow() {
  redraw();
}

void ComposePage::routePushed() { fFocusOnceShown(*view_); }

Task<bool> ComposePage::mayPop() {
  // Never by itself: the question decides, and closes the page when it may go.
  detach(state_->onPop());
  co_return false;
}

// Sends the whole text and the selection to the state. With nothing selected both ends are the
// cursor, which is the case where the state looks for a mention; a real selection gives two
// different offsets and ends the suggestions. Offsets are turned into bytes against the same copy
// of the text that is sent, so they always fit it.
void ComposePage::_onText() {
  if (settingText_) return;
  auto buffer = view_->get_buffer();
  const std::string text = buffer->get_text();
  Gtk::TextBuffer::iterator a, b;
  int start = -1, end = -1;
  if (buffer->get_selection_bounds(a, b)) {
    start = a.get_offset();
    end = b.get_offset();
  } else {
    start = end = buffer->get_insert()->get_iter().get_offset();
  }
  hint_->set_visible(text.empty());
  state_->onText(text, static_cast<int64_t>(byteOf(text, start)), static_cast<int64_t>(byteOf(text, end)));
}

// Puts a tapped suggestion into the text. The state works out the new text and cursor but does not
// store them in the draft; the _onText() call at the end does that. Nothing happens when the
// cursor is no longer in a mention.
void ComposePage::_pick(const ComposeSuggestion& s) {
  auto buffer = view_->get_buffer();
  const std::string text = buffer->get_text();
  const size_t cursor = byteOf(text, buffer->get_insert()->get_iter().get_offset());
  const std::optional<ComposeState::Applied> applied = state_->pick(s, cursor);
  if (!applied) return;
  // One change for the controller: the text and the cursor land together.
  settingText_ = true;
  // Replacing the text and placing the cursor each fire buffer signals. With settingText_ on,
  // _onText() ignores them, so the state never sees the new text paired with a cursor that is not
  // yet in its place.
  buffer->set_text(applied->text);
  buffer->place_cursor(buffer->get_iter_at_offset(charOf(applied->text, applied->cursor)));
  settingText_ = false;
  _onText();
  view_->grab_focus();
}

Task<void> ComposePage::_pickPollDuration() {
  if (!state_->draft().poll) co_return;
  // Taken before the sheet opens, since the page may be destroyed while the coroutine waits; it is
  // tested before state_ is touched again.
  const WeakGuard alive = life_.guard();
  std::vector<SheetRow> rows;
  for (int64_t m : kPollDurations) rows.push_back({std::to_string(m), composeDurationLabel(m)});
  Task<std::optional<std::string>> sheet = pickFromSheet(*this, "投票多久结束", std::move(rows));
  const std::optional<std::string> picked = co_await std::move(sheet);
  if (!picked || !alive) co_return;
  // The number parses because the row values were written by std::to_string() above. Should the
  // poll have been dropped meanwhile, setPollMinutes() ignores the call.
  state_->setPollMinutes(std::stoll(*picked));
}

Task<void> ComposePage::_pickReplyPolicy() {
  const WeakGuard alive = life_.guard();
  std::vector<SheetRow> rows;
  // The row whose value equals the draft's policy is the checked one, read at the moment the sheet
  // opens.
  for (const ComposeChoice& c : kReplyPolicies) rows.push_back({c.value, c.label, state_->draft().replyPolicy == c.value});
  Task<std::optional<std::string>> sheet = pickFromSheet(*this, "谁能回复", std::move(rows));
  const std::optional<std::string> picked = co_await std::move(sheet);
  if (!picked || !alive) co_return;
  state_->setReplyPolicy(*picked);
}

// Called only when there is an origin. A post that is nothing but a card is shown as that card;
// any other becomes a normal post tile without its actions, thread line and ranking note.
Gtk::Widget* ComposePage::originBox() {
  const FPostPtr& origin = state_->args().origin;
  Gtk::Widget* inner = nullptr;
  if (origin->card && origin->text.empty()) {
    inner = PostCardView(ctx_, *origin->card);
  } else {
    PostTileOpts o;
    o.showActions = false;
    o.threadLine = false;
    o.showRankWhy = false;
    inner = make<PostTile>(ctx_, origin, o);
  }
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  look.radius = 12;
  auto* box = make<kit_bits::Framed>(*inner, look);
  box->get_style_context()->add_class("f-compose-origin");
  return box;
}

// Makes the toolbar once and keeps pointers to the parts that change. The policy text and the 500
// written here are starting values, which fillToolbar() replaces during the constructor's
// redraw().
Gtk::Widget* ComposePage::toolbar() {
  auto* bar = page_kit::column(0);
  bar->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  auto* row = page_kit::row(4);
  row->set_margin_start(8);
  row->set_margin_end(16);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  KvIconButtonOpts io;
  io.tooltip = "图片(最多 4 张)";
  imageButton_ = make<KvIconButton>("image", [this] { detach(state_->addImage()); }, io);
  imageButton_->get_style_context()->add_class("f-compose-image-button");
  io.tooltip = "投票";
  pollButton_ = make<KvIconButton>("poll", [this] { state_->togglePoll(); }, io);
  pollButton_->get_style_context()->add_class("f-compose-poll-button");
  row->pack_start(*imageButton_, Gtk::PACK_SHRINK);
  row->pack_start(*pollButton_, Gtk::PACK_SHRINK);
  auto* inside = page_kit::row(4);
  inside->pack_start(*make<KvIcon>("group", 18, KvRole::accent), Gtk::PACK_SHRINK);
  policyLabel_ = kit_bits::text("所有人能回复", 12.5, KvRole::accent, 500, 1);
  inside->pack_start(*policyLabel_, Gtk::PACK_SHRINK);
  policyButton_ = kit_bits::tap(*inside, [this] { detach(_pickReplyPolicy()); }, "f-compose-policy");
  row->pack_start(*policyButton_, Gtk::PACK_SHRINK);
  // An empty box that takes the spare width and so pushes the counter to the right edge.
  row->pack_start(*make<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
  counter_ = make<KvLabel>("500", brand::kvTabular({KvRole::secondary, 13.0}));
  counter_->get_style_context()->add_class("f-compose-counter");
  row->pack_start(*counter_, Gtk::PACK_SHRINK);
  bar->pack_start(*row, Gtk::PACK_SHRINK);
  bar->show_all();
  return bar;
}

// Refreshes everything from the state and is cheap to repeat: the boxes rebuild only on a relevant
// change, while the toolbar and send button are simply set again.
void ComposePage::redraw() {
  if (!state_) return;
  send_->set_sensitive(state_->sendEnabled());
  fillSuggestions();
  fillImages();
  fillCard();
  fillPoll();
  fillToolbar();
}

// An edit cannot touch the poll, so its button is greyed out; the image button follows the state's
// own limit. The counter shows what remains and turns amber at 20 and red below zero.
void ComposePage::fillToolbar() {
  const ComposeDraft& d = state_->draft();
  const bool editing = state_->mode() == ComposeMode::edit;
  imageButton_->set_sensitive(state_->canAddImage());
  pollButton_->set_sensitive(!editing);
  pollButton_->icon().setColor(d.poll ? KvInk(KvRole::accent) : KvInk(KvRole::secondary));
  policyButton_->set_visible(state_->policyShown());
  policyLabel_->set_text(composePolicyLabel(d));
  const int64_t left = d.remaining();
  const CounterTone tone = composeCounterTone(left);
  const KvRole role = tone == CounterTone::danger ? KvRole::red : tone == CounterTone::warn ? KvRole::amber : KvRole::secondary;
  counter_->set_text(std::to_string(left));
  counter_->setStyle(brand::kvTabular({role, 13.0}));
}

void ComposePage::fillSuggestions() {
  // One line for each suggestion, such as "@ann" then "@bob". An equal signature leaves the rows
  // alone, so they are not swapped under the pointer at each redraw.
  std::string sig;
  for (const auto& s : state_->suggestions()) sig += s.trigger + s.value + "\n";
  if (sig == suggestionsShown_) return;
  suggestionsShown_ = sig;
  kvClear(*suggestBox_);
  if (state_->suggestions().empty()) return;
  auto* list = page_kit::column(0);
  for (const ComposeSuggestion& s : state_->suggestions()) {
    auto* lines = page_kit::column(1);
    auto* title = kit_bits::text(s.title, 14, KvRole::ink, 500, 1);
    title->align(0);
    auto* sub = kit_bits::text(s.subtitle, 12, KvRole::secondary, 400, 1);
    sub->align(0);
    lines->pack_start(*title, Gtk::PACK_SHRINK);
    lines->pack_start(*sub, Gtk::PACK_SHRINK);
    lines->set_margin_top(6);
    lines->set_margin_bottom(6);
    // The suggestion is captured by value: pick() clears the state's list while this handler is
    // still running, and a reference into that list would dangle.
    list->pack_start(*kit_bits::tap(*lines, [this, s] { _pick(s); }, "f-compose-suggestion"), Gtk::PACK_SHRINK);
  }
  Gtk::Widget* box = bordered(*list);
  box->get_style_context()->add_class("f-compose-suggestions");
  suggestBox_->pack_start(*box, Gtk::PACK_SHRINK);
  suggestBox_->show_all();
}

// Rebuilds the tiles when an image is added, removed, uploaded or failed. Each image adds a line
// to the signature: "u" and its address when uploaded, "f" when failed, "p" while pending. One
// finished and one pending image give a "u…" line and a "p" line, and the end of the second upload
// changes the latter.
void ComposePage::fillImages() {
  const auto& images = state_->draft().images;
  std::string sig;
  for (const auto& i : images) sig += (i.uploaded() ? "u" + i.url : i.failed() ? "f" : "p") + "\n";
  if (sig == imagesShown_) return;
  imagesShown_ = sig;
  kvClear(*imageBox_);
  if (images.empty()) return;
  const bool editing = state_->mode() == ComposeMode::edit;
  auto* wrap = make<KvWrapBox>(8);
  wrap->set_margin_top(8);
  for (size_t i = 0; i < images.size(); ++i) {
    const ComposeImage& img = images[i];
    Gtk::Widget* face = nullptr;
    std::string cls;
    if (img.uploaded()) {
      KvPicture::Shape shape;
      shape.radius = 10;
      shape.border = false;
      shape.plain = true;
      auto* pic = make<KvPicture>(ctx_.api().resolveUrl(img.url), "", shape, 0, "image");
      pic->set_size_request(kTile, kTile);
      face = pic;
      cls = "f-compose-image-done";
    } else if (img.failed()) {
      face = raisedTile(*make<KvIcon>("error", 26, KvRole::red));
      face->set_tooltip_text(img.error);
      cls = "f-compose-image-failed";
    } else {
      auto* spin = make<Gtk::Spinner>();
      spin->start();
      face = raisedTile(*spin);
      cls = "f-compose-image-uploading";
    }
    auto* tile = make<Gtk::Overlay>();
    tile->add(*face);
    tile->set_size_request(kTile, kTile);
    tile->get_style_context()->add_class("f-compose-image");
    tile->get_style_context()->add_class(cls);
    // The images of a published post are fixed, so an edit's tiles get no remove button;
    // removeImage() refuses in that mode too.
    if (!editing) {
      KvIconButtonOpts o;
      o.tooltip = "去掉";
      o.size = 14;
      o.color = KvRole::onPrimary;
      // Captures the position, not an id. A removal takes a line out of the signature, so the
      // tiles are made again with their new positions.
      auto* x = make<KvIconButton>("close", [this, i] { state_->removeImage(i); }, o);
      x->set_halign(Gtk::ALIGN_END);
      x->set_valign(Gtk::ALIGN_START);
      x->get_style_context()->add_class("f-compose-image-remove");
      kv_style::setLocalCss(*x, "background-color: rgba(0,0,0,0.55); border-radius: 999px; min-width: 22px; "
                                "min-height: 22px; padding: 0; margin: 4px;");
      x->set_size_request(24, 24);
      tile->add_overlay(*x);
    }
    wrap->add(*tile);
  }
  imageBox_->pack_start(*wrap, Gtk::PACK_SHRINK);
  imageBox_->show_all();
}

void ComposePage::fillCard() {
  const bool has = state_->draft().card.has_value();
  // Compares only whether a card is there with whether one is shown. That is enough because the
  // card comes with the draft at the start and is later just dropped by removeCard().
  if (has == !cardBox_->get_children().empty()) return;
  kvClear(*cardBox_);
  if (!has) return;
  const std::string typeName = composeCardTypeName(*state_->draft().card);
  auto* row = page_kit::row(8);
  row->pack_start(*make<KvIcon>("link", 20, KvRole::accent), Gtk::PACK_SHRINK);
  auto* label = kit_bits::text("带一张" + typeName + "卡片", 14, KvRole::ink, 400, 1);
  label->align(0);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  KvIconButtonOpts o;
  o.tooltip = "去掉";
  row->pack_start(*make<KvIconButton>("close", [this] { state_->removeCard(); }, o), Gtk::PACK_SHRINK);
  Gtk::Widget* box = bordered(*row);
  box->set_margin_top(8);
  box->get_style_context()->add_class("f-compose-card");
  cardBox_->pack_start(*box, Gtk::PACK_SHRINK);
  cardBox_->show_all();
}

void ComposePage::fillPoll() {
  const auto& poll = state_->draft().poll;
  // The rows are made again only when options come or go: each input is made from its
  // own option, so it stays bound to it, and typing never rebuilds the input it types in.
  std::string sig;
  // The keys stand for the options' identity. Switching the poll off and on again hands out new
  // keys, so the inputs are rebuilt even when both happen before one redraw.
  if (poll)
    for (uint64_t k : state_->pollKeys()) sig += std::to_string(k) + ",";
  // The usual path while typing: the inputs keep their focus and cursor, and only the duration and
  // the error line are refreshed.
  if (poll && sig == pollShown_) {
    pollDuration_->set_label(composeDurationLabel(poll->minutes));
    const auto e = poll->error();
    pollError_->set_text(e.value_or(""));
    pollError_->set_visible(e.has_value());
    return;
  }
  pollShown_ = sig;
  // Cleared before kvClear() removes the widgets they point to; without a poll they stay null, and
  // the path above, which uses them, is not taken.
  pollDuration_ = nullptr;
  pollError_ = nullptr;
  kvClear(*pollBox_);
  if (!poll) return;
  auto* col = page_kit::column(6);
  const size_t n = poll->options.size();
  for (size_t i = 0; i < n; ++i) {
    auto* row = page_kit::row(4);
    auto* input = make<KvField>("第 " + std::to_string(i + 1) + " 项", true);
    input->setLimit(25, false);
    // Set before the change handler is connected, so filling the input is not reported back to the
    // state as typing.
    input->set_text(poll->options[i]);
    input->get_style_context()->add_class("f-poll-option");
    const uint64_t key = state_->pollKeys()[i];
    // Finds the option by its key at the time of the change, since positions shift. With keys 3,
    // 4, 5, removing 4 moves 5 from position 2 to 1, and an input that has not been rebuilt yet
    // still writes to the right option. A key that is gone is ignored.
    input->signal_changed().connect([this, key, input] {
      const auto& keys = state_->pollKeys();
      const auto it = std::find(keys.begin(), keys.end(), key);
      if (it != keys.end()) state_->setPollOption(static_cast<size_t>(it - keys.begin()), input->get_text());
    });
    row->pack_start(*input, Gtk::PACK_EXPAND_WIDGET);
    // A poll keeps at least two options and, by the test further down, at most four; the state
    // enforces the same bounds in removePollOption() and addPollOption().
    if (n > 2) {
      KvIconButtonOpts o;
      o.tooltip = "去掉这一项";
      row->pack_start(*make<KvIconButton>("remove_circle_outline", [this, key] {
                        const auto& keys = state_->pollKeys();
                        const auto it = std::find(keys.begin(), keys.end(), key);
                        if (it != keys.end()) state_->removePollOption(static_cast<size_t>(it - keys.begin()));
                      }, o),
                      Gtk::PACK_SHRINK);
    }
    col->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* foot = page_kit::row(4);
  if (n < 4) {
    auto* add = page_kit::row(4);
    add->pack_start(*make<KvIcon>("add", 18, KvRole::accent), Gtk::PACK_SHRINK);
    add->pack_start(*kit_bits::text("加一项", 13.5, KvRole::accent, 500, 1), Gtk::PACK_SHRINK);
    foot->pack_start(*kit_bits::tap(*add, [this] { state_->addPollOption(); }, "f-poll-add"), Gtk::PACK_SHRINK);
  }
  foot->pack_start(*make<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
  pollDuration_ = kvButton(composeDurationLabel(poll->minutes), "text", [this] { detach(_pickPollDuration()); });
  pollDuration_->get_style_context()->add_class("f-poll-duration");
  foot->pack_start(*pollDuration_, Gtk::PACK_SHRINK);
  KvIconButtonOpts o;
  o.tooltip = "不投票了";
  foot->pack_start(*make<KvIconButton>("close", [this] { state_->togglePoll(); }, o), Gtk::PACK_SHRINK);
  col->pack_start(*foot, Gtk::PACK_SHRINK);
  const auto e = poll->error();
  pollError_ = kit_bits::text(e.value_or(""), 12, KvRole::red);
  pollError_->align(0);
  pollError_->get_style_context()->add_class("f-poll-error");
  col->pack_start(*pollError_, Gtk::PACK_SHRINK);
  Gtk::Widget* box = bordered(*col);
  box->set_margin_top(8);
  box->get_style_context()->add_class("f-compose-poll");
  pollBox_->pack_start(*box, Gtk::PACK_SHRINK);
  pollBox_->show_all();
  // Has to follow show_all(), which would make the empty error line visible.
  pollError_->set_visible(e.has_value());
}

}  // namespace forum
