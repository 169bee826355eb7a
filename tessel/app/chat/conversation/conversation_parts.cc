/*
 * Turns plain values and callbacks into small GTK widget trees for the conversation screen. Each
 * builder returns a managed widget, so the container it is added to owns it, and taps leave
 * through the callbacks passed in. Nothing is kept between calls except the one style provider in
 * installStyle, whose rules match the conv- classes the builders add, so a class renamed on one
 * side must be renamed on the other. Some builders show their children and others leave that to
 * the caller.
 */
#include "app/chat/conversation/conversation_parts.h"

#include "shared/kit/chat_avatar.h"
#include "app/chat/ui/format.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"

namespace conversation_parts {

namespace {
// An empty weight is passed on as empty, so the text style is built without one.
KvLabel* label(const std::string& text, double size, KvInk ink, std::optional<int> weight = {}) {
  return Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {ink, weight, {}}));
}

}  // namespace

// The static provider doubles as the "done" mark. It is set only once a screen exists, so a call
// made too early returns without effect and a later call still installs the rules.
void installStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  provider = Gtk::CssProvider::create();
  try {
    // A jump button is at least 40px square with no padding, and its 20px radius is half of that,
    // which makes it a circle.
    provider->load_from_data(
        ".conv-day-chip { border-radius: 10px; padding: 2px 10px; margin: 8px 0; }"
        ".conv-jump { border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0; }"
        ".conv-badge { border-radius: 9px; padding: 0 5px; min-width: 8px; }"
        ".conv-pinned { padding: 6px 12px; }"
        ".conv-intro { border-radius: 16px; padding: 20px; }"
        ".conv-start { min-height: 44px; }");
  } catch (const Glib::Error& e) {
    // A parse error is only logged. The provider is already set by then and is still added below,
    // so later calls do not try again.
    g_warning("conversation style: %s", e.what().c_str());
  }
  // Application priority places these rules over the theme's, while the user's own style sheet
  // still wins.
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Widget* dayChip(chat::WallTime day) {
  auto* text = label(format::dayLabel(day), 12, KvRole::secondary);
  text->get_style_context()->add_class("conv-day-chip");
  text->get_style_context()->add_class("kv-bg-raised");
  text->set_halign(Gtk::ALIGN_CENTER);
  auto* row = Gtk::make_managed<Gtk::Box>();
  // Expand without fill: the row takes the full width but the chip stays as wide as its text, so
  // the rounded background does not stretch across the list.
  row->pack_start(*text, true, false);
  row->get_style_context()->add_class("conv-day-row");
  // The list shows the rows it builds, not what is inside them.
  row->show_all();
  return row;
}

// The spinner has no children, so showing the returned widget itself is enough and no show_all is
// needed here.
Gtk::Widget* spinnerRow() {
  auto* s = Gtk::make_managed<Gtk::Spinner>();
  s->start();
  s->set_size_request(20, 20);
  s->set_margin_top(10);
  s->set_margin_bottom(10);
  s->set_halign(Gtk::ALIGN_CENTER);
  s->get_style_context()->add_class("conv-older-spinner");
  return s;
}

// The text block and the close button are siblings in the box, not nested, so a click on close
// does not run onTap as well. The bar is returned without being shown.
Gtk::Widget* pinnedBar(const chat::ChatMessage& shown, const std::string& text, std::function<void()> onTap,
                       std::function<void()> onClose) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->get_style_context()->add_class("kv-bg-surface");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* head = label(text, 12.5, KvRole::accent, 600);
  head->align(0);
  head->get_style_context()->add_class("conv-pinned-label");
  auto* preview = label(format::previewOf(shown), 13.5, KvRole::ink);
  preview->oneLine();
  preview->align(0);
  texts->pack_start(*head, false, false);
  texts->pack_start(*preview, false, false);
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->add(*texts);
  tap->get_style_context()->add_class("conv-pinned");
  KvIconButtonOpts o;
  o.tooltip = "关闭";
  // The tap area takes all the spare width, which keeps the close button at its own size at the
  // end of the bar.
  box->pack_start(*tap, true, true);
  box->pack_start(*Gtk::make_managed<KvIconButton>("close", std::move(onClose), o), false, false);
  box->get_style_context()->add_class("conv-pinned-bar");
  return box;
}

