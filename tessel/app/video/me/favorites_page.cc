// Favourite folders: the folder list, one folder with its manage mode, the "移动到" and
// "收藏到" sheets and the new-folder dialog.
#include "app/session.h"
#include "app/video/me/me_pages.h"
#include "app/video/me/me_rows.h"
#include "app/video/nav.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"

namespace video_me {

using page_kit::make;

namespace {

// Both branches ask for 96 by 60, so the titles beside the covers line up whether or not a folder
// has a picture.
Gtk::Widget* folderCover(const video::FavFolder& f) {
  auto* holder = page_kit::column(0);
  if (!f.cover.empty()) {
    KvImageOpts io;
    io.radius = 8;
    io.icon = "folder";
    io.brokenMark = true;
    auto* img = make<KvImage>(nav::videoResolve(f.cover), f.title, 60, io);
    img->set_size_request(96, 60);
    holder->pack_start(*img, false, false);
  } else {
    auto* glyph = make<KvIcon>("folder", 26, KvRole::tertiary);
    auto* framed = make<kit_bits::Framed>(*glyph, kit_bits::Framed::Look{KvInk(KvRole::raised), std::nullopt, 1, 1, 8, false});
    framed->set_size_request(96, 60);
    holder->pack_start(*framed, false, false);
  }
  holder->get_style_context()->add_class("folder-cover");
  return holder;
}

// A folder call whose reply is not used.
Task<Json> ignoringReply(Task<video::FavFolder> call) {
  // A failed call throws out of this co_await, so the caller still sees the error; only a
  // successful reply is replaced by an empty object.
  co_await std::move(call);
  co_return Json::object();
}

Task<void> runAct(std::shared_ptr<FavoritesState> s, std::function<Task<Json>(video::VideoApi&)> call, std::string ok) {
  // This coroutine's frame owns `s`, so the state outlives the page if the page closes before the
  // request ends.
  Task<void> run = s->act(std::move(call), std::move(ok));
  co_await std::move(run);
}

}  // namespace

// ---------------------------------------------------------------- the folder list

FavoritesPage::FavoritesPage(const PageContext& ctx) : MePage(ctx, "我的收藏", "favorites-page") {
  open("登录后收藏喜欢的视频");
}

// Sets favorites_ and createButton_ before the first redraw(), which dereferences both. Drawing
// once before load() puts a body on the page while the request runs; later draws come through
// `changed`.
void FavoritesPage::start() {
  favorites_ = adopt(FavoritesState::create(ctx_.api()));
  auto* add = make<KvIconButton>("create_new_folder", [this] { detach(create()); }, KvIconButtonOpts{"新建收藏夹"});
  add->get_style_context()->add_class("favorites-create");
  createButton_ = add;
  setActions({add});
  favorites_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(favorites_->load());
}

void FavoritesPage::redraw() {
  auto s = favorites_;
  createButton_->set_sensitive(s->canCreate());
  // Without a list the body is the error view or a spinner, and the error shows only when no load
  // is running, so a retry turns it back into the spinner. Once there is a list it stays on
  // screen, even if a later reload fails.
  if (!s->folders()) {
    if (s->error() && !s->loading())
      setBody(*common::videoErrorView(std::make_exception_ptr(*s->error()), [s] { detach(s->load()); }));
    else setBody(*page_kit::spinner());
    return;
  }
  auto* col = page_kit::column(0);
  for (const video::FavFolder& f : *s->folders()) col->pack_start(*folderRow(f), false, false);
  auto* foot = kit_bits::text("自建收藏夹最多 50 个(已建 " + std::to_string(s->ownCount()) +
                                  " 个),每个最多 1,000 个视频。公开的收藏夹会出现在你的空间里,私密的只有你自己看得到。",
                              11, KvRole::secondary);
  foot->set_xalign(0);
  foot->set_margin_start(18);
  foot->set_margin_end(18);
  foot->set_margin_top(12);
  foot->set_margin_bottom(24);
  foot->get_style_context()->add_class("favorites-footer");
  col->pack_start(*foot, false, false);
  auto* scroller = page_kit::scroller(*col);
  auto* box = page_kit::column(0);
  box->pack_start(*make<KvPullRefresh>(*scroller, [s] { detach(s->load()); }), false, false);
  box->pack_start(*scroller, true, true);
  setBody(*box);
}

// The handlers copy the folder or its id instead of keeping the reference: `f` points into the
// state's list, which a reload may replace while this row's menu still exists.
Gtk::Widget* FavoritesPage::folderRow(const video::FavFolder& f) {
  auto* r = page_kit::row(12);
  r->set_margin_start(18);
  r->set_margin_end(6);
  r->set_margin_top(8);
  r->set_margin_bottom(8);
  r->pack_start(*folderCover(f), false, false);
  auto* words = page_kit::column(4);
  auto* line = page_kit::row(6);
  auto* title = kit_bits::text(f.title, 15, KvRole::ink, 500, 1);
  title->set_xalign(0);
  line->pack_start(*title, false, false);
  if (f.isDefault) line->pack_start(*make<VTag>("默认"), false, false);
  words->pack_start(*line, false, false);
  words->pack_start(*kit_bits::text(std::to_string(f.count) + " 个视频 · " + (f.isPublic ? "公开" : "私密"), 12,
                                    KvRole::secondary),
                    false, false);
  words->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*words, true, true);
  // The menu: rename, visibility, and delete except on the default folder.
  auto s = favorites_;
  auto* menu = make<Gtk::Menu>();
  auto item = [menu](const std::string& label, std::function<void()> fn) {
    auto* mi = make<Gtk::MenuItem>(label);
    mi->signal_activate().connect(std::move(fn));
    menu->append(*mi);
  };
  item("改名", [this, f] { detach(rename(f)); });
  item(f.isPublic ? "设为私密" : "设为公开", [s, f] {
    // The target is the opposite of the visibility this row was drawn with, so it matches the menu
    // label even if the state has changed since.
    const bool to = !f.isPublic;
    // patchFolder() takes title and visibility as optionals. This call leaves the title out and
    // rename() leaves the visibility out, so neither overwrites what the other one edits.
    detach(runAct(s, [id = f.id, to](video::VideoApi& api) { return ignoringReply(api.patchFolder(id, std::nullopt, to)); },
                  to ? "已设为公开,会出现在你的空间里" : "已设为私密"));
  });
  if (!f.isDefault) item("删除", [this, f] { detach(remove(f)); });
  menu->show_all();
  auto* more = make<Gtk::MenuButton>();
  more->set_popup(*menu);
  more->add(*make<KvIcon>("more_vert", 20));
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_tooltip_text("管理");
  more->get_style_context()->add_class("folder-menu");
  more->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*more, false, false);
  auto* out = kit_bits::rowTap(*r, [this, id = f.id] { detach(openFolder(id)); }, "folder-row");
  out->show_all();
  return out;
}

