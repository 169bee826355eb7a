/*
 * Builds the chat input bar once and keeps it in step with a shared ComposerState. Taps and keys
 * go to the state; its `changed` signal asks for a redraw, which shows either the replacement bar
 * or the normal one and runs the draw methods in turn. Suggestions, the reply bar and the leading
 * buttons are rebuilt only when a key of their content differs from the last one, while the field
 * and trailing buttons stay and are merely shown or hidden. Sheets and dialogs are coroutines that
 * wait for a pick, check that the view still exists, then act on it. The recorder's level and time
 * skip the redraw and go straight to showLevel().
 */
#include "app/chat/ui/composer_view.h"

#include "app/chat/ui/emoji_panel.h"
#include "app/chat/ui/format.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "shared/models/chat_lenient.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"
#include "shared/start/permission_helper.h"

namespace chat {

namespace {

// Used for the field's text margins and again for the hint's start margin, so the hint begins
// exactly where typed text will.
constexpr int kFieldInset = 8;

// Starts left-aligned; callers that want centred text set xalign again afterwards, as the silenced
// bar and the attach tiles do.
KvLabel* singleLine(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, weight}));
  l->oneLine();
  l->set_xalign(0);
  return l;
}

// Shows a box that ignores its parents' show-all, with everything in it.
void reveal(Gtk::Box& box) {
  // show_all() on a widget flagged no-show-all returns at once, so the children are shown one by
  // one and the box itself with a plain show().
  for (auto* w : box.get_children()) w->show_all();
  box.show();
}

// get_children() returns a copy, so removing inside the loop is fine. Raw pointers to the removed
// widgets dangle afterwards: a caller that keeps such pointers must reset them, as drawRecording()
// does.
void clear(Gtk::Box& box) {
  for (auto* w : box.get_children()) box.remove(*w);  // managed: each is destroyed
}

// A dense row of a suggestion list or sheet: an optional leading avatar or icon, a title,
// an optional second line.
Gtk::Widget* row(const std::string& title, const std::string& sub, std::function<void()> onTap, int titleWeight,
                 Gtk::Widget* leading = nullptr) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->pack_start(*singleLine(title, 14, KvRole::ink, titleWeight), Gtk::PACK_SHRINK);
  // With no second line the column holds just the title, which the centre alignment below then
  // places mid-row beside the avatar or icon.
  if (!sub.empty()) col->pack_start(*singleLine(sub, 12, KvRole::secondary), Gtk::PACK_SHRINK);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  if (leading) {
    leading->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*leading, Gtk::PACK_SHRINK);
  }
  line->pack_start(*col, Gtk::PACK_EXPAND_WIDGET);
  line->set_border_width(6);
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->add(*line);
  return tap;
}

}  // namespace

