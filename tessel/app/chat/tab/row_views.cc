/*
 * Turns row models into GTK widgets and brings those widgets up to date in place. A built row
 * carries a copy of the model it shows; rewriting compares that copy with the new model, edits
 * labels, badges and avatar where they can stay, and hands the row new parts just for the rest.
 * The copy is then replaced, so it has to match what is on screen for the next comparison to hold.
 * The row menu runs as a coroutine: it waits for the sheet, then sends the chosen entry through
 * the chat store's API, and checks that the row is still shown after each wait.
 */
#include "app/chat/tab/row_views.h"

#include <memory>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/store.h"
#include "app/chat/ui/conv_row.h"
#include "app/chat/ui/format.h"
#include "app/destinations.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/responsive.h"

namespace row_views {

using dialog_rows::AvatarKind;
using dialog_rows::RowModel;

namespace {
const char* badgeClass(bool muted) { return muted ? "kv-unread-badge-muted" : "kv-unread-badge"; }
}  // namespace

// Whether this is a dot or a number is settled here: a dot gets no label and count_ stays null.
// The 18 px minimum keeps a one-digit badge round, and the label's 5 px side margins widen the
// pill for longer texts.
UnreadBadge::UnreadBadge(dialog_rows::Badge b) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), badge_(b) {
  get_style_context()->add_class(badgeClass(b.muted));
  set_size_request(18, 18);
  set_valign(Gtk::ALIGN_CENTER);
  set_app_paintable(true);
  if (!b.dotOnly) {
    count_ = Gtk::make_managed<KvLabel>(format::badgeText(b.count),
                                        brand::kvTabular({.color = KvRole::surface, .fontSize = 11, .fontWeight = 600, .height = 1.0}));
    count_->set_margin_start(5);
    count_->set_margin_end(5);
    count_->set_halign(Gtk::ALIGN_CENTER);
    count_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*count_, true, true);
  }
  show_all();
}

// A dot cannot become a number in place because the label is made in the constructor alone, so
// that case returns false before anything changes and the caller builds a new badge.
bool UnreadBadge::show(dialog_rows::Badge b) {
  if (b.dotOnly != badge_.dotOnly) return false;
  if (b.muted != badge_.muted) {
    get_style_context()->remove_class(badgeClass(badge_.muted));
    get_style_context()->add_class(badgeClass(b.muted));
    // The fill colour comes from badge_.muted in on_draw, so the class swap needs a redraw with
    // it. Drawing happens later, once badge_ holds the new value.
    queue_draw();
  }
  if (count_ != nullptr) {
    const std::string text = format::badgeText(b.count);
    if (count_->get_text() != text) count_->set_text(text);
  }
  badge_ = b;
  return true;
}

// The pill keeps its 18 px height whatever the allocation and is centred in it: 24 px allocated
// gives y = 3. The radius 9 is half the height, so a width of 18 draws a circle. The base class
// draws the label last, on top of the fill.
bool UnreadBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  const double w = get_allocated_width(), h = 18, y = (get_allocated_height() - h) / 2;
  brand_paint::setColor(cr->cobj(), badge_.muted ? p.secondary : p.accent);
  brand_paint::roundedRect(cr->cobj(), 0, y, w, h, 9);
  cr->fill();
  return Gtk::Box::on_draw(cr);
}