Task<void> FavoritesPage::openFolder(int64_t id) {
  auto s = favorites_;
  Task<void> shown = ctx_.push(make<FolderPage>(ctx_, id, true));
  co_await std::move(shown);
  // The folder page can move or remove videos, which makes the counts in this list stale, so the
  // list is loaded again. After the wait only `s` is used, not `this`, because this page may be
  // gone by then.
  if (s->mounted()) {
    Task<void> reload = s->load();
    co_await std::move(reload);
  }
}

Task<void> FavoritesPage::create() {
  auto s = favorites_;
  Task<std::optional<std::pair<bool, std::string>>> ask = favorites_page::askNewFolder(*this);
  const auto made = co_await std::move(ask);
  if (!made || !s->mounted()) co_return;
  // The dialog's pair holds the public flag first and the title second, the reverse of
  // createFolder()'s arguments.
  Task<void> run = runAct(s, [title = made->second, pub = made->first](video::VideoApi& api) {
    return ignoringReply(api.createFolder(title, pub));
  }, "");
  co_await std::move(run);
}

// Takes the folder by value because the coroutine reads it after the prompt closes, when the list
// it came from may have been replaced.
Task<void> FavoritesPage::rename(video::FavFolder f) {
  auto s = favorites_;
  common::PromptOpts o;
  o.initial = f.title;
  o.validate = checkFolderTitle;
  Task<std::optional<std::string>> ask = common::vPrompt(*this, kFolderTitleMax, "改名", o);
  const auto typed = co_await std::move(ask);
  if (!typed || !s->mounted()) co_return;
  // The comparison uses the trimmed title, so adding only spaces around the old name counts as
  // unchanged and sends no request.
  const std::string title = trimmedTitle(*typed);
  if (title == f.title) co_return;  // unchanged: nothing to send
  Task<void> run = runAct(s, [id = f.id, title](video::VideoApi& api) {
    return ignoringReply(api.patchFolder(id, title, std::nullopt));
  }, "");
  co_await std::move(run);
}