// The order counts: the widgets are made and wired first, then shown, then flagged against
// show-all, and only after that does the first redraw decide what is visible.
ComposerView::ComposerView(std::shared_ptr<ComposerState> state, std::function<void(const BotInfo&)> openMiniApp)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::move(state)), openMiniApp_(std::move(openMiniApp)) {
  get_style_context()->add_class("chat-composer");
  get_style_context()->add_class("kv-bg-surface");
  blocked_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  normal_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pack_start(*blocked_, Gtk::PACK_SHRINK);
  pack_start(*normal_, Gtk::PACK_SHRINK);

  suggest_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  context_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  normal_->pack_start(*suggest_, Gtk::PACK_SHRINK);
  normal_->pack_start(*context_, Gtk::PACK_SHRINK);
  normal_->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* inputRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  inputRow->set_border_width(6);
  lead_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  trail_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  // The field works on the state's own controller, so the rest of the view reads text and
  // selection from there and not from the widget.
  field_ = Gtk::make_managed<EntityTextView>(state_->controller());
  field_->get_style_context()->add_class("chat-composer-field");
  // The text and the hint start a little in from the field's edge, never flush on it.
  field_->set_left_margin(kFieldInset);
  field_->set_right_margin(kFieldInset);
  field_->onPreedit = [this](bool active) { state_->setPreedit(active); };
  // Before the view's own handler, so Enter can be taken before it breaks the line.
  field_->signal_key_press_event().connect(
      [this](GdkEventKey* e) {
        const bool enter = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
        // The result is the handler's answer to GTK: true stops the key here, false lets the text
        // view handle it as usual.
        return state_->onKey({.press = true, .enter = enter, .shift = (e->state & GDK_SHIFT_MASK) != 0});
      },
      false);
  field_->signal_key_release_event().connect(
      [this](GdkEventKey* e) {
        const bool enter = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
        return state_->onKey({.press = false, .enter = enter});
      },
      false);
  field_->signal_button_press_event().connect(
      [this](GdkEventButton*) {
        // Only reports the tap; returning false lets the text view still place the cursor and take
        // focus.
        state_->fieldTapped();
        return false;
      },
      false);
  // The signal hands over a plain widget that need not be a menu, hence the cast before anything
  // is appended.
  field_->signal_populate_popup().connect([this](Gtk::Widget* w) {
    if (auto* menu = dynamic_cast<Gtk::Menu*>(w)) populateMenu(menu);
  });
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // One line at first, growing to 6 lines and at most 140 px, then scrolling.
  scroller_->set_propagate_natural_height(true);
  scroller_->add(*field_);
  // The height limit is measured from the font, so it must be worked out again when a style change
  // alters the font.
  field_->signal_style_updated().connect([this] { fitField(); });
  auto* over = Gtk::make_managed<Gtk::Overlay>();
  over->add(*scroller_);
  hint_ = singleLine(state_->hint(), 14, KvRole::tertiary);
  hint_->set_valign(Gtk::ALIGN_CENTER);
  hint_->set_margin_start(kFieldInset);
  over->add_overlay(*hint_);
  // The hint lies on top of the field; without pass-through, a click on its text would not reach
  // the field underneath.
  over->set_overlay_pass_through(*hint_, true);
  fieldBox_ = over;
  recBar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  recBar_->get_style_context()->add_class("chat-recording-bar");
  recBar_->set_size_request(-1, 48);
  inputRow->pack_start(*lead_, Gtk::PACK_SHRINK);
  inputRow->pack_start(*over, Gtk::PACK_EXPAND_WIDGET);
  inputRow->pack_start(*recBar_, Gtk::PACK_EXPAND_WIDGET);
  inputRow->pack_start(*trail_, Gtk::PACK_SHRINK);
  // Called here and not left to redraw(), because it creates the trailing buttons. The no-show-all
  // loop below dereferences them, and a chat that starts out blocked makes redraw() return before
  // it gets to them.
  drawTrailing();
  normal_->pack_start(*inputRow, Gtk::PACK_SHRINK);
  panelSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  normal_->pack_start(*panelSlot_, Gtk::PACK_SHRINK);

  // The state is shared and may outlive this view, so the callbacks that capture `this` are
  // wrapped by life_ before they are connected to its signals.
  state_->changed.connect(life_.wrap(std::function<void()>([this] { redraw_.schedule(); })));
  state_->toast.connect(life_.wrap(std::function<void(std::string, int)>(
      [this](std::string text, int seconds) { toast(text, seconds); })));
  state_->wantsFocus.connect(life_.wrap(std::function<void()>([this] { field_->grab_focus(); })));
  state_->dropsFocus.connect(life_.wrap(std::function<void()>([this] {
    if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) top->unset_focus();
  })));
  state_->setAsker(PermissionRationale::askerFor(*this));
  // Must come before the loop below: while the boxes are not yet flagged, this shows the fixed
  // content inside them. Afterwards show-all passes them by, and only set_visible(), show() and
  // reveal() bring them up.
  show_all_children();
  // What redraw hides stays hidden when a parent shows all.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{blocked_, normal_, suggest_, context_, hint_, panelSlot_,
                                                            recBar_, fieldBox_, attach_, send_, voiceSend_, mic_}) {
    w->set_no_show_all(true);
  }
  fitField();
  redraw();
  // Only once nothing more can throw: a view that was never made leaves nothing listening.
  levelConn_ = state_->recorder().level.listen([this] { showLevel(); });
  elapsedConn_ = state_->recorder().elapsed.listen([this] { showLevel(); });
}

// The recorder listeners hold a bare `this`, so they are cut before dispose(); nothing that call
// changes in the recorder can then reach showLevel() on a view being destroyed.
ComposerView::~ComposerView() {
  levelConn_.disconnect();
  elapsedConn_.disconnect();
  state_->dispose();
}

// The slot holds at most one child, and that child is the only record of an open panel, so there
// is no second pointer to keep in step. Null means the slot is empty.
ExpressionPanel* ComposerView::panel() const {
  const auto children = panelSlot_->get_children();
  return children.empty() ? nullptr : dynamic_cast<ExpressionPanel*>(children.front());
}

void ComposerView::fitField() {
  // Six lines of the field's font, within 140 px, plus the view's own margins.
  auto layout = field_->create_pango_layout("中Ag");
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  const int margins = field_->get_top_margin() + field_->get_bottom_margin() + field_->get_pixels_above_lines() +
                      field_->get_pixels_below_lines();
  // The 140 px limit covers lines and margins together. With a 20 px line and 8 px of margins the
  // result is 128; with a 24 px line, 152 is cut to 140. A measured height of 0 counts as 1.
  const int high = std::min(140, std::max(h, 1) * 6 + margins);
  if (scroller_->get_max_content_height() != high) scroller_->set_max_content_height(high);
}