namespace {

// An ordinary chat leaves the switch for the photo avatar below it. The saved chat gets an empty
// photo even if the model has one, and rewriteRow has to pass the same when it reuses the avatar.
Gtk::Widget* avatarOf(const RowModel& m) {
  switch (m.avatar) {
    case AvatarKind::saved: return new chat::ChatAvatar(m.title, "", 50, false, true);
    case AvatarKind::channel: return new chat::IconAvatar("campaign", nullptr, 50, false);
    case AvatarKind::brand: return new chat::IconAvatar("", new BrandMark(26), 50, true);
    case AvatarKind::order: return new chat::IconAvatar("receipt_long", nullptr, 50, true);
    case AvatarKind::bot: return new chat::IconAvatar("smart_toy", nullptr, 50, false);
    case AvatarKind::archive: return new chat::IconAvatar("archive", nullptr, 50, false);
    case AvatarKind::chat: break;
  }
  return new chat::ChatAvatar(m.title, m.photo, 50, m.online);
}

TextStyle spanStyle(const dialog_rows::Span& span) { return brand::kvSans(13.5, {span.role, 400, 1.3}); }

// The spans on one line; the last one takes the rest of the width and is cut short.
Gtk::Widget* subtitleOf(const RowModel& m) {
  auto* line = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL);
  line->get_style_context()->add_class("kv-conv-subtitle");
  for (size_t i = 0; i < m.subtitle.size(); ++i) {
    const bool last = i + 1 == m.subtitle.size();
    auto* label = Gtk::make_managed<KvLabel>(m.subtitle[i].text, spanStyle(m.subtitle[i]));
    label->set_single_line_mode(true);
    if (last) label->oneLine();
    line->pack_start(*label, last ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  }
  return line;
}

// Returns null when there is nothing to show. The mention sign is an UnreadBadge as well, so its
// kv-mention-badge class is what lets retrail tell it from the count.
Gtk::Widget* trailingOf(const RowModel& m) {
  if (!m.mention && !m.badge && !m.pinIcon) return nullptr;
  auto* box = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (m.mention) {
    auto* at = Gtk::make_managed<UnreadBadge>(dialog_rows::Badge{});
    at->get_style_context()->add_class("kv-mention-badge");
    auto* sign = Gtk::make_managed<KvLabel>("@", brand::kvSans(11, {KvRole::surface, 600, 1.0}));
    sign->set_halign(Gtk::ALIGN_CENTER);
    at->pack_start(*sign, true, true);
    at->show_all();
    box->pack_start(*at, Gtk::PACK_SHRINK);
  }
  if (m.badge) box->pack_start(*Gtk::make_managed<UnreadBadge>(*m.badge), Gtk::PACK_SHRINK);
  if (m.pinIcon) box->pack_start(*Gtk::make_managed<KvIcon>("push_pin", 15, KvRole::tertiary), Gtk::PACK_SHRINK);
  return box;
}

// The names are the ones partsOf puts into marks; a name added there needs a case here, or it
// yields null.
Gtk::Widget* markOf(const std::string& name) {
  if (name == "verified") return new VerifiedMark(15);
  if (name == "bot") return new BotTag();
  if (name == "muted") return new KvIcon("notifications_off", 13, KvRole::tertiary);
  return nullptr;
}

Gtk::Widget* tickOf(dialog_rows::Tick t) {
  if (t == dialog_rows::Tick::none) return nullptr;
  const bool both = t == dialog_rows::Tick::both;
  auto* icon = new KvIcon(both ? "done_all" : "done", 15, both ? KvRole::accent : KvRole::secondary);
  icon->get_style_context()->add_class(both ? "kv-tick-read" : "kv-tick-sent");
  return icon;
}

}  // namespace

Gtk::Widget* sheetEntry(const std::string& icon, const std::string& text, std::function<void()> onTap,
                        const std::string& cssClass, bool danger, bool outlined) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  line->set_margin_start(20);
  line->set_margin_end(20);
  line->set_margin_top(12);
  line->set_margin_bottom(12);
  line->pack_start(*Gtk::make_managed<KvIcon>(icon, 22, danger ? KvRole::red : KvRole::secondary, outlined), Gtk::PACK_SHRINK);
  line->pack_start(*Gtk::make_managed<KvLabel>(text, brand::kvSans(15, {danger ? KvRole::red : KvRole::ink})),
                   Gtk::PACK_SHRINK);
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class(cssClass);
  tap->add(*line);
  return tap;
}