Task<void> FavoritesPage::remove(video::FavFolder f) {
  auto s = favorites_;
  common::ConfirmOpts o;
  o.danger = true;
  o.ok = "删除";
  // An empty folder gets the bare question, since no videos would go with it.
  if (f.count > 0)
    o.body = "夹里的 " + std::to_string(f.count) + " 个视频会一起移出这个收藏夹;放在别的收藏夹里的不受影响。";
  Task<bool> ask = common::vConfirm(*this, "删除「" + f.title + "」?", o);
  if (!co_await std::move(ask) || !s->mounted()) co_return;
  Task<void> run = runAct(s, [id = f.id](video::VideoApi& api) { return api.deleteFolder(id); }, "收藏夹已删除");
  co_await std::move(run);
}

// ---------------------------------------------------------------- one folder

FolderPage::FolderPage(const PageContext& ctx, int64_t folderId, bool own)
    : MePage(ctx, "收藏夹", "folder-page") {
  // Must come before start(), which adopts this state and builds the list on its pager.
  folder_ = FolderState::create(ctx_.api(), folderId, own);
  start();
}

void FolderPage::start() {
  adopt(folder_);
  auto s = folder_;
  PagedListOpts o;
  o.itemBuilder = [this](size_t i) { return row(i); };
  // The second half of the key encodes how the row looks: 0 is plain, 2 is manage mode with the
  // box empty, 3 is manage mode with the box ticked. A row therefore gets a new key when its
  // checkbox appears or flips, although its video id stays the same. Anything else from the folder
  // state that alters a row's look belongs in this number too.
  o.itemKey = [this](size_t i) {
    const std::string& vid = folder_->pager()->items()[i].video.vid;
    return lazy_list::RowKey{vid, uint64_t(folder_->managing()) * 2 + uint64_t(folder_->picked(vid))};
  };
  o.emptyText = s->own ? "这个收藏夹还是空的\n在视频下面点「收藏」就能放进来" : "这个收藏夹还是空的";
  o.dividers = true;
  // The list and the state share one pager, so the indexes given to itemKey and row() refer to the
  // same items the state works on.
  list_ = make<PagedListView>(s->pager(), o);
  auto* page = page_kit::column(0);
  page->pack_start(*list_, true, true);
  auto* bar = page_kit::row(12);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(8);
  bar->set_margin_bottom(12);
  removeButton_ = kvButton("移出收藏夹", "outlined", [this] { detach(removePicked()); });
  moveButton_ = kvButton("移动到…", "filled", [this] { detach(moveTo()); });
  removeButton_->get_style_context()->add_class("folder-remove");
  moveButton_->get_style_context()->add_class("folder-move");
  bar->set_homogeneous(true);
  bar->pack_start(*removeButton_, true, true);
  bar->pack_start(*moveButton_, true, true);
  bottom_ = bar;
  page->pack_end(*bar, false, false);
  setBody(*page);
  s->changed.connect([this] { redraw_.schedule(); });
  // redraw() touches list_, bottom_ and both bottom buttons, so it can run only after all of them
  // have been built above.
  redraw();
  detach(s->pager()->refresh());
}

void FolderPage::redraw() {
  auto s = folder_;
  setTitle(s->title());
  std::vector<Gtk::Widget*> actions;
  // Someone else's folder, or one with no loaded videos, gets no title-bar actions, so manage mode
  // cannot be entered from there. setActions() still runs with the empty list, which replaces the
  // buttons of an earlier draw.
  if (s->own && s->pager()->count() > 0) {
    if (s->managing()) {
      auto* all = kvButton(s->allPicked() ? "全不选" : "全选", "text", [s] { s->selectAll(); });
      all->get_style_context()->add_class("folder-select-all");
      actions.push_back(all);
    }
    auto* manage = kvButton(s->managing() ? "完成" : "管理", "text", [s] { s->setManaging(!s->managing()); });
    manage->get_style_context()->add_class("folder-manage");
    actions.push_back(manage);
  }
  setActions(actions);
  bottom_->set_visible(s->managing());
  // `busy` is part of the test so that a second move or removal cannot be started from these
  // buttons while one is running.
  const bool can = s->pickedCount() > 0 && !s->busy();
  removeButton_->set_sensitive(can);
  moveButton_->set_sensitive(can);
  // Manage mode and the picks live in the folder state, not in the pager's items, so the list has
  // to be told to check its rows again.
  list_->rebuild();
}