void ComposerView::toast(const std::string& text, int seconds) {
  overlay::Host* host = overlay::of(*this);
  // The message is dropped, not queued, when the view has no overlay host or is not on screen.
  if (!host || !get_mapped()) return;
  overlay::SnackOptions o;
  o.duration = std::chrono::milliseconds(seconds * 1000);
  host->showSnackbar(text, o);
}

// While blocked, the normal bar is only hidden: its widgets, keys and typed text stay as they were
// and are brought up to date by the first redraw after the block ends.
void ComposerView::redraw() {
  const bool blocked = state_->blocked() != BlockedBar::none;
  blocked_->set_visible(blocked);
  normal_->set_visible(!blocked);
  if (blocked) {
    drawBlocked();
    return;
  }
  // The hint is an overlay label and not part of the text, so it has to be hidden by hand as soon
  // as the controller holds any text.
  hint_->set_visible(state_->controller().text().empty());
  if (hint_->get_text() != state_->hint()) hint_->set_text(state_->hint());
  drawSuggestions();
  drawContext();
  drawRow();
  drawTrailing();
  drawRecording();
  const bool wantPanel = state_->panelOpen() && !state_->recording();
  panelSlot_->set_visible(wantPanel);
  // Acts only when the wanted state and the slot disagree, so an open panel survives redraws
  // untouched. Recording counts as not wanted: the panel is destroyed when it starts and, if
  // panelOpen() still holds, built anew when it ends.
  if (wantPanel != !panelSlot_->get_children().empty()) {
    clear(*panelSlot_);
    if (wantPanel) {
      auto state = state_;
      auto* panel = Gtk::make_managed<ExpressionPanel>(
          [state](const std::string& emoji) { state->insert(text::toUtf16(emoji)); },
          [state] { state->backspace(); }, [state](const StickerItem& s) { state->sendSticker(s); },
          state_->chat().can("send_stickers"));
      panel->set_size_request(-1, 300);
      panelSlot_->pack_start(*panel, Gtk::PACK_SHRINK);
      panel->show_all();
    }
  }
}

void ComposerView::drawBlocked() {
  // Every change of the chat redraws it (each new message in a chat one may not write in):
  // the bar is built again only when its kind changed.
  if (state_->blocked() == blockedKey_ && !blocked_->get_children().empty()) return;
  // The old bar is kept while the chat is unblocked, so a return to the same kind needs no
  // rebuild: redraw() just makes the box visible again.
  blockedKey_ = state_->blocked();
  clear(*blocked_);
  auto state = state_;
  Gtk::Widget* w = nullptr;
  switch (state_->blocked()) {
    case BlockedBar::mute:
    case BlockedBar::unmute:
      // Both kinds share one handler, since toggleMute() is a toggle; only the label depends on
      // the kind.
      w = kvButton(state_->blocked() == BlockedBar::mute ? "静音" : "取消静音", "text",
                   [state] { detach(state->toggleMute()); });
      break;
    case BlockedBar::silenced:
      w = singleLine("你在这个群被禁言了", 14, KvRole::secondary);
      static_cast<Gtk::Label*>(w)->set_xalign(0.5);
      break;
    case BlockedBar::join:
    case BlockedBar::subscribe:
      w = kvButton(state_->blocked() == BlockedBar::join ? "加入群组" : "订阅频道", "filled",
                   [state] { detach(state->join()); });
      w->set_halign(Gtk::ALIGN_CENTER);
      w->set_valign(Gtk::ALIGN_CENTER);
      break;
    case BlockedBar::none:
      // redraw() calls this method only for a blocked chat, so this case just completes the
      // switch.
      return;
  }
  // The cases that get this far have set w, so it is not null here.
  w->set_size_request(-1, 52);
  blocked_->pack_start(*w, Gtk::PACK_SHRINK);
  reveal(*blocked_);
}