namespace {

// The object data key under which a row's model is kept. A widget without it was not made by
// rowWidget, and rewriteRow refuses it.
const char* const kModelKey = "kv-row-model";

// The row's parts for `m`; with `old`, what the row shows now, the parts that look the same stay.
chat::ConvRowParts partsOf(const RowModel& m, const RowModel* old, std::function<void()> onTap,
                           std::function<void()> onLongPress) {
  // A keep flag means the part's widget is left unset and the row goes on using its own. Without
  // `old` the flags are false and the widgets are built from the model.
  chat::ConvRowParts parts;
  // These four fields are what avatarOf reads; if it comes to depend on another, that one must be
  // compared here too, or a stale avatar stays.
  parts.keepAvatar = old != nullptr && old->avatar == m.avatar && old->title == m.title && old->photo == m.photo &&
                     old->online == m.online;
  if (!parts.keepAvatar) parts.avatar = avatarOf(m);
  parts.title = m.title;
  parts.keepSubtitle = old != nullptr && old->subtitle == m.subtitle;
  if (!parts.keepSubtitle) parts.subtitle = subtitleOf(m);
  parts.time = m.time;
  if (m.groupIcon) parts.leadingIcon = "group";
  if (m.verified) parts.marks.push_back("verified");
  if (m.botTag) parts.marks.push_back("bot");
  if (m.mutedBell) parts.marks.push_back("muted");
  parts.makeMark = markOf;
  parts.keepStatus = old != nullptr && old->tick == m.tick;
  if (!parts.keepStatus) parts.statusIcon = tickOf(m.tick);
  parts.keepTrailing = old != nullptr && old->mention == m.mention && old->badge == m.badge && old->pinIcon == m.pinIcon;
  if (!parts.keepTrailing) parts.trailing = trailingOf(m);
  parts.pinned = m.highlighted;
  // The callbacks are replaced even when the visible parts stay, because a reused row may now
  // stand for another chat.
  parts.onTap = std::move(onTap);
  parts.onLongPress = std::move(onLongPress);
  return parts;
}

void keepModel(Gtk::Widget& row, const RowModel& m) {
  // Stores a copy, so the caller's model may go away. GObject frees the previous copy on
  // replacement and the last one with the widget, so a pointer read from this key earlier is
  // dangling after the call.
  g_object_set_data_full(G_OBJECT(row.gobj()), kModelKey, new RowModel(m),
                         [](gpointer p) { delete static_cast<RowModel*>(p); });
}

// The subtitle's spans told again on the labels there are: a label is restyled or its text
// set, one left over is hidden for a later chat's, and only spans beyond them get labels.
bool retell(chat::ConvRow& row, const RowModel& m) {
  // The children are checked before a label is touched, so a false result leaves the subtitle as
  // it was and the caller can rebuild it.
  auto* line = dynamic_cast<Gtk::Box*>(row.subtitle());
  if (line == nullptr) return false;
  std::vector<KvLabel*> labels;
  for (Gtk::Widget* w : line->get_children()) {
    auto* label = dynamic_cast<KvLabel*>(w);
    if (label == nullptr) return false;
    labels.push_back(label);
  }
  for (size_t i = m.subtitle.size(); i < labels.size(); ++i) {
    // With three labels and one span, labels 1 and 2 are hidden. The no-show-all flag keeps a
    // later show_all on the row from bringing their old text back; the explicit show below still
    // works on them.
    labels[i]->set_no_show_all(true);
    if (labels[i]->get_visible()) labels[i]->hide();
  }
  for (size_t i = 0; i < m.subtitle.size(); ++i) {
    const bool last = i + 1 == m.subtitle.size();
    const dialog_rows::Span& span = m.subtitle[i];
    KvLabel* label = i < labels.size() ? labels[i] : nullptr;
    if (label == nullptr) {
      label = Gtk::make_managed<KvLabel>(span.text, spanStyle(span));
      label->set_single_line_mode(true);
      line->pack_start(*label, Gtk::PACK_SHRINK);
    } else {
      // Spans differ in style by role alone, so comparing the role is enough. Unchanged labels are
      // not set again, which spares a new layout.
      if (label->style().color.role != span.role) label->setStyle(spanStyle(span));
      if (label->get_text() != span.text) label->set_text(span.text);
    }
    // Which label is last can change with the number of spans. Going from two spans to three,
    // label 1 must lose its ellipsis and its expansion, and label 2 takes both; otherwise the
    // spare width would go to the wrong label.
    const Pango::EllipsizeMode cut = last ? Pango::ELLIPSIZE_END : Pango::ELLIPSIZE_NONE;
    if (label->get_ellipsize() != cut) label->set_ellipsize(cut);
    gboolean expand = false, fill = false;
    guint pad = 0;
    GtkPackType pack = GTK_PACK_START;
    gtk_box_query_child_packing(line->gobj(), GTK_WIDGET(label->gobj()), &expand, &fill, &pad, &pack);
    if (bool(expand) != last) gtk_box_set_child_packing(line->gobj(), GTK_WIDGET(label->gobj()), last, last, 0, GTK_PACK_START);
    if (!label->get_visible()) label->show();
  }
  return true;
}

// The trailing badges shown anew in place when the same ones show, only their counts moved.
bool retrail(chat::ConvRow& row, const RowModel& old, const RowModel& m) {
  // A mention, pin or badge that appears or disappears changes which widgets the box holds, so it
  // is left to a rebuild by partsOf.
  if (old.mention != m.mention || old.pinIcon != m.pinIcon || old.badge.has_value() != m.badge.has_value()) return false;
  if (!m.badge) return true;
  auto* box = dynamic_cast<Gtk::Box*>(row.trailing());
  if (box == nullptr) return false;
  for (Gtk::Widget* w : box->get_children()) {
    auto* badge = dynamic_cast<UnreadBadge*>(w);
    // The mention sign is skipped by its class. A switch between dot and number makes show return
    // false, which also leads to a new trailing box.
    if (badge != nullptr && !badge->get_style_context()->has_class("kv-mention-badge")) return badge->show(*m.badge);
  }
  return false;
}

}  // namespace