Gtk::Widget* FolderPage::row(size_t i) {
  // A copy, because the item is still needed while the row is built and the handlers below outlive
  // this call; they in turn keep just the id.
  const video::VideoCard v = folder_->pager()->items()[i].video;
  auto s = folder_;
  me_rows::VideoRowOpts o;
  if (v.invalid) o.subtitle = "视频已失效";
  o.managing = s->managing();
  if (o.managing) {
    auto* check = make<Gtk::CheckButton>();
    // Set before the handler is connected. GTK emits "toggled" when set_active changes the box, so
    // the other order would call toggle() while drawing and undo the pick.
    check->set_active(s->picked(v.vid));
    check->signal_toggled().connect([s, vid = v.vid] { s->toggle(vid); });
    check->get_style_context()->add_class("folder-check");
    o.trailing = check;
    o.onTap = [s, vid = v.vid] { s->toggle(vid); };  // an unavailable one only by its checkbox
  }
  return me_rows::videoRow(ctx_, v, o);
}

Task<void> FolderPage::moveTo() {
  auto s = folder_;
  if (s->pickedCount() == 0) co_return;
  // Passing the current folder's id keeps it out of the sheet, so the videos cannot be moved to
  // where they already are.
  Task<std::optional<video::FavFolder>> pick = favorites_page::pickTargetFolder(ctx_, *this, s->folderId);
  const auto target = co_await std::move(pick);
  if (!target || !s->mounted()) co_return;
  Task<bool> run = s->movePicked(target->id, "已移到「" + target->title + "」");
  co_await std::move(run);
}

Task<void> FolderPage::removePicked() {
  auto s = folder_;
  if (s->pickedCount() == 0) co_return;
  common::ConfirmOpts o;
  o.danger = true;
  o.ok = "移出";
  Task<bool> ask = common::vConfirm(*this, "把选中的 " + std::to_string(s->pickedCount()) + " 个视频移出这个收藏夹?", o);
  if (!co_await std::move(ask) || !s->mounted()) co_return;
  // Removal is a move without a target: movePicked() gets nullopt where moveTo() passes a folder
  // id.
  Task<bool> run = s->movePicked(std::nullopt, "已移出");
  co_await std::move(run);
}

}  // namespace video_me

// ---------------------------------------------------------------- sheets and the dialog

namespace favorites_page {

using page_kit::make;
using video_me::PickerState;

namespace {

Gtk::Widget* sheetTitle(const std::string& text, Gtk::Widget* trailing = nullptr) {
  auto* r = page_kit::row(8);
  auto* t = kit_bits::text(text, 16, KvRole::ink, 600);
  t->set_xalign(0);
  r->pack_start(*t, true, true);
  if (trailing) r->pack_end(*trailing, false, false);
  r->set_margin_start(18);
  r->set_margin_end(12);
  r->set_margin_top(12);
  r->set_margin_bottom(8);
  return r;
}

// The picker's body, drawn again at every change of its state.
class PickerBody : public Gtk::Box {
 public:
  // The constructor draws once, before the folders are loaded, and then starts the load. Later
  // changes go through redraw_.schedule() and not straight to redraw(), which clears the whole
  // box: a change raised by a checkbox or button would otherwise destroy that widget inside its
  // own handler.
  PickerBody(std::shared_ptr<PickerState> s, Returns<std::vector<int64_t>> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), s_(std::move(s)), result_(result) {
    get_style_context()->add_class("favorite-picker");
    set_size_request(360, -1);
    s_->toast = [this](const std::string& t) { common::vToast(*this, t); };
    s_->changed.connect([this] { redraw_.schedule(); });
    redraw();
    detach(s_->load());
  }
  ~PickerBody() override { s_->close(); }