void ComposerView::drawSuggestions() {
  // Every keystroke redraws the bar: the list is built again only when it changed.
  keyed::Print key;
  // Whether bot names are shown is part of the key because it changes the second line of the
  // command rows even when the commands themselves stay the same.
  key << (state_->namesBots() ? "bots" : "");
  // The whole entry goes into the key, so a change in any of its fields rebuilds the list, even
  // one the row does not show.
  for (const Json& m : state_->mentions()) key << m.dump();
  for (const auto& [bot, cmd] : state_->commands()) key << bot.name << cmd.command << cmd.description;
  if (key.str() == suggestKey_) return;
  suggestKey_ = key.str();
  clear(*suggest_);
  auto state = state_;
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const Json& m : state_->mentions()) {
    const Json& user = lenient::at(m, "user");
    const std::string name = lenient::_str(lenient::at(user, "name"));
    const std::string username = lenient::_str(lenient::at(user, "username"));
    // The initial only, as the suggestion list shows it: no photo to load per keystroke.
    auto* face = Gtk::make_managed<ChatAvatar>(name, "", 28);
    face->get_style_context()->add_class("chat-mention-avatar");
    // The mention is copied into the handler, because the state may hold a different list by the
    // time the row is tapped.
    list->pack_start(*row(name, username.empty() ? "" : "@" + username, [state, m] { state->pickMention(m); }, 400, face),
                     Gtk::PACK_SHRINK);
  }
  for (const auto& [bot, cmd] : state_->commands()) {
    std::string sub = cmd.description;
    if (state_->namesBots()) sub += " · " + bot.name;
    list->pack_start(*row("/" + cmd.command, sub, [state, bot, cmd] { detach(state->sendCommand(bot, cmd)); }, 600),
                     Gtk::PACK_SHRINK);
  }
  if (list->get_children().empty()) {
    suggest_->hide();
    return;
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  // The list takes its natural height up to 220 px and scrolls beyond that, so many matches cannot
  // push the input row far down.
  scroll->set_max_content_height(220);
  scroll->add(*list);
  scroll->get_style_context()->add_class("chat-composer-suggestions");
  suggest_->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  suggest_->pack_start(*scroll, Gtk::PACK_SHRINK);
  reveal(*suggest_);
}