Gtk::Widget* rowWidget(const RowModel& m, std::function<void()> onTap, std::function<void()> onLongPress) {
  auto* row = Gtk::make_managed<chat::ConvRow>(partsOf(m, nullptr, std::move(onTap), std::move(onLongPress)));
  row->get_style_context()->add_class("kv-row-" + m.key);
  keepModel(*row, m);
  return row;
}

bool rewriteRow(Gtk::Widget& widget, const RowModel& m, std::function<void()> onTap, std::function<void()> onLongPress) {
  auto* row = dynamic_cast<chat::ConvRow*>(&widget);
  const auto* shown = static_cast<const RowModel*>(g_object_get_data(G_OBJECT(widget.gobj()), kModelKey));
  if (row == nullptr || shown == nullptr) return false;
  // A copy, for two reasons: the fields are adjusted below, and keepModel frees the stored model
  // at the end.
  RowModel old = *shown;
  // After an edit in place, the field in `old` takes the new value, so partsOf finds it equal and
  // sets the keep flag. A badge going from 2 to 3 is changed by retrail, old.badge becomes 3, and
  // the trailing box stays. If the edit fails, `old` still differs and the part is made again.
  if (old.subtitle != m.subtitle && retell(*row, m)) old.subtitle = m.subtitle;
  if ((old.badge != m.badge || old.mention != m.mention || old.pinIcon != m.pinIcon) && retrail(*row, old, m)) {
    old.badge = m.badge;
    old.mention = m.mention;
    old.pinIcon = m.pinIcon;
  }
  // A row turned to another chat shows its face in the avatar there is, unless the kind of
  // avatar or its online dot differ.
  const bool face = m.avatar == AvatarKind::chat || m.avatar == AvatarKind::saved;
  // show takes no online state, so a changed dot needs a new avatar. The icon avatars are not
  // ChatAvatars and are left to partsOf.
  if (face && old.avatar == m.avatar && old.online == m.online && (old.title != m.title || old.photo != m.photo)) {
    if (auto* avatar = dynamic_cast<chat::ChatAvatar*>(row->avatar())) {
      avatar->show(m.title, m.avatar == AvatarKind::saved ? "" : m.photo, m.avatar == AvatarKind::saved);
      old.title = m.title;
      old.photo = m.photo;
    }
  }
  row->rewrite(partsOf(m, &old, std::move(onTap), std::move(onLongPress)));
  // The class follows the key, so a row reused for another chat can be found under that chat's
  // name.
  if (old.key != m.key) {
    row->get_style_context()->remove_class("kv-row-" + old.key);
    row->get_style_context()->add_class("kv-row-" + m.key);
  }
  // Comes last because it frees the model `shown` points to.
  keepModel(*row, m);
  return true;
}

namespace {
std::function<void()> openerOf(const PageContext& ctx, const chat::ChatPtr& c) {
  // Holds the id and a copy of the context, so the tap does not depend on the chat object the row
  // was built from.
  return [ctx, id = c->id] { detach(chat_page::openChat(ctx, id)); };
}
// The row menu over the row `self` names once it is made.
std::function<void()> menuOf(const PageContext& ctx, std::shared_ptr<Gtk::Widget*> self, const chat::ChatPtr& c) {
  return [ctx, self, c] {
    if (*self) detach(showRowMenu(ctx, **self, c));
  };
}
}  // namespace

Gtk::Widget* dialogRow(const PageContext& ctx, const chat::ChatPtr& c, const RowModel* model) {
  const RowModel m = model != nullptr ? *model : dialog_rows::dialogRow(*c, chat::ChatStore::instance());
  // The menu callback needs the row, and the row needs the callback when it is made. The shared
  // pointer is null at first and filled in after the row exists; until then the menu does nothing.
  auto self = std::make_shared<Gtk::Widget*>(nullptr);
  Gtk::Widget* row = rowWidget(m, openerOf(ctx, c), menuOf(ctx, self, c));
  *self = row;
  return row;
}