 private:
  // Rebuilds everything from the state and keeps no widget pointers between draws, so what must
  // survive a redraw, such as the ticks, has to live in PickerState.
  void redraw() {
    kvClear(*this);
    Gtk::Widget* trailing;
    if (s_->creating()) {
      auto* spin = make<Gtk::Spinner>();
      spin->start();
      trailing = spin;
    } else {
      auto* add = kvButton("+ 新建", "text", [this] { detach(create(s_, this)); });
      // A new folder can be added only once the list is there to receive it.
      add->set_sensitive(s_->folders().has_value());
      add->get_style_context()->add_class("picker-create");
      trailing = add;
    }
    pack_start(*sheetTitle("收藏到", trailing), false, false);
    if (!s_->folders()) {
      auto s = s_;
      if (s_->error()) pack_start(*common::videoErrorView(std::make_exception_ptr(*s_->error()), [s] { detach(s->load()); }), false, false);
      else pack_start(*page_kit::spinner(), false, false);
    } else {
      auto* col = page_kit::column(0);
      for (const video::FavFolder& f : *s_->folders()) {
        auto* check = make<Gtk::CheckButton>();
        // As in FolderPage::row(), the tick is set before the handler is connected, so that
        // drawing does not count as a toggle.
        check->set_active(s_->picked(f.id));
        check->signal_toggled().connect([s = s_, id = f.id] { s->toggle(id); });
        check->get_style_context()->add_class("picker-check");
        auto* r = page_kit::row(12);
        page_kit::padded(*r, 18, 6);
        r->pack_start(*check, false, false);
        auto* words = page_kit::column(2);
        auto* t = kit_bits::text(f.title, 15, KvRole::ink, 500, 1);
        t->set_xalign(0);
        words->pack_start(*t, false, false);
        auto* sub = kit_bits::text(std::to_string(f.count) + " 个视频 · " + (f.isPublic ? "公开" : "私密") +
                                       (f.isDefault ? " · 默认" : ""),
                                   12, KvRole::secondary);
        sub->set_xalign(0);
        words->pack_start(*sub, false, false);
        r->pack_start(*words, true, true);
        col->pack_start(*r, false, false);
      }
      auto* scroller = page_kit::scroller(*col);
      // Together these two lines let the list be as tall as its rows up to 360 pixels, after which
      // it scrolls.
      scroller->set_propagate_natural_height(true);
      scroller->set_max_content_height(360);
      pack_start(*scroller, true, true);
    }
    // The handler owns copies of the state and the result handle, and it asks for s->result() at
    // the click, so the answer holds the latest ticks and not those of this draw.
    auto* ok = kvButton(s_->buttonLabel(), "filled", [s = s_, result = result_] { result.close(s->result()); });
    ok->set_sensitive(s_->buttonEnabled());
    ok->get_style_context()->add_class("picker-ok");
    ok->set_margin_start(16);
    ok->set_margin_end(16);
    ok->set_margin_top(8);
    ok->set_margin_bottom(16);
    pack_end(*ok, false, false);
    show_all();
  }

  // Static, with the state passed in, because the sheet may close while the dialog is open: after
  // the wait there must be no use of `this` or `self`. `self` serves only to open the dialog.
  static Task<void> create(std::shared_ptr<PickerState> s, Gtk::Widget* self) {
    Task<std::optional<std::pair<bool, std::string>>> ask = askNewFolder(*self);
    const auto made = co_await std::move(ask);
    if (!made || !s->mounted()) co_return;
    Task<void> run = s->create(made->second, made->first);
    co_await std::move(run);
  }

