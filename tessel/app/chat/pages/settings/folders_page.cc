/*
 * Builds the folder list page and the page that edits one folder. The list page works on a
 * FoldersState started from the store's folders: deleting, moving, adding and editing change only
 * that draft until the save button sends the whole list. Each change schedules a redraw that
 * builds all rows anew with fresh indexes. A row tap or the new-folder tile goes through _edit(),
 * which pushes the edit page, waits for its result slot and puts the returned folder into the
 * draft. Leaving the edit page without a result changes nothing.
 */
#include "app/chat/pages/settings/folders_page.h"

#include "app/chat/pages/common/page_snack.h"
#include "app/chat/store.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_reorder_list.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/start/remote_copy.h"

namespace folders_page {

using chat::ChatFolder;

namespace {

KvLabel* label(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, {}, {}}).withWeight(weight));
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

KvLabel* header(const std::string& s) {
  auto* l = label(s, 13, KvRole::accent, 600);
  l->set_margin_start(16);
  l->set_margin_top(14);
  l->set_margin_bottom(4);
  return l;
}

Gtk::Widget* checkRow(const std::string& text, bool on, std::function<void(bool)> changed, const std::string& cls) {
  auto* box = Gtk::make_managed<Gtk::CheckButton>(text);
  box->get_style_context()->add_class(cls);
  box->set_active(on);
  box->set_margin_start(16);
  box->set_margin_top(6);
  box->set_margin_bottom(6);
  // Connected after set_active(), which would otherwise report a ticked starting value as a change
  // by the user.
  box->signal_toggled().connect([box, changed] { changed(box->get_active()); });
  return box;
}

}  // namespace

// ---- the list

FoldersPage::FoldersPage(const PageContext& ctx) : FoldersPage(ctx, kvButton("保存", "text", nullptr)) {}

// The app bar is built while the base class is constructed, before saveButton_ exists, so the
// button has to come in as a parameter. The public constructor makes it and delegates here.
FoldersPage::FoldersPage(const PageContext& ctx, Gtk::Button* saveButton)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [saveButton] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("会话分组", {saveButton});
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<FoldersState>(chat::ChatStore::instance().folders)),
      saveButton_(saveButton) {
  get_style_context()->add_class("kv-folders-page");
  saveButton_->get_style_context()->add_class("kv-folders-save");
  saveButton_->signal_clicked().connect([this] { save(); });
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  redraw();
}

// Unmounting tells a save still under way that the page is gone, so it must not touch the page any
// more.
FoldersPage::~FoldersPage() { state_->unmount(); }

void FoldersPage::save() {
  if (!state_->dirty) return;
  // Page and state are passed as parameters so that they live in the coroutine's frame. The shared
  // pointer keeps the state alive if the page closes during the request; the bare page pointer is
  // used only after mounted() has confirmed that the page still exists. A failed save leaves the
  // page open with its draft.
  detach([](FoldersPage* page, std::shared_ptr<FoldersState> s) -> Task<void> {
    Task<bool> saving = s->_save();
    const bool ok = co_await saving;
    if (ok && s->mounted()) page->ctx_.navigator().pop();
  }(this, state_));
}