void ComposerView::drawContext() {
  const std::string title = state_->contextTitle();
  keyed::Print key;
  // An empty title means there is neither a reply nor an edit, and the key stays empty. The word
  // for the mode is in the key since it picks the icon: a reply and an edit with equal texts must
  // still differ.
  if (!title.empty()) key << (state_->editing() ? "edit" : "reply") << title << state_->contextPreview();
  if (key.str() == contextKey_) return;
  contextKey_ = key.str();
  clear(*context_);
  if (title.empty()) {
    context_->hide();
    return;
  }
  context_->set_border_width(6);
  context_->pack_start(*Gtk::make_managed<KvIcon>(state_->editing() ? "edit" : "reply", 20, KvRole::accent),
                       Gtk::PACK_SHRINK);
  // The stripe takes its colour from the palette passed in at drawing time, so no colour is stored
  // here.
  auto* accent = Gtk::make_managed<KvCanvas>(3, 32, [](const Cairo::RefPtr<Cairo::Context>& cr, int, int,
                                                       const KvColors& p) {
    cr->set_source_rgba(p.accent.red(), p.accent.green(), p.accent.blue(), p.accent.alpha());
    cr->paint();
  });
  accent->get_style_context()->add_class("chat-context-accent");
  accent->set_valign(Gtk::ALIGN_CENTER);
  context_->pack_start(*accent, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  texts->pack_start(*singleLine(title, 12, KvRole::accent, 600), Gtk::PACK_SHRINK);
  texts->pack_start(*singleLine(state_->contextPreview(), 12, KvRole::secondary), Gtk::PACK_SHRINK);
  context_->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto state = state_;
  KvIconButtonOpts o;
  o.tooltip = "取消";
  context_->pack_end(*Gtk::make_managed<KvIconButton>("close", [state] { state->closeContext(); }, o),
                     Gtk::PACK_SHRINK);
  reveal(*context_);
}

void ComposerView::drawRow() {
  const MenuButton menu = state_->menuButton();
  keyed::Print key;
  // The key must name everything the row shows or captures: the menu button with its bot, and
  // panelOpen(), which picks the icon and tooltip of the panel toggle. Something new drawn here
  // but left out of the key would go stale.
  key << int(menu.kind) << menu.label << menu.bot.name << menu.bot.menuAppId << state_->panelOpen();
  if (key.str() == rowKey_) return;
  rowKey_ = key.str();
  clear(*lead_);
  auto state = state_;
  if (menu.kind == MenuButton::Kind::miniApp) {
    auto* b = Gtk::make_managed<Gtk::Button>(menu.label);
    b->get_style_context()->add_class("kv-tonal");
    auto open = openMiniApp_;
    b->signal_clicked().connect([open, bot = menu.bot] {
      // The callback may be empty, and calling an empty std::function throws.
      if (open) open(bot);
    });
    lead_->pack_start(*b, Gtk::PACK_SHRINK);
  } else if (menu.kind == MenuButton::Kind::commands) {
    KvIconButtonOpts o;
    o.tooltip = "命令菜单";
    lead_->pack_start(*Gtk::make_managed<KvIconButton>("menu", [this] { detach(commandMenu()); }, o),
                      Gtk::PACK_SHRINK);
  }
  KvIconButtonOpts toggle;
  toggle.tooltip = state_->panelOpen() ? "键盘" : "表情";
  lead_->pack_start(*Gtk::make_managed<KvIconButton>(state_->panelOpen() ? "keyboard" : "sentiment_satisfied",
                                                     [state] { state->togglePanel(); }, toggle),
                    Gtk::PACK_SHRINK);
  // This also shows lead_ itself, even during a recording. redraw() therefore has to call
  // drawRecording() after this method, which hides lead_ again.
  lead_->show_all();
}

void ComposerView::drawTrailing() {
  auto state = state_;
  // send_ doubles as the mark that the buttons exist: the first call creates all of them, later
  // calls only update visibility, icons and labels.
  if (!send_) {
    KvIconButtonOpts a;
    a.tooltip = "附件";
    attach_ = Gtk::make_managed<KvIconButton>("attach_file", [this] { detach(attachMenu()); }, a);
    KvIconButtonOpts o;
    o.tooltip = "发送";
    o.color = KvRole::accent;
    send_ = Gtk::make_managed<KvIconButton>("send", [state] { detach(state->send()); }, o);
    send_->signal_button_press_event().connect(
        [this](GdkEventButton* e) {
          // Button 3 is the right button. The press is consumed even if sendMenu() finds nothing
          // to offer, so it never goes on to the button's own handler.
          if (e->button != 3) return false;
          detach(sendMenu());
          return true;
        },
        false);
    sendPress_ = Gtk::GestureLongPress::create(*send_);
    sendPress_->signal_pressed().connect([this](double, double) { detach(sendMenu()); });
    KvIconButtonOpts v;
    v.tooltip = "发送语音";
    v.color = KvRole::accent;
    voiceSend_ = Gtk::make_managed<KvIconButton>("send", [state] { detach(state->finishRecording()); }, v);
    wireMic();
    for (Gtk::Widget* w : {attach_, static_cast<Gtk::Widget*>(send_), voiceSend_, static_cast<Gtk::Widget*>(mic_)}) {
      trail_->pack_start(*w, Gtk::PACK_SHRINK);
      w->show_all();
    }
  }
  const bool rec = state_->recording();
  attach_->set_visible(!rec && state_->showsAttach());
  const bool sending = !rec && state_->showsSend();
  send_->set_visible(sending);
  if (sending) {
    // While a message is edited the same button saves it. The accessible name changes along with
    // the tooltip, as the button has an icon and no text for a screen reader to use.
    const bool editing = state_->editing() != nullptr;
    send_->icon().setIcon(editing ? "check" : "send");
    send_->set_tooltip_text(editing ? "保存" : "发送");
    send_->get_accessible()->set_name(editing ? "保存" : "发送");
  }
  // The held microphone stays until the finger lets go: hidden under a held pointer, a
  // button keeps its grab and answers no later press.
  const bool voiceSend = rec && state_->locked() && !state_->pressed();
  voiceSend_->set_visible(voiceSend);
  // `sending` needs no recording and `voiceSend` needs one, so they never hold together, and
  // exactly one of send, voice send and microphone is visible. Recording, locked and still pressed
  // keeps the microphone; on release voiceSend_ takes its place.
  mic_->set_visible(!sending && !voiceSend);
  // Locked with the finger still down: the microphone under it already reads as the send.
  const bool lockedHeld = rec && state_->locked() && state_->pressed();
  mic_->set_tooltip_text(lockedHeld ? "发送语音" : "按住说话");
  // Exactly one of the three icons shows: idle without a recording, live while recording, and send
  // once it is locked under the finger. lockedHeld implies a recording, so the cases cannot
  // overlap.
  micIdle_->set_visible(!rec);
  micLive_->set_visible(rec && !lockedHeld);
  micSend_->set_visible(lockedHeld);
}

void ComposerView::wireMic() {
  // A click also follows the release of a long hold. micHeld_ tells them apart: a short tap leaves
  // it false and reaches micTapped(), while a hold has set it to true and the click is ignored.
  mic_ = Gtk::make_managed<KvTap>([this] {
    // A click that was no long press: how hold-to-talk works.
    if (!micHeld_) state_->micTapped();
  });
  mic_->get_style_context()->add_class("chat-mic");
  mic_->set_tooltip_text("按住说话");
  auto* icons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  micIdle_ = Gtk::make_managed<KvIcon>("mic", 22, KvRole::secondary, true);
  micLive_ = Gtk::make_managed<KvIcon>("mic", 22, KvRole::red);
  micSend_ = Gtk::make_managed<KvIcon>("send", 22, KvRole::accent);
  for (Gtk::Widget* icon : {micIdle_, micLive_, micSend_}) {
    // Flagged right away, because the show_all() in drawTrailing() and the constructor's
    // show_all_children() would otherwise bring up all three icons at once.
    icon->set_no_show_all(true);
    icons->pack_start(*icon, Gtk::PACK_SHRINK);
  }
  icons->set_size_request(44, 44);
  icons->set_halign(Gtk::ALIGN_CENTER);
  mic_->add(*icons);
  auto state = state_;
  // Seen before the button's own click handling; neither gesture claims the sequence.
  micDrag_ = Gtk::GestureDrag::create(*mic_);
  micDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  // A drag begins with every press, long before a long press can be recognised, so this clears the
  // mark left by the previous hold.
  micDrag_->signal_drag_begin().connect([this](double, double) { micHeld_ = false; });
  // The offsets are measured from the point of the press, not from the last move, so the state
  // gets the total distance slid.
  micDrag_->signal_drag_update().connect([state](double dx, double dy) { state->recordMoved(dx, dy); });
  micDrag_->signal_drag_end().connect([state](double, double) { state->recordReleased(); });
  // GTK 3 widgets do not own their gestures: the reference in the member keeps this one working,
  // and a local variable would end it with this method.
  micPress_ = Gtk::GestureLongPress::create(*mic_);
  micPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  micPress_->signal_pressed().connect([this, state](double, double) {
    // Set before the recording is started, so the click that ends this hold is already marked
    // whatever startRecording() does.
    micHeld_ = true;
    detach(state->startRecording());
  });
}

void ComposerView::drawRecording() {
  const bool rec = state_->recording();
  lead_->set_visible(!rec);
  fieldBox_->set_visible(!rec);
  recBar_->set_visible(rec);
  clear(*recBar_);
  // The widgets were just destroyed by clear(), while the recorder can still call showLevel() at
  // any time. Null pointers are how that method knows there is no bar to update.
  dot_ = elapsed_ = nullptr;
  recHint_ = recCancel_ = nullptr;
  if (!rec) return;
  // The circle reads dotSize_ when it is drawn, so showLevel() can resize it with a new value and
  // a queue_draw(), without a new widget. At the initial 12 the radius is 6 inside the 22 px
  // canvas.
  dot_ = Gtk::make_managed<KvCanvas>(22, 22, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                   const KvColors& p) {
    cr->set_source_rgba(p.red.red(), p.red.green(), p.red.blue(), p.red.alpha());
    cr->arc(w / 2.0, h / 2.0, dotSize_ / 2, 0, 2 * M_PI);
    cr->fill();
  });
  dot_->set_valign(Gtk::ALIGN_CENTER);
  elapsed_ = Gtk::make_managed<KvLabel>("0:00", brand::kvTabular({.color = KvRole::ink, .fontSize = 14}));
  elapsed_->get_style_context()->add_class("chat-recording-time");
  recBar_->pack_start(*dot_, Gtk::PACK_SHRINK);
  recBar_->pack_start(*elapsed_, Gtk::PACK_SHRINK);
  // A locked recording goes on without the finger, so sliding away is no longer a way to cancel
  // and a button takes over. Before the lock, the sliding hint is shown instead, its opacity
  // following the drag distance.
  if (state_->locked()) {
    auto state = state_;
    recCancel_ = kvButton("取消", "text", [state] { detach(state->finishRecording(true)); });
    recBar_->pack_end(*recCancel_, Gtk::PACK_SHRINK);
  } else {
    auto* hint = singleLine("‹ 左滑取消 · 上滑锁定", 12, KvRole::secondary);
    hint->set_opacity(composer::hintOpacity(state_->dragX()));
    recHint_ = hint;
    recBar_->pack_end(*hint, Gtk::PACK_SHRINK);
  }
  reveal(*recBar_);
  // The bar is rebuilt on every redraw while recording; this replaces the 0:00 it starts with at
  // once, without waiting for the recorder's next change.
  showLevel();
}