bool rewriteDialogRow(const PageContext& ctx, Gtk::Widget& row, const chat::ChatPtr& c, const RowModel& model) {
  // The row exists already, so its pointer goes in at once. New callbacks bind it to the chat it
  // now shows.
  return rewriteRow(row, model, openerOf(ctx, c), menuOf(ctx, std::make_shared<Gtk::Widget*>(&row), c));
}

namespace {

Gtk::Widget* menuSheet(const chat::ChatInfo& c, Returns<std::string> pick) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("kv-row-menu");
  col->set_margin_bottom(8);
  auto* head = Gtk::make_managed<KvLabel>(c.title, brand::kvSans(16, {KvRole::ink, 600}));
  head->oneLine();
  head->set_xalign(0);
  head->set_margin_start(20);
  head->set_margin_end(20);
  head->set_margin_top(14);
  head->set_margin_bottom(12);
  col->pack_start(*head, Gtk::PACK_SHRINK);
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  for (const dialog_rows::MenuEntry& e : dialog_rows::menuEntries(c)) {
    // Closing with the entry's result string ends the wait in showRowMenu; runEntry picks the
    // action by that same string.
    col->pack_start(*sheetEntry(e.icon, e.text, [pick, r = e.result] { pick.close(r); }, "kv-row-menu-" + e.result,
                                e.danger, e.outlinedIcon),
                    Gtk::PACK_SHRINK);
  }
  col->show_all();
  return col;
}

// Sends the patch and puts the chat the server returns into the store.
Task<void> patch(chat::ChatPtr c, chat::Json body) {
  chat::ChatStore& store = chat::ChatStore::instance();
  // The API object is held across the wait and compared afterwards: if the store's API was cleared
  // or replaced meanwhile, the reply belongs to the earlier one and is dropped.
  std::shared_ptr<chat::ChatApi> api = store.api;
  if (!api) co_return;
  Task<chat::ChatPtr> call = api->patchDialog(c->id, std::move(body));
  chat::ChatPtr fresh = co_await call;
  if (store.api == api) store.putChat(fresh);
}

// Deleting goes to the chat admin and reading an unread chat to its own request; the other
// results, and "read" with nothing unread, become a patch.
Task<void> runEntry(PageContext ctx, chat::ChatPtr c, std::string result, bool unread) {
  chat::ChatStore& store = chat::ChatStore::instance();
  if (result == "delete") {
    Task<bool> gone = ctx.dest().chatAdmin.leaveOrDelete(ctx, c);
    co_await gone;
    co_return;
  }
  if (result == "read" && unread) {
    // The store is marked before the request, so it does not wait for the server, and it stays
    // marked when there is no API to send with.
    store.markRead(c->id);
    std::shared_ptr<chat::ChatApi> api = store.api;
    if (!api) co_return;
    Task<void> read = api->read(c->id, c->lastSeq);
    co_await read;
    co_return;
  }
  chat::Json mute = nullptr;
  if (result == "mute" && !c->my.muted()) {
    Task<std::optional<chat::WallTime>> until = ctx.dest().chatAdmin.pickMuteUntil(ctx);
    const std::optional<chat::WallTime> chosen = co_await until;
    // Leaving the picker without a choice ends here with nothing sent. An already muted chat skips
    // the picker and passes a null `mute` to patchFor.
    if (!chosen) co_return;
    mute = pickers::muteParam(chosen);
  }
  Task<void> sent = patch(c, dialog_rows::patchFor(*c, result, mute));
  co_await sent;
}

}  // namespace

Task<void> showRowMenu(PageContext ctx, Gtk::Widget& row, chat::ChatPtr c) {
  // If the count is 3 now and drops to 0 while the sheet is open, choosing "read" still takes the
  // read request and not the patch.
  const bool unread = dialog_rows::unreadOf(*c) > 0;  // decided as the menu opens
  WidgetWatch watch(row);
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet<std::string>(row, pick, [c, pick] { return menuSheet(*c, pick); });
  const std::optional<std::string> result = co_await sheet;
  // The row may be destroyed while the sheet is open, so after the wait it is reached through the
  // watch and not through `row`.
  if (!result || watch.shown() == nullptr) co_return;
  try {
    Task<void> run = runEntry(ctx, c, *result, unread);
    co_await run;
  } catch (const ApiException& e) {
    if (watch.shown() != nullptr) ctx.snack(e.message);
  }
}

}  // namespace row_views