void FoldersPage::redraw() {
  const FoldersState& s = *state_;
  // Saving is possible only once something has changed; save() checks the same flag.
  saveButton_->set_sensitive(s.dirty);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* note = label("分组会出现在「" + RemoteCopy::text("nav.chat", "聊天") + "」顶部,点一下只看这一类会话。拖动右边的把手调整顺序。", 12,
                     KvRole::secondary);
  note->property_margin() = 16;
  list->pack_start(*note, Gtk::PACK_SHRINK);
  auto state = state_;
  // Rows follow the pointer by their handle and move with Alt+Up / Alt+Down.
  auto* rows = Gtk::make_managed<KvReorderList>([state](int from, int to) { state->move(size_t(from), size_t(to)); });
  for (size_t i = 0; i < s.items.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->property_margin() = 10;
    row->set_margin_start(16);
    row->set_margin_end(0);
    row->pack_start(*Gtk::make_managed<KvIcon>("folder", 20), Gtk::PACK_SHRINK);
    row->pack_start(*label(s.items[i].title, 15, KvRole::ink), Gtk::PACK_EXPAND_WIDGET);
    KvIconButtonOpts o;
    o.tooltip = "删除「" + s.items[i].title + "」";
    // The index belongs to this build of the rows. Every change to the list schedules a rebuild
    // that renumbers them, and remove() ignores an index that has fallen out of range before then.
    auto* del = Gtk::make_managed<KvIconButton>("delete_outline", [state, i] { state->remove(i); }, o);
    del->get_style_context()->add_class("kv-folder-delete");
    row->pack_start(*del, Gtk::PACK_SHRINK);
    auto* tap = kit_bits::rowTap(*row, [this, i] { detach(_edit(i)); }, "kv-folder-row");
    tap->set_can_focus(true);
    // The handle lies beside the row's tap: pressing it drags, never edits.
    auto* handle = Gtk::make_managed<Gtk::EventBox>();
    // With no visible window the box takes pointer presses but paints no background of its own.
    handle->set_visible_window(false);
    handle->get_style_context()->add_class("kv-folder-handle");
    handle->add(*Gtk::make_managed<KvIcon>("drag_handle", 20, KvRole::tertiary));
    handle->set_size_request(44, -1);
    handle->set_margin_end(6);
    auto* whole = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    whole->pack_start(*tap, Gtk::PACK_EXPAND_WIDGET);
    whole->pack_start(*handle, Gtk::PACK_SHRINK);
    rows->addRow(*whole, handle);
  }
  list->pack_start(*rows, Gtk::PACK_SHRINK);
  // At the folder limit both the new-folder tile and the presets disappear, so nothing on the page
  // offers another folder.
  if (s.canAdd()) {
    KvListTileOpts add;
    add.leading = Gtk::make_managed<KvIcon>("create_new_folder", 22, KvRole::accent);
    add.onTap = [this] { detach(_edit(std::nullopt)); };
    add.titleInk = KvRole::accent;
    auto* tile = Gtk::make_managed<KvListTile>("新建分组", add);
    tile->get_style_context()->add_class("kv-folder-new");
    list->pack_start(*tile, Gtk::PACK_SHRINK);
    list->pack_start(*header("推荐"), Gtk::PACK_SHRINK);
    for (const ChatFolder& p : s.offeredPresets()) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_margin_start(16);
      row->set_margin_end(8);
      row->pack_start(*label(p.title, 15, KvRole::ink), Gtk::PACK_EXPAND_WIDGET);
      // The preset is captured by value: offeredPresets() returns a temporary list that is gone
      // after the loop.
      auto* b = kvButton("添加", "text", [state, p] { state->add(p); });
      b->get_style_context()->add_class("kv-folder-preset");
      row->pack_start(*b, Gtk::PACK_SHRINK);
      list->pack_start(*row, Gtk::PACK_SHRINK);
    }
  }
  page_kit::replace(*column_, page_kit::scroller(*list));
  column_->show_all();
}

// No index means a new folder. An index past the end is treated alike: with three folders, index 5
// opens an empty editor and its result is appended as the fourth.
Task<void> FoldersPage::_edit(std::optional<size_t> index) {
  WidgetWatch watch(*this);
  std::optional<ChatFolder> folder;
  if (index && *index < state_->items.size()) folder = state_->items[*index];
  Returns<ChatFolder> result;
  auto* page = Gtk::make_managed<_FolderEditPage>(ctx_, folder, result);
  // The page and the navigator share one result slot: the page closes it with a folder, and the
  // wait below receives that folder.
  auto pushed = ctx_.navigator().push(page, result);
  const std::optional<ChatFolder> edited = co_await pushed;
  // The watch is asked before state_, because state_ is a member of the page and may be read only
  // while the page exists.
  if (!edited || !watch.shown() || !state_->mounted()) co_return;
  state_->put(index, *edited);
}

// ---- one folder