void ComposerView::showLevel() {
  if (!dot_ || !elapsed_) return;
  VoiceRecorder& r = state_->recorder();
  // The level is held within 0 to 1 before it is turned into a size, so an out-of-range reading
  // cannot distort the dot.
  dotSize_ = composer::dotDiameter(std::clamp(r.level(), 0.0, 1.0));
  dot_->queue_draw();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.elapsed()).count();
  elapsed_->set_text(format::duration(ms));
}

Task<void> ComposerView::attachMenu() {
  const WeakGuard guard = life_.guard();
  // Copies of this object share one result: a tile closes its captured copy, and that ends the
  // wait on the sheet below.
  Returns<std::string> chosen;
  const ChatInfo& chat = state_->chat();
  const bool media = chat.can("send_media");
  const std::vector<std::string> tiles = composer::attachTiles(chat);
  std::function<Gtk::Widget*()> build = [chosen, media, tiles]() -> Gtk::Widget* {
    static const std::pair<const char*, const char*> icons[] = {
        {"相册", "photo_library"}, {"文件", "insert_drive_file"}, {"位置", "location_on"},
        {"名片", "contact_page"},  {"投票", "poll"},              {"骰子", "casino"}};
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    col->set_border_width(16);
    col->get_style_context()->add_class("chat-attach-sheet");
    if (!media) {
      auto* note = singleLine("管理员关闭了这个群的图片、视频和文件", 12, KvRole::secondary);
      // Undoes the one-line setting for this label, as the sentence may be wider than the sheet.
      note->set_line_wrap(true);
      col->pack_start(*note, Gtk::PACK_SHRINK);
    }
    auto* grid = Gtk::make_managed<Gtk::FlowBox>();
    grid->set_selection_mode(Gtk::SELECTION_NONE);
    grid->set_homogeneous(true);
    grid->set_max_children_per_line(6);
    for (const auto& tile : tiles) {
      // The fallback for a tile that the table above does not list, so an added tile still gets an
      // icon.
      const char* icon = "more_horiz";
      for (const auto& [label, name] : icons) {
        if (tile == label) icon = name;
      }
      auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
      cell->set_size_request(76, -1);
      // A circle of radius 24 in the soft accent with the icon on it.
      auto* disc = Gtk::make_managed<Gtk::Overlay>();
      disc->add(*Gtk::make_managed<KvCanvas>(48, 48, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                         const KvColors& p) {
        cr->set_source_rgba(p.accentSoft.red(), p.accentSoft.green(), p.accentSoft.blue(), p.accentSoft.alpha());
        cr->arc(w / 2.0, h / 2.0, 24, 0, 2 * M_PI);
        cr->fill();
      }));
      disc->set_halign(Gtk::ALIGN_CENTER);
      auto* glyph = Gtk::make_managed<KvIcon>(icon, 24, KvRole::accent);
      glyph->set_halign(Gtk::ALIGN_CENTER);
      glyph->set_valign(Gtk::ALIGN_CENTER);
      disc->add_overlay(*glyph);
      disc->set_overlay_pass_through(*glyph, true);
      cell->pack_start(*disc, Gtk::PACK_SHRINK);
      auto* label = singleLine(tile, 12, KvRole::ink);
      label->set_xalign(0.5);
      cell->pack_start(*label, Gtk::PACK_SHRINK);
      // The tile is mapped to its result while the sheet is built, so the coroutine compares and
      // passes on that result and not the visible label.
      auto* tap = Gtk::make_managed<KvTap>([chosen, result = composer::tileResult(tile)] { chosen.close(result); });
      tap->add(*cell);
      tap->get_style_context()->add_class("chat-attach-tile");
      grid->add(*tap);
    }
    col->pack_start(*grid, Gtk::PACK_SHRINK);
    col->show_all();
    return col;
  };
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(*this, chosen, build);
  const std::optional<std::string> pick = co_await shown;
  // The view may have been destroyed while the sheet was open, so the guard is tested before any
  // member is used. An empty pick means the sheet was closed without a choice.
  if (!guard || !pick) co_return;
  // This copy lives in the coroutine's frame and keeps the state alive through the wait below,
  // even if the view goes away meanwhile.
  auto state = state_;
  if (*pick == "dice") {
    Task<void> dice = diceMenu();
    co_await dice;
    co_return;
  }
  Task<void> run = state->attach(*pick);
  co_await run;
}