  std::shared_ptr<PickerState> s_;
  Returns<std::vector<int64_t>> result_;
  // Declared last and so destroyed first, before the s_ and result_ that its callback reads.
  IdleRedraw redraw_{[this] { redraw(); }};
};

// The target sheet's body: every folder but the current one, and "新建收藏夹".
Task<void> fillTargets(std::shared_ptr<video_me::FavoritesState> s, Gtk::Box* box, int64_t currentId,
                       Returns<video::FavFolder> result, WeakGuard alive) {
  Task<void> load = s->load();
  co_await std::move(load);
  // `box` is a plain pointer to a child of TargetBody. If the sheet closed during the load, the
  // box went with it, so the guard has to be checked before the first use.
  if (!alive) co_return;
  kvClear(*box);
  // load() reports failure through the state, not by throwing here, so a missing list is the sign
  // of it. The sheet then shows the error text alone, without the row for a new folder.
  if (!s->folders()) {
    auto* err = kit_bits::text(s->error() ? common::videoErrorText(std::make_exception_ptr(*s->error())) : "", 13, KvRole::red);
    err->set_margin_start(18);
    err->set_margin_bottom(16);
    err->get_style_context()->add_class("target-error");
    box->pack_start(*err, false, false);
    box->show_all();
    co_return;
  }
  for (const video::FavFolder& f : *s->folders()) {
    if (f.id == currentId) continue;
    auto* r = page_kit::row(12);
    page_kit::padded(*r, 18, 10);
    r->pack_start(*make<KvIcon>(f.isPublic ? "folder_open" : "folder", 22), false, false);
    auto* t = kit_bits::text(f.title, 15, KvRole::ink, 500, 1);
    t->set_xalign(0);
    r->pack_start(*t, true, true);
    r->pack_end(*kit_bits::text(std::to_string(f.count) + " 个视频", 12, KvRole::secondary), false, false);
    // The tap handler carries its own copy of the folder, since the sheet returns the whole folder
    // and not just an id; moveTo() needs its title for the toast.
    box->pack_start(*kit_bits::tap(*r, [result, f] { result.close(f); }, "target-row"), false, false);
  }
  auto* r = page_kit::row(12);
  r->set_margin_start(18);
  r->set_margin_top(10);
  r->set_margin_bottom(16);
  r->pack_start(*make<KvIcon>("create_new_folder", 22, KvRole::accent), false, false);
  r->pack_start(*kit_bits::text("新建收藏夹", 15, KvRole::accent, 500), false, false);
  box->pack_start(*kit_bits::tap(*r, [s, box, result] {
    // The inner lambda is a coroutine without captures and takes what it needs as parameters,
    // which are copied into its frame. Captures would live in the temporary lambda object, which
    // is gone when the dialog returns.
    detach([](std::shared_ptr<video_me::FavoritesState> st, Gtk::Widget* w, Returns<video::FavFolder> res) -> Task<void> {
      Task<std::optional<std::pair<bool, std::string>>> ask = askNewFolder(*w);
      const auto made = co_await std::move(ask);
      if (!made || !st->mounted()) co_return;
      try {
        // Goes to the writes directly because the reply is needed here: the new folder itself
        // becomes the sheet's result, so creating it also selects it as the target.
        Task<video::FavFolder> call = st->writes().createFolder(made->second, made->first);
        const video::FavFolder f = co_await std::move(call);
        res.close(f);
      } catch (...) {
        if (st->toast) st->toast(common::videoErrorText(std::current_exception()));
      }
    }(s, box, result));
  }, "target-create"), false, false);
  box->show_all();
}

// Shows a title and a spinner, then leaves the list box to a single run of fillTargets(). Unlike
// PickerBody it does not listen to `changed`, so nothing is drawn again after that run. The life_
// guard tells the running load whether the body still exists, and result.close() from a row ends
// the sheet.
class TargetBody : public Gtk::Box {
 public:
  TargetBody(ApiClient& api, int64_t currentId, Returns<video::FavFolder> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), s_(video_me::FavoritesState::create(api)) {
    get_style_context()->add_class("target-sheet");
    set_size_request(360, -1);
    s_->toast = [this](const std::string& t) { common::vToast(*this, t); };
    pack_start(*sheetTitle("移动到"), false, false);
    auto* list = page_kit::column(0);
    list->pack_start(*page_kit::spinner(), false, false);
    pack_start(*list, true, true);
    show_all();
    detach(fillTargets(s_, list, currentId, result, life_.guard()));
  }
  ~TargetBody() override { s_->close(); }