// Both buttons run a copy of the same onTap, so the callback cannot tell which was pressed. The
// column aligns itself to the bottom end of whatever area holds it.
Gtk::Widget* jumpButtons(int64_t mentions, int64_t unread, std::function<void()> onTap) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_halign(Gtk::ALIGN_END);
  column->set_valign(Gtk::ALIGN_END);
  column->set_margin_end(14);
  column->set_margin_bottom(14);
  column->get_style_context()->add_class("conv-jumps");
  auto button = [&](Gtk::Widget& face, int64_t count, const std::string& cls) {
    // Copied rather than moved, because this lambda can run twice and the second button needs the
    // callback too.
    auto* b = Gtk::make_managed<KvTap>(onTap);
    b->add(face);
    b->get_style_context()->add_class("conv-jump");
    b->get_style_context()->add_class("kv-bg-surface");
    b->get_style_context()->add_class(cls);
    auto* stack = Gtk::make_managed<Gtk::Overlay>();
    stack->add(*b);
    // A count of zero leaves the badge out. With 0 mentions and 3 unread, the column is just the
    // arrow with a "3" badge.
    if (count > 0) {
      auto* badge = label(format::badgeText(count), 11, KvRole::onPrimary, 600);
      badge->get_style_context()->add_class("conv-badge");
      badge->get_style_context()->add_class("kv-bg-accent");
      badge->set_halign(Gtk::ALIGN_CENTER);
      badge->set_valign(Gtk::ALIGN_START);
      stack->add_overlay(*badge);
      // The badge lies over the button, and without pass-through it would swallow clicks that land
      // on it.
      stack->set_overlay_pass_through(*badge, true);
      badge->set_margin_top(-6);
    }
    column->pack_start(*stack, false, false);
  };
  if (mentions > 0) button(*label("@", 17, KvRole::accent, 700), mentions, "conv-jump-mentions");
  button(*Gtk::make_managed<KvIcon>("keyboard_arrow_down", 24, KvRole::ink), unread, "conv-jump-bottom");
  return column;
}

// Works without a bot record too: the avatar then gets an empty image and the text falls back to
// the greeting.
Gtk::Widget* botIntro(const std::optional<chat::BotInfo>& bot, const std::string& name) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  card->get_style_context()->add_class("conv-intro");
  card->get_style_context()->add_class("kv-bg-surface");
  card->set_size_request(360, -1);
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(name, bot ? bot->avatar : "", 64);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*avatar, false, false);
  card->pack_start(*label("这个机器人能做什么?", 16, KvRole::ink, 600), false, false);
  std::string text;
  // The description wins, then the about text. When both are empty, or there is no bot, the
  // greeting below is used, which names the start button.
  if (bot) text = !bot->description.empty() ? bot->description : bot->about;
  if (text.empty()) text = "点下面的「开始」和 " + name + " 打个招呼。";
  auto* body = label(text, 14, KvRole::ink);
  body->set_line_wrap(true);
  // Without a limit in characters, a wrapping label asks for the width of its whole text and would
  // widen the card.
  body->set_max_width_chars(30);
  body->set_justify(Gtk::JUSTIFY_CENTER);
  card->pack_start(*body, false, false);
  // Without a bot record this is false, so the third-party note is shown.
  const bool official = bot && bot->official;
  auto* note = label(official ? "官方机器人,由Corvane平台运营。" : "机器人由第三方开发者提供,平台不替它背书。", 12,
                     KvRole::secondary);
  note->set_line_wrap(true);
  note->set_max_width_chars(30);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  card->pack_start(*note, false, false);
  return card;
}

Gtk::Widget* startBar(std::function<void()> onStart) {
  auto* wrap = Gtk::make_managed<Gtk::Box>();
  wrap->set_border_width(12);
  auto* start = kvButton("开始", "filled", std::move(onStart));
  start->get_style_context()->add_class("conv-start");
  wrap->pack_start(*start, true, true);
  return wrap;
}

// Picking a row only reports the choice, and closing the sheet is up to the caller.
Gtk::Widget* callTypeSheet(std::function<void(bool video)> onPick) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_border_width(8);
  auto row = [&](const std::string& icon, const std::string& text, bool video) {
    // The tap handler outlives this function, so it holds its own copies of onPick and video. The
    // enclosing lambda may capture by reference because it runs only before the return.
    auto* tap = Gtk::make_managed<KvTap>([onPick, video] { onPick(video); });
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    line->set_border_width(12);
    line->pack_start(*Gtk::make_managed<KvIcon>(icon, 22, KvRole::ink), false, false);
    line->pack_start(*label(text, 15, KvRole::ink), false, false);
    tap->add(*line);
    box->pack_start(*tap, false, false);
  };
  row("call", "语音通话", false);
  row("videocam", "视频通话", true);
  box->show_all();
  return box;
}

}  // namespace conversation_parts