Task<void> ComposerView::diceMenu() {
  const WeakGuard guard = life_.guard();
  Returns<std::string> chosen;
  std::function<Gtk::Widget*()> build = [chosen]() -> Gtk::Widget* {
    // One centred row that wraps on narrow windows.
    auto* faces = Gtk::make_managed<Gtk::FlowBox>();
    faces->set_selection_mode(Gtk::SELECTION_NONE);
    faces->set_homogeneous(true);
    faces->set_min_children_per_line(3);
    faces->set_max_children_per_line(6);
    faces->set_border_width(16);
    faces->get_style_context()->add_class("chat-dice-sheet");
    for (const auto& face : composer::diceFaces()) {
      auto* tap = Gtk::make_managed<KvTap>([chosen, face] { chosen.close(face); });
      tap->add(*Gtk::make_managed<KvLabel>(face, brand::kvSans(32, {KvRole::ink, {}, {}})));
      faces->add(*tap);
    }
    faces->show_all();
    return faces;
  };
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(*this, chosen, build);
  const std::optional<std::string> pick = co_await shown;
  if (!guard || !pick) co_return;
  auto state = state_;
  Task<void> send = state->sendDice(*pick);
  co_await send;
}

void ComposerView::populateMenu(Gtk::Menu* menu) {
  const EditValue& v = state_->controller().value();
  // Formatting needs a real selection. The ends are compared for inequality, not order, because a
  // selection dragged backwards has its base after its extent. Otherwise the standard menu is left
  // as it is.
  if (v.selBase == v.selExtent || v.selBase < 0) return;
  menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  static const std::pair<const char*, const char*> styles[] = {{"粗体", "bold"},   {"斜体", "italic"},
                                                               {"下划线", "underline"}, {"删除线", "strike"},
                                                               {"剧透", "spoiler"}, {"代码", "code"}};
  auto state = state_;
  for (const auto& [label, type] : styles) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(label);
    item->signal_activate().connect([state, type = std::string(type)] { state->controller().toggle(type); });
    menu->append(*item);
  }
  auto* link = Gtk::make_managed<Gtk::MenuItem>("链接");
  link->signal_activate().connect([this] { detach(askUrl()); });
  menu->append(*link);
  menu->show_all();
}