 private:
  std::shared_ptr<video_me::FavoritesState> s_;
  LifeToken life_;
};

}  // namespace

// Returns the public flag and the trimmed title, in that order. A widget without an overlay host
// gives nullopt at once, and callers treat that as no folder wanted. It sends no request itself:
// each caller creates the folder its own way, and checks first that its state is still mounted.
Task<std::optional<std::pair<bool, std::string>>> askNewFolder(Gtk::Widget& context) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return std::nullopt;
  Returns<std::pair<bool, std::string>> result;
  auto* field = make<KvLimitedField>(video_me::kFolderTitleMax, "比如「学做菜」", "");
  auto* pub = make<KvSwitch>(false, [](bool) {}, false, "公开");
  pub->get_style_context()->add_class("new-folder-public");
  pub->signal_clicked().connect([pub] { pub->setValue(!pub->value()); });
  auto* content = page_kit::column(12);
  content->pack_start(*field, false, false);
  auto* r = page_kit::row(12);
  auto* words = page_kit::column(2);
  words->pack_start(*kit_bits::text("公开", 14.5, KvRole::ink, 500), false, false);
  words->pack_start(*kit_bits::text("公开的收藏夹会出现在你的空间里", 12, KvRole::secondary), false, false);
  // The cast is unchecked, so `words` may hold nothing but labels at this point.
  for (auto* w : words->get_children()) static_cast<Gtk::Label*>(w)->set_xalign(0);
  r->pack_start(*words, true, true);
  pub->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*pub, false, false);
  content->pack_start(*r, false, false);
  auto* cancel = kvButton("取消", "text", nullptr);
  // Connected separately because the handler needs the button's own pointer, which does not exist
  // until kvButton() has returned.
  cancel->signal_clicked().connect([cancel] { overlay::Host::close(*cancel); });
  auto* ok = kvButton("建好了", "filled", [result, field, pub] {
    const std::string typed = field->text();
    // A title that fails the check puts its message on the field and returns without closing the
    // result, so the dialog stays open with the typed text.
    if (auto message = video_me::checkFolderTitle(typed)) {
      field->setMessage(message);
      return;
    }
    // The check gets the text as typed, but the result carries the trimmed title, so callers need
    // not trim it again.
    result.close(std::make_pair(pub->value(), video_me::trimmedTitle(typed)));
  });
  ok->get_style_context()->add_class("new-folder-ok");
  auto* title = kit_bits::text("新建收藏夹", 18, KvRole::ink, 600);
  title->set_xalign(0);
  auto* dialog = make<KvDialog>(title, *content, std::vector<Gtk::Widget*>{cancel, ok});
  dialog->get_style_context()->add_class("new-folder-dialog");
  dialog->show_all();
  field->setMessage(std::nullopt);
  const overlay::DialogOptions options;
  co_return co_await host->showDialog(dialog, result, options);
}

Task<std::optional<std::vector<int64_t>>> pickFavoriteFolders(PageContext ctx, Gtk::Widget& context,
                                                                std::vector<int64_t> current) {
  // The calling page may go while the sign-in page is open.
  auto where = std::make_shared<GtkWidget*>(context.gobj());
  // GObject sets *where to null when the widget is destroyed. The pointer sits in shared heap
  // storage that stays at one address across the wait, which the registration depends on.
  g_object_add_weak_pointer(G_OBJECT(*where), reinterpret_cast<gpointer*>(where.get()));
  Task<bool> signIn = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signIn);
  // Unregistered before `where` is freed, or GObject would later write into released memory. If
  // the pointer is already null, the registration has been used up and there is nothing to remove.
  if (*where) g_object_remove_weak_pointer(G_OBJECT(*where), reinterpret_cast<gpointer*>(where.get()));
  // A widget can still exist and yet be off screen, so being mapped is checked as well as being
  // alive. Each of these cases returns nullopt, the same as no choice.
  if (!in || !*where || !gtk_widget_get_mapped(*where)) co_return std::nullopt;
  Returns<std::vector<int64_t>> result;
  ApiClient* api = &ctx.api();
  // The sheet and its body share one result handle: what PickerBody passes to close() is what this
  // wait returns.
  Task<std::optional<std::vector<int64_t>>> sheet = responsive::kvShowSheet<std::vector<int64_t>>(
      *Glib::wrap(*where), result, [api, current, result] {
        return static_cast<Gtk::Widget*>(make<PickerBody>(PickerState::create(*api, current), result));
      });
  co_return co_await std::move(sheet);
}

// Uses `context` at once, with no sign-in to wait for, so it needs none of the weak-pointer
// handling in pickFavoriteFolders().
Task<std::optional<video::FavFolder>> pickTargetFolder(PageContext ctx, Gtk::Widget& context, int64_t currentId) {
  Returns<video::FavFolder> result;
  ApiClient* api = &ctx.api();
  Task<std::optional<video::FavFolder>> sheet = responsive::kvShowSheet<video::FavFolder>(
      context, result, [api, currentId, result] { return static_cast<Gtk::Widget*>(make<TargetBody>(*api, currentId, result)); });
  co_return co_await std::move(sheet);
}

}  // namespace favorites_page