_FolderEditPage::_FolderEditPage(const PageContext& ctx, std::optional<ChatFolder> folder, Returns<ChatFolder> result)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [this, isNew = !folder.has_value()] {
        // The base is built before the members, so isNew was read from `folder` before state_
        // takes its contents.
        KvPageOpts o;
        auto* done = kvButton("完成", "text", nullptr);
        done->get_style_context()->add_class("kv-folder-done");
        o.appBar = page_kit::backBar(isNew ? "新建分组" : "编辑分组", {done});
        // Only the later click uses `this`; at this point state_ and result_ are not constructed
        // yet.
        done->signal_clicked().connect([this] { this->done(); });
        return o;
      }()),
      ctx_(ctx),
      state_(std::move(folder)),
      result_(std::move(result)) {
  get_style_context()->add_class("kv-folder-edit-page");
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->pack_start(*header("分组名"), Gtk::PACK_SHRINK);
  name_ = Gtk::make_managed<KvField>();
  name_->get_style_context()->add_class("kv-folder-name");
  name_->setLimit(12, true);
  name_->set_text(state_.title);
  name_->set_margin_start(16);
  name_->set_margin_end(16);
  // The draft takes the text as typed, spaces included; finish() trims it.
  name_->signal_changed().connect([this] { state_.title = name_->get_text(); });
  list->pack_start(*name_, Gtk::PACK_SHRINK);
  list->pack_start(*header("包含"), Gtk::PACK_SHRINK);
  // Ticks go straight into the draft and nothing is rebuilt, since a check button shows its own
  // state.
  for (const auto& [key, text] : kinds())
    list->pack_start(*checkRow(text, state_.hasType(key), [this, k = key](bool on) { state_.setType(k, on); },
                               "kv-folder-kind"),
                     Gtk::PACK_SHRINK);
  // The switch's handler keeps a reference to the flag after this helper returns. That holds
  // because both flags passed in are members of state_, which belongs to the page; a local
  // variable would dangle.
  auto switchRow = [&](const std::string& text, bool& value, const std::string& cls) {
    // The rule is the page's draft until 完成: the switch shows each tap at once.
    auto* sw = Gtk::make_managed<KvSwitch>(value, [&value](bool on) { value = on; }, true, text, KvSwitch::Shows::taps);
    sw->get_style_context()->add_class(cls);
    KvEntryTileOpts o;
    o.trailing = sw;
    o.dense = true;
    list->pack_start(*Gtk::make_managed<KvEntryTile>(text, o), Gtk::PACK_SHRINK);
  };
  switchRow("不含免打扰的", state_.excludeMuted, "kv-folder-muted");
  switchRow("只看未读", state_.excludeRead, "kv-folder-unread");
  list->pack_start(*header("另外加上这些会话"), Gtk::PACK_SHRINK);
  // The rows are made once, from the chats in the store when the page opens. An included id with
  // no chat in that list gets no row, but it stays in the draft and is written back by finish().
  for (const chat::ChatPtr& c : chat::ChatStore::instance().sortedChats())
    list->pack_start(*checkRow(c->title, state_.includes(c->id), [this, id = c->id](bool on) { state_.setIncluded(id, on); },
                               "kv-folder-chat"),
                     Gtk::PACK_SHRINK);
  auto* column = static_cast<Gtk::Box*>(&body());
  column->pack_start(*page_kit::scroller(*list), Gtk::PACK_EXPAND_WIDGET);
  column->show_all();
}

// An incomplete draft keeps the page open with everything entered so far; only a valid folder
// closes the result slot.
void _FolderEditPage::done() {
  if (const std::optional<ChatFolder> f = state_.finish()) {
    result_.close(*f);
    return;
  }
  // The snackbar on show goes first, to make room for this hint when the button is tapped
  // repeatedly.
  ctx_.overlay().hideCurrentSnackbar();
  ctx_.snack("填个名字,并至少选一类会话或一个会话", 4000);
}

Task<void> open(const PageContext& ctx) { return ctx.push(Gtk::make_managed<FoldersPage>(ctx), "/chat/folders"); }

}  // namespace folders_page