Task<void> ComposerView::askUrl() {
  const WeakGuard guard = life_.guard();
  overlay::Host* host = overlay::of(*this);
  if (!host) co_return;
  Returns<std::string> result;
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_text("https://");
  entry->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  entry->set_activates_default(false);
  auto* title = singleLine("添加链接", 16, KvRole::ink, 600);
  // Cancel closes with an empty string, which the check after the wait treats like a dismissed
  // dialog. An entry left blank, or holding only spaces before the trim, ends the same way.
  auto* cancel = kvButton("取消", "text", [result] { result.close(""); });
  auto* ok = kvButton("确定", "text", [result, entry] { result.close(text::trim(entry->get_text().raw())); });
  auto* dialog = Gtk::make_managed<KvDialog>(title, *entry, std::vector<Gtk::Widget*>{cancel, ok});
  dialog->get_style_context()->add_class("chat-link-dialog");
  dialog->show_all();
  entry->grab_focus();
  const overlay::DialogOptions options;
  Task<std::optional<std::string>> shown = host->showDialog(dialog, result, options);
  const std::optional<std::string> url = co_await shown;
  if (!guard || !url || url->empty()) co_return;
  if (!composer::isLinkUrl(*url)) {
    toast("链接要以 http:// 或 https:// 开头", 4);
    co_return;
  }
  // No selection is saved before the dialog opens: the link is applied to whatever the controller
  // holds now, so it depends on the selection staying there while the entry has the focus.
  state_->controller().toggle("text_link", *url);
}

Task<void> ComposerView::sendMenu() {
  const WeakGuard guard = life_.guard();
  // Both the right click and the long press come here without checking first, so this is the one
  // place that decides whether there is a menu.
  if (!state_->offersSendMenu()) co_return;
  Returns<std::string> chosen;
  std::function<Gtk::Widget*()> build = [chosen]() -> Gtk::Widget* {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->set_border_width(8);
    col->pack_start(*row("静音发送", "对方收到但不响铃", [chosen] { chosen.close("silent"); }, 500,
                         Gtk::make_managed<KvIcon>("notifications_off", 22, KvRole::secondary)),
                    Gtk::PACK_SHRINK);
    col->pack_start(*row("定时发送", "", [chosen] { chosen.close("schedule"); }, 500,
                         Gtk::make_managed<KvIcon>("schedule_send", 22, KvRole::secondary)),
                    Gtk::PACK_SHRINK);
    col->get_style_context()->add_class("chat-send-menu");
    col->show_all();
    return col;
  };
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(*this, chosen, build);
  const std::optional<std::string> pick = co_await shown;
  if (!guard || !pick) co_return;
  auto state = state_;
  // These words must match the ones the two rows close with; any other value would end the
  // coroutine without sending.
  if (*pick == "silent") {
    Task<void> send = state->send(true);
    co_await send;
  } else if (*pick == "schedule") {
    Task<void> later = state->schedule();
    co_await later;
  }
}

Task<void> ComposerView::commandMenu() {
  const WeakGuard guard = life_.guard();
  Returns<BotCommandPair> chosen;
  // Copied by value, so the sheet keeps the commands it opened with even if the state's list
  // changes meanwhile.
  const auto pairs = state_->allCommands();
  const bool names = state_->namesBots();
  std::function<Gtk::Widget*()> build = [chosen, pairs, names, this]() -> Gtk::Widget* {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    for (const auto& pair : pairs) {
      std::string sub = pair.second.description;
      if (names) sub += " · " + pair.first.name;
      list->pack_start(*row("/" + pair.second.command, sub, [chosen, pair] { chosen.close(pair); }, 600),
                       Gtk::PACK_SHRINK);
    }
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->set_propagate_natural_height(true);
    const int high = get_toplevel() ? get_toplevel()->get_allocated_height() : 600;
    // The list may fill 60 percent of the window before it scrolls: 480 px in a window 800 px
    // high, or 360 px with the fallback of 600.
    scroll->set_max_content_height(high * 6 / 10);
    scroll->add(*list);
    scroll->get_style_context()->add_class("chat-command-menu");
    scroll->show_all();
    return scroll;
  };
  Task<std::optional<BotCommandPair>> shown = responsive::kvShowSheet<BotCommandPair>(*this, chosen, build);
  const std::optional<BotCommandPair> pick = co_await shown;
  if (!guard || !pick) co_return;
  auto state = state_;
  // The bot and its command were picked as one pair, so a command name shared by several bots
  // still goes to the one whose row was tapped.
  Task<void> send = state->sendCommand(pick->first, pick->second);
  co_await send;
}

}  // namespace chat
