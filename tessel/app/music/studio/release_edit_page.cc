/*
 * Shows one release of the studio: a form that creates a draft while there is no release id, then
 * an editor for its details, tracks, uploads and submission. The shared ReleaseEditorState holds
 * the data and does the work; its change signal schedules rebuild, which either remakes the whole
 * frame or lets updateEditor refresh the parts whose keys differ. Upload changes skip that path
 * and redraw only their own box. Taps start detached coroutines that ask the user first, then call
 * the state. Those keep the state by shared pointer and test the page's guard after each dialog,
 * since the page may close while one is open.
 */
#include "app/music/studio/release_edit_page.h"

#include <filesystem>
#include <system_error>

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/nav.h"
#include "app/music/studio/studio_labels.h"
#include "app/music/studio/studio_rules.h"
#include "app/music/studio/track_edit_page.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_reorder_list.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/kit/wrap_box.h"
#include "shared/service/evidence_photo.h"

namespace music {

namespace {

using studio_labels::heading;
using studio_labels::label;

// Chips in a wrapping row; `selected` tells which, a tap runs `pick` with the index.
Gtk::Widget* chipRow(const std::vector<std::string>& labels, const std::function<bool(size_t)>& selected,
                     const std::function<void(size_t)>& pick, const std::string& cls) {
  auto* row = Gtk::make_managed<KvWrapBox>(8);
  for (size_t i = 0; i < labels.size(); ++i) {
    // The selected test runs right here, so it may refer to the caller's locals. The pick function
    // is copied with its index into the tap handler and runs later, so whatever it captures must
    // outlive this call.
    auto* chip = Gtk::make_managed<KvChip>(labels[i], KvChipOpts{.selected = selected(i), .onTap = [pick, i] { pick(i); }});
    chip->get_style_context()->add_class(cls);
    row->add(*chip);
  }
  return row;
}

nlohmann::json audioDialogArgs() {
  nlohmann::json patterns = nlohmann::json::array();
  // Each extension becomes a glob, so "mp3" turns into "*.mp3".
  for (const char* ext : kAudioExtensions) patterns.push_back(std::string("*.") + ext);
  // The nesting of the braces matters: a list of pairs with string keys becomes a JSON object, and
  // the extra level around the filter makes "filters" an array holding that one object.
  return {{"title", "选择音频"}, {"filters", {{{"name", "音频"}, {"patterns", patterns}}}}};
}

}  // namespace

// Wires the state to the page, draws once so that something is shown straight away, and only then
// starts the state. Both signal connections are kept in members because the queue, and possibly
// the state, live longer than the page.
MusicReleaseEditPage::MusicReleaseEditPage(const PageContext& ctx, std::optional<std::string> releaseId,
                                           Returns<bool> result, MusicUploads& uploads)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(ctx),
      result_(std::move(result)),
      state_(std::make_shared<ReleaseEditorState>(nav::musicApi(), uploads, std::move(releaseId))),
      redraw_([this] { rebuild(); }),
      root_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL)) {
  get_style_context()->add_class("music-release-edit");
  pack_start(*root_, true, true);
  state_->toast = [this](const std::string& text) { common::vToast(*this, text); };
  // Every way out gives the flag as it stands.
  result_.setResult(false);
  // Captures a copy of the result handle instead of the page. From the first change on, leaving
  // the page by any route reports true to the opener.
  state_->onChanged = [r = result_] { r.setResult(true); };
  stateChanged_ = state_->changed.connect([this] { redraw_.schedule(); });
  // Progress arrives often, so it redraws only the upload rows and leaves the rest of the editor
  // alone.
  uploadsChanged_ = uploads.changed.connect([this] { rebuildUploads(); });
  show_all();
  rebuild();
  state_->start();
}

// A coroutine may still hold the state after the page is gone. The connections are cut and the
// callbacks cleared first, so that nothing the state does later, unmount included, can call into a
// destroyed page.
MusicReleaseEditPage::~MusicReleaseEditPage() {
  stateChanged_.disconnect();
  uploadsChanged_.disconnect();
  state_->toast = nullptr;
  state_->onChanged = nullptr;
  state_->unmount();
}

// Draws the page from the state. The frame key names the kind of body and whether the menu button
// is there, for example "editor\nmore" for an editable release and "editor" once it is under
// review. While a loaded release keeps the same key, the widgets stay and only changed parts are
// refilled; otherwise everything under root_ is made again.
void MusicReleaseEditPage::rebuild() {
  // Read before the old widgets are cleared, as the scroller goes with them.
  if (scroller_) scrollAt_ = scroller_->get_vadjustment()->get_value();
  const ReleaseEditorState& s = *state_;
  // The order of the tests matters: a missing id means the form, whatever else is set, and a load
  // error only takes over the page while no release has been loaded.
  const char* kind = !s.releaseId ? "form" : !s.release && s.loadError ? "error" : !s.release ? "loading" : "editor";
  const std::string frame = std::string(kind) + (s.editable() ? "\nmore" : "");
  // The editor's frame stands: only its parts that changed are made again.
  if (frame == frameKey_ && s.release) {
    updateEditor();
    return;
  }
  frameKey_ = frame;
  kvClear(*root_);
  // The clear above destroyed the widgets these members point to. They must be reset before
  // anything is built, or a later refresh would write into freed boxes or take an old key as still
  // drawn.
  uploadsBox_ = nullptr;
  reorder_ = nullptr;
  scroller_ = nullptr;
  rows_.clear();
  for (Part* part : {&header_, &reject_, &section_, &hint_, &tracks_, &problems_, &action_}) *part = Part{};
  std::vector<Gtk::Widget*> actions;
  if (s.editable()) {
    actions.push_back(Gtk::make_managed<KvIconButton>("more_vert", [this] { detach(menu()); },
                                                      KvIconButtonOpts{.tooltip = "更多", .color = KvRole::ink}));
  }
  KvPageOpts o;
  o.appBar = page_kit::backBar(s.releaseId ? "作品" : "新建作品", actions);
  o.maxWidth = 1080;
  Gtk::Widget* body = nullptr;
  if (!s.releaseId) {
    body = newForm();
  } else if (!s.release && s.loadError) {
    auto* view = common::videoErrorView(s.loadError, [this] { detach(state_->load()); });
    // The pull to refresh holds the state itself, so its load does not depend on the page.
    body = Gtk::make_managed<KvRefreshableEmpty>([st = state_]() { return st->load(); }, *view);
  } else if (!s.release) {
    body = page_kit::spinner();
  } else {
    body = editor();
  }
  root_->pack_start(*Gtk::make_managed<KvPageScaffold>(*body, o), true, true);
  root_->show_all();
  // Needs the boxes that editor() has just made, which start out empty. Each part shows its own
  // content as it is filled, so this can come after show_all.
  if (s.release) updateEditor();
  if (scroller_) {
    auto adj = scroller_->get_vadjustment();
    const double at = scrollAt_;
    // The new content has no height until it has been laid out, and an adjustment clamps its value
    // to the current range, so setting it now would lose the position. The guard drops the call if
    // the page has gone by then.
    idle::once(life_.guard(), [adj, at] { adj->set_value(at); });
  }
}

// Builds the form for a new draft. Each tap on a chip schedules a rebuild that throws these
// widgets away, so all input lives outside them: the typed texts in title_ and description_, the
// choices in the state.
Gtk::Widget* MusicReleaseEditPage::newForm() {
  ReleaseEditorState& s = *state_;
  auto* col = page_kit::column(0);
  col->get_style_context()->add_class("music-release-new");
  auto* title = Gtk::make_managed<KvField>("作品名");
  title->setLimit(60);
  title->set_text(title_);
  title->get_style_context()->add_class("music-release-title");
  // Connected after set_text, so restoring the text does not run the handler.
  title->signal_changed().connect([this, title] { title_ = title->get_text(); });
  col->pack_start(*label("作品名", 12, KvRole::secondary), false, false);
  col->pack_start(*title, false, false);

  col->pack_start(*heading("类型"), false, false);
  // Static because the tap handlers read it after this method has returned, and they do not
  // capture it.
  static const std::vector<std::string> kinds = {"single", "ep", "album"};
  col->pack_start(*chipRow({"单曲", "EP", "专辑"}, [&s](size_t i) { return s.kind == kinds[i]; },
                           [this](size_t i) {
                             state_->kind = kinds[i];
                             redraw_.schedule();
                           },
                           "music-kind-chip"),
                  false, false);

  col->pack_start(*heading("曲风"), false, false);
  std::vector<std::string> genreNames;
  for (const MGenre& g : s.genres) genreNames.push_back(g.name);
  // Chips are matched to genres by position, so the names above must be listed in the same order
  // as the state's genres.
  col->pack_start(*chipRow(genreNames, [&s](size_t i) { return s.genre == s.genres[i].key; },
                           [this](size_t i) {
                             state_->genre = state_->genres[i].key;
                             redraw_.schedule();
                           },
                           "music-genre-chip"),
                  false, false);

  col->pack_start(*heading("语种"), false, false);
  std::vector<std::string> languages(std::begin(kLanguages), std::end(kLanguages));
  // The list is a local, so both functions take a copy; the tap handler needs it long after the
  // form has been built.
  col->pack_start(*chipRow(languages, [&s, languages](size_t i) { return s.language == languages[i]; },
                           [this, languages](size_t i) {
                             state_->language = languages[i];
                             redraw_.schedule();
                           },
                           "music-language-chip"),
                  false, false);

  col->pack_start(*kvGap(14), false, false);
  auto* description = Gtk::make_managed<KvTextArea>("作品简介(可以不填)", KvTextAreaOpts{.lines = 3, .maxLines = 6, .maxChars = 500});
  description->setText(description_);
  description->get_style_context()->add_class("music-release-description");
  description->changed.connect([this](const std::string& t) { description_ = t; });
  col->pack_start(*description, false, false);

  col->pack_start(*kvGap(18), false, false);
  // While the draft is being created the button shows a spinner in place of its text and takes no
  // taps, which keeps a second tap from creating a second draft.
  Gtk::Button* create = kvButton(s.busy ? "" : "建草稿,下一步加歌", "filled", [this] { detach(this->create()); });
  if (s.busy) create->set_image(*Gtk::make_managed<Gtk::Spinner>());
  if (s.busy) static_cast<Gtk::Spinner*>(create->get_image())->start();
  create->set_sensitive(!s.busy);
  create->get_style_context()->add_class("music-release-create");
  col->pack_start(*create, false, false);
  page_kit::padded(*col, 16, 12);
  return page_kit::scroller(*col);
}

Task<void> MusicReleaseEditPage::create() {
  // Passes the texts as last typed; the choices of kind, genre and language are already in the
  // state.
  Task<void> creating = state_->create(title_, description_);
  co_await std::move(creating);
}

// Builds the top row with cover, title, status and kind. Whatever it shows must also be part of
// the key that updateEditor gives for the header, or a change would not be drawn.
Gtk::Widget* MusicReleaseEditPage::header(const MRelease& r) {
  const bool editable = r.editable();
  auto* row = page_kit::row(14);
  auto* cover = Gtk::make_managed<Gtk::Overlay>();
  cover->add(*Gtk::make_managed<MCover>(nav::musicResolve(r.cover), r.title, 88, 12));
  if (editable) {
    auto* badge = Gtk::make_managed<Gtk::Box>();
    badge->pack_start(*Gtk::make_managed<KvIcon>("edit", 14, KvRole::onPrimary), true, true);
    badge->set_size_request(24, 24);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_END);
    kv_style::setLocalCss(*badge, "background-color: " + kv_style::paletteOf(*this).accent.css() +
                                      "; border-radius: 12px; margin: 4px;");
    badge->get_style_context()->add_class("music-cover-badge");
    cover->add_overlay(*badge);
    // Decorative: a tap goes to the cover under it.
    cover->set_overlay_pass_through(*badge, true);
  }
  // Only an editable release gets a cover that can be tapped; otherwise the overlay is placed as
  // it is, without badge or handler.
  Gtk::Widget* coverTap = editable ? static_cast<Gtk::Widget*>(kit_bits::tap(*cover, [this] { detach(pickCover()); }, "music-cover-tap"))
                                   : static_cast<Gtk::Widget*>(cover);
  coverTap->set_valign(Gtk::ALIGN_START);
  row->pack_start(*coverTap, false, false);

  auto* texts = page_kit::column(6);
  auto* titleRow = page_kit::row(8);
  auto* t = label(r.title, 16, KvRole::ink, 600);
  t->lines(2);
  titleRow->pack_start(*t, false, false);
  const bool red = r.status == "rejected" || r.status == "removed";
  auto* tag = Gtk::make_managed<VTag>(models::mReleaseStatusName(r.status), red ? KvInk(KvRole::red) : KvInk(KvRole::secondary));
  tag->set_valign(Gtk::ALIGN_CENTER);
  tag->get_style_context()->add_class("music-status-tag");
  titleRow->pack_start(*tag, false, false);
  texts->pack_start(*titleRow, false, false);
  std::string line = models::mReleaseKindName(r.kind);
  // Empty parts are left out together with their separator. With the genre "Pop" and no language
  // the line is the kind's name followed by " · Pop".
  for (const std::string* part : {&r.genre, &r.language})
    if (!part->empty()) line += " · " + *part;
  texts->pack_start(*label(line, 12, KvRole::secondary), false, false);
  if (editable) {
    auto* info = kvButton("改信息", "text", [this] { detach(editInfo()); });
    info->set_halign(Gtk::ALIGN_START);
    info->get_style_context()->add_class("music-edit-info");
    texts->pack_start(*info, false, false);
  }
  row->pack_start(*texts, true, true);
  return row;
}

Gtk::Widget* MusicReleaseEditPage::rejectBox(const MRelease& r) {
  auto* box = page_kit::column(6);
  box->get_style_context()->add_class("music-reject-box");
  const KvColors& p = kv_style::paletteOf(*this);
  kv_style::setLocalCss(*box, "border: 1px solid " + p.red.withAlpha(0.5).css() + "; background-color: " +
                                  p.red.withAlpha(0.06).over(p.page).css() + "; border-radius: 10px; padding: 12px;");
  box->pack_start(*label(r.status == "removed" ? "这个作品被下架了" : "这次没通过", 14, KvRole::red, 600), false, false);
  std::string reason;
  // Joins the code and the note with two spaces, and gives just the one that is present when the
  // other is empty, with no leading gap.
  for (const std::string* part : {&r.rejectCode, &r.rejectNote})
    if (!part->empty()) reason += (reason.empty() ? "" : "  ") + *part;
  box->pack_start(*label(reason, 13, KvRole::ink), false, false);
  // The button follows the release's own flag, so the box can explain a decision that is not open
  // to appeal.
  if (r.canAppeal) {
    auto* b = kvButton("我有异议,申诉", "outlined", [this] { detach(appeal()); });
    b->set_halign(Gtk::ALIGN_START);
    b->get_style_context()->add_class("music-reject-appeal");
    box->pack_start(*b, false, false);
    box->pack_start(*label("每个决定只能申诉一次,会换一位管理员复核 —— 原审核人不能复核自己的决定", 11, KvRole::secondary),
                    false, false);
  }
  return box;
}

// Builds one track row and records its changeable widgets in rows_, so that later text changes
// need no new row. Calls must come in display order, because updateTracks derives a row's number
// from its place in rows_. The handle is set only for an editable row and otherwise keeps the
// caller's null.
Gtk::Widget* MusicReleaseEditPage::trackRow(const TrackRef& t, int index, bool editable, Gtk::Widget** handle) {
  auto* row = page_kit::row(10);
  row->get_style_context()->add_class("music-studio-track");
  // The key starts empty, so the fillRow call below always writes the first content.
  DrawnRow drawn{t->tid, label("", 13, KvRole::tertiary), page_kit::column(2), page_kit::row(0), ""};
  drawn.place->set_size_request(22, -1);
  row->pack_start(*drawn.place, false, false);
  row->pack_start(*drawn.texts, true, true);
  row->pack_start(*drawn.spin, false, false);
  // The row's actions find its track when they run: a reload brings new records.
  const std::string tid = t->tid;
  if (editable) {
    auto* del = Gtk::make_managed<KvIconButton>(
        "delete_outline",
        [this, tid] {
          if (TrackRef now = trackOf(tid)) detach(deleteTrack(now));
        },
        KvIconButtonOpts{.tooltip = "删掉"});
    del->get_style_context()->add_class("music-track-delete");
    row->pack_start(*del, false, false);
    auto* grip = Gtk::make_managed<Gtk::EventBox>();
    // No window of its own: the held row is drawn moved with everything in it, and the
    // list's drag takes the press (a windowed handle never started a drag).
    grip->set_visible_window(false);
    grip->add(*Gtk::make_managed<KvIcon>("drag_indicator", 20, KvRole::tertiary));
    grip->get_style_context()->add_class("music-track-handle");
    // A drag's release is not a tap on the row: it stops here.
    grip->signal_button_release_event().connect(
        [this](GdkEventButton*) {
          // Letting go is the moment a new order that was held back during the drag can be drawn.
          if (rowsDeferred_) redraw_.schedule();
          return true;
        },
        false);
    row->pack_start(*grip, false, false);
    *handle = grip;
  }
  fillRow(drawn, *t, index);
  rows_.push_back(std::move(drawn));
  page_kit::padded(*row, 4, 6);
  return kit_bits::rowTap(
      *row,
      [this, tid] {
        // The track may have been deleted since the row was drawn; then the lookup gives null and
        // the tap does nothing.
        if (TrackRef now = trackOf(tid)) detach(editTrack(now));
      },
      "music-track-row");
}

// Writes a track's number, title, subtitle and spinner into an existing row. Everything shown goes
// into the key, so an unchanged row is left alone and its spinner keeps turning instead of
// restarting on each refresh.
void MusicReleaseEditPage::fillRow(DrawnRow& row, const MTrack& t, int index) {
  const std::string sub = trackSubtitle(t);
  const std::string key = std::to_string(index) + "\n" + t.title + "\n" + (t.isExplicit ? "e" : "") + "\n" + sub + "\n" +
                          t.transcodeStatus;
  if (key == row.key) return;
  row.key = key;
  // The index counts from 0 and the shown place from 1, so index 0 reads "1".
  row.place->setText(std::to_string(index + 1));
  kvClear(*row.texts);
  auto* titleRow = page_kit::row(6);
  auto* title = label(t.title, 14);
  title->oneLine();
  titleRow->pack_start(*title, false, false);
  if (t.isExplicit) titleRow->pack_start(*mExplicitTag(), false, false);
  row.texts->pack_start(*titleRow, false, false);
  if (!sub.empty()) {
    auto* s = label(sub, 12, t.transcodeStatus == "failed" ? KvInk(KvRole::red) : KvInk(KvRole::secondary));
    s->lines(2);
    s->get_style_context()->add_class(t.transcodeStatus == "failed" ? "music-track-sub-failed" : "music-track-sub");
    row.texts->pack_start(*s, false, false);
  }
  row.texts->show_all();
  kvClear(*row.spin);
  if (transcoding(t)) {
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->start();
    spin->get_style_context()->add_class("music-track-spinner");
    row.spin->pack_start(*spin, false, false);
    row.spin->show_all();
  }
}

// Finds the current record by its id, or null when the release is not loaded or no longer has that
// track.
TrackRef MusicReleaseEditPage::trackOf(const std::string& tid) const {
  if (!state_->release) return nullptr;
  for (const TrackRef& t : state_->release->tracks)
    if (t && t->tid == tid) return t;
  return nullptr;
}

Gtk::Widget* MusicReleaseEditPage::actionButton() {
  const ReleaseEditorState& s = *state_;
  const std::string labelText = s.actionLabel();
  // Without a main action there may still be an appeal to offer. With neither, null is returned
  // and fill leaves the part empty.
  if (labelText.empty()) {
    if (!s.appealButton()) return nullptr;
    auto* b = kvButton("申诉", "outlined", [this] { detach(appeal()); });
    b->get_style_context()->add_class("music-appeal");
    return b;
  }
  auto* b = kvButton(labelText, "filled", [this] { detach(action()); });
  // Disabled while a request is under way; the busy flag is in this part's key, so the button is
  // redrawn when that changes.
  b->set_sensitive(!s.busy);
  b->get_style_context()->add_class("music-release-action");
  return b;
}

// Lays down the fixed frame of the editor: one empty box for each part, in display order, with the
// uploads between the section title and the tracks. updateEditor fills the boxes afterwards, so a
// part can change without moving its neighbours or the scroll position.
Gtk::Widget* MusicReleaseEditPage::editor() {
  auto* col = page_kit::column(10);
  col->get_style_context()->add_class("music-release-editor");
  for (Part* part : {&header_, &reject_, &section_}) {
    part->box = page_kit::column(0);
    col->pack_start(*part->box, false, false);
  }
  uploadsBox_ = page_kit::column(4);
  col->pack_start(*uploadsBox_, false, false);
  // The upload rows have no key and updateEditor does not touch them, so they are drawn here once
  // and after that on each signal of the queue.
  rebuildUploads();
  for (Part* part : {&hint_, &tracks_, &problems_, &action_}) {
    part->box = page_kit::column(0);
    col->pack_start(*part->box, false, false);
  }
  page_kit::padded(*col, 16, 12);
  scroller_ = page_kit::scroller(*col);
  auto* wrap = page_kit::column(0);
  wrap->pack_start(*Gtk::make_managed<KvPullRefresh>(*scroller_, [this] { detach(state_->load()); }), false, false);
  wrap->pack_start(*scroller_, true, true);
  return wrap;
}

// Replaces the content of one part when its key differs from the one last drawn. The make function
// runs before this returns, so it may capture the caller's locals by reference; handlers it leaves
// behind in widgets may not. A null widget means the part stays empty.
void MusicReleaseEditPage::fill(Part& part, const std::string& key, const std::function<Gtk::Widget*()>& make) {
  if (!part.box || key == part.key) return;
  part.key = key;
  kvClear(*part.box);
  if (Gtk::Widget* w = make()) {
    part.box->pack_start(*w, false, false);
    part.box->show_all();
  }
}

// Brings each part up to date with the loaded release. A key must hold every value its make
// function reads: one left out would leave the old content on screen. Returns early when no
// release is loaded or the editor's boxes have not been made.
void MusicReleaseEditPage::updateEditor() {
  if (!state_->release || !header_.box) return;
  const MRelease& r = *state_->release;
  const bool editable = r.editable();
  const std::string e = editable ? "e" : "";
  fill(header_, e + "\n" + r.title + "\n" + r.cover + "\n" + r.status + "\n" + r.kind + "\n" + r.genre + "\n" + r.language,
       [this, &r] { return header(r); });
  fill(reject_, r.status + "\n" + r.rejectCode + "\n" + r.rejectNote + "\n" + (r.canAppeal ? "a" : ""),
       [this, &r]() -> Gtk::Widget* { return r.rejectCode.empty() && r.rejectNote.empty() ? nullptr : rejectBox(r); });
  // An editable release with three tracks has the key "e3". The count is enough here, as the title
  // shows nothing else about the tracks.
  fill(section_, e + std::to_string(r.tracks.size()), [this, &r, editable] {
    return Gtk::make_managed<MSection>("歌曲(" + std::to_string(r.tracks.size()) + ")", "", editable ? "加歌" : "",
                                       editable ? std::function<void()>([this] { detach(addTrack()); }) : nullptr);
  });
  fill(hint_, r.tracks.empty() ? "empty" : "", [&r]() -> Gtk::Widget* {
    if (!r.tracks.empty()) return nullptr;
    return label("还没有歌。支持 mp3 / m4a / aac / flac / wav / ogg,单首 200MB 以内、5 秒到 20 分钟。", 13, KvRole::secondary);
  });
  updateTracks(r);
  // A release that cannot be edited gets an empty list, which clears the box of problems after
  // submission.
  const std::vector<std::string> problems = editable ? state_->problems() : std::vector<std::string>{};
  std::string problemsKey;
  for (const std::string& p : problems) problemsKey += p + "\n";
  fill(problems_, problemsKey, [this, &problems]() -> Gtk::Widget* { return problems.empty() ? nullptr : problemsBox(problems); });
  fill(action_, state_->actionLabel() + "\n" + (state_->busy ? "busy" : "") + "\n" + (state_->appealButton() ? "appeal" : ""),
       [this]() -> Gtk::Widget* {
         Gtk::Widget* b = actionButton();
         if (b) b->set_margin_top(8);
         return b;
       });
}

// Redraws the track list only when the set of tracks, their order or the way they can be edited
// has changed. Otherwise it keeps the rows and just refreshes their texts, which is what happens
// when a transcode status changes.
void MusicReleaseEditPage::updateTracks(const MRelease& r) {
  const bool editable = r.editable();
  // A single track has nothing to trade places with, so the reorder list is used from two tracks
  // on.
  const bool reorderable = editable && r.tracks.size() >= 2;
  // For an editable release with the tracks a and b the key is "er\na\nb"; after a swap it is
  // "er\nb\na", which forces a new list.
  std::string key = (editable ? "e" : "") + std::string(reorderable ? "r" : "");
  for (const TrackRef& t : r.tracks) key += "\n" + t->tid;
  // Under a held row the list stays: a new order is taken up when it is let go, and the
  // rows' texts follow at once.
  const bool held = reorder_ && reorder_->held() >= 0;
  // Remembers that the list on screen is out of date, so that the release of the grip schedules
  // the redraw that was skipped. The key stays the old one, which makes that redraw see the
  // difference.
  rowsDeferred_ = key != tracks_.key && held;
  if (key != tracks_.key && !held) {
    tracks_.key = key;
    kvClear(*tracks_.box);
    rows_.clear();
    reorder_ = nullptr;
    if (reorderable) {
      // The list holds the state weakly, so a widget does not keep the state alive and a late drop
      // after the state is gone does nothing.
      std::weak_ptr<ReleaseEditorState> weak = state_;
      reorder_ = Gtk::make_managed<KvReorderList>([weak](int from, int to) {
        if (auto s = weak.lock()) detach(s->reorder(from, to));
      });
      for (size_t i = 0; i < r.tracks.size(); ++i) {
        Gtk::Widget* handle = nullptr;
        Gtk::Widget* row = trackRow(r.tracks[i], static_cast<int>(i), true, &handle);
        reorder_->addRow(*row, handle);
      }
      // In a box of its own: the list then goes the toolkit's way when it is made again (a
      // list deleted directly frees its rows twice).
      auto* holder = page_kit::column(0);
      holder->pack_start(*reorder_, false, false);
      tracks_.box->pack_start(*holder, false, false);
    } else {
      for (size_t i = 0; i < r.tracks.size(); ++i) {
        Gtk::Widget* handle = nullptr;
        tracks_.box->pack_start(*trackRow(r.tracks[i], static_cast<int>(i), editable, &handle), false, false);
      }
    }
    tracks_.box->show_all();
    return;
  }
  // Rows are matched by id, since their order may differ from the release's while one is held. The
  // number comes from the row's place on screen: with a, b, c drawn and b, a, c loaded, row a
  // still reads "1" until the list is made again.
  for (DrawnRow& row : rows_) {
    for (size_t i = 0; i < r.tracks.size(); ++i)
      if (r.tracks[i]->tid == row.tid) fillRow(row, *r.tracks[i], static_cast<int>(&row - rows_.data()));
  }
}

Gtk::Widget* MusicReleaseEditPage::problemsBox(const std::vector<std::string>& problems) {
  auto* box = page_kit::column(4);
  box->get_style_context()->add_class("music-problems");
  const KvColors& p = kv_style::paletteOf(*this);
  kv_style::setLocalCss(*box, "background-color: " + p.amber.withAlpha(0.10).over(p.page).css() +
                                  "; border-radius: 10px; padding: 12px;");
  box->pack_start(*label("提交前还差这些", 13, KvRole::ink, 600), false, false);
  for (const std::string& line : problems) box->pack_start(*label("· " + line, 12, KvRole::secondary), false, false);
  return box;
}

// Draws a row for each upload of this release from the queue's present state. Signals also arrive
// while the form, the spinner or an error is shown; there is no box then, so nothing is done.
void MusicReleaseEditPage::rebuildUploads() {
  if (!uploadsBox_ || !state_->releaseId) return;
  kvClear(*uploadsBox_);
  for (const TrackUploadRef& task : state_->uploads().of(*state_->releaseId)) {
    const bool failed = task->state == TrackUploadState::failed;
    auto* row = page_kit::row(10);
    row->get_style_context()->add_class("music-upload-row");
    // Failed tasks show their error with retry and dismiss, and running ones can be cancelled. A
    // finished task has neither button: it keeps a full bar until the queue drops it.
    row->pack_start(*Gtk::make_managed<KvIcon>(failed ? "error_outline" : "upload_file", 20,
                                               failed ? KvInk(KvRole::red) : KvInk(KvRole::secondary)),
                    false, false);
    auto* texts = page_kit::column(4);
    auto* name = label(task->title.empty() ? task->name : task->title, 14);
    name->oneLine();
    texts->pack_start(*name, false, false);
    if (failed) {
      texts->pack_start(*label(task->error.value_or("上传失败"), 12, KvRole::red), false, false);
    } else if (task->state == TrackUploadState::creating) {
      texts->pack_start(*label("在建歌…", 12, KvRole::secondary), false, false);
    } else {
      auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
      bar->set_fraction(task->progress);
      bar->set_size_request(-1, 3);
      bar->get_style_context()->add_class("music-upload-bar");
      texts->pack_start(*bar, false, false);
    }
    row->pack_start(*texts, true, true);
    MusicUploads& q = state_->uploads();
    if (task->state == TrackUploadState::uploading || task->state == TrackUploadState::creating) {
      row->pack_start(*Gtk::make_managed<KvIconButton>("close", [&q, task] { q.cancel(task); },
                                                       KvIconButtonOpts{.tooltip = "取消上传"}),
                      false, false);
    } else if (failed) {
      // The handlers keep the task by shared pointer, so it stays valid even if it leaves the
      // queue before the tap. Retry also takes a fresh reload callback from the state, as the
      // queue does not keep the first one.
      auto* again = kvButton("重试", "text", [&q, task, st = state_] { q.retry(task, st->reloader()); });
      again->get_style_context()->add_class("music-upload-retry");
      row->pack_start(*again, false, false);
      row->pack_start(*Gtk::make_managed<KvIconButton>("close", [&q, task] { q.dismiss(task); },
                                                       KvIconButtonOpts{.tooltip = "不传了"}),
                      false, false);
    }
    uploadsBox_->pack_start(*page_kit::padded(*row, 4, 4), false, false);
  }
  uploadsBox_->show_all();
}

// ---- actions

Task<void> MusicReleaseEditPage::action() {
  // The status picks one of three actions: an editable release is submitted, one under review is
  // withdrawn from review, and a published one is taken down. Each asks first and goes on only if
  // the answer is yes and the page is still there. Any other status does nothing.
  const WeakGuard alive = life_.guard();
  auto st = state_;
  if (!st->release) co_return;
  const std::string status = st->release->status;
  if (st->editable()) {
    const std::vector<std::string> problems = st->problems();
    if (!problems.empty()) {
      // Only the first problem goes into the toast; the box on the page lists them all. Nothing is
      // asked or sent while any remain.
      st->toast(problems.front());
      co_return;
    }
    Task<bool> asking = common::vConfirm(
        *this, "提交审核?",
        {.body = std::string("过审之后歌就不能改了 —— 要改得先下架重交。审核结果会用互动消息告诉你。"), .ok = "提交"});
    if (!co_await std::move(asking) || !alive) co_return;
    Task<bool> running = st->submit();
    co_await std::move(running);
  } else if (status == "reviewing") {
    Task<bool> asking = common::vConfirm(*this, "撤回提交?", {.body = std::string("撤回之后回到草稿,可以接着改")});
    if (!co_await std::move(asking) || !alive) co_return;
    Task<bool> running = st->cancelSubmit();
    co_await std::move(running);
  } else if (status == "published") {
    Task<bool> asking =
        common::vConfirm(*this, "下架「" + st->release->title + "」?",
                         {.body = std::string("下架之后别人听不到了,你可以改完再交一次"), .danger = true, .ok = "下架"});
    if (!co_await std::move(asking) || !alive) co_return;
    Task<bool> running = st->withdraw();
    co_await std::move(running);
  }
}

// Asks for the reason and sends it. The text is checked by appealRefusal within the prompt, and
// closing the prompt without an answer sends nothing.
Task<void> MusicReleaseEditPage::appeal() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  common::PromptOpts o;
  o.hint = "说明你的理由。每个决定只能申诉一次,会换一位管理员复核";
  o.maxLines = 5;
  o.validate = [](const std::string& typed) { return appealRefusal(typed); };
  Task<std::optional<std::string>> asking = common::vPrompt(*this, 500, "申诉", std::move(o));
  const std::optional<std::string> typed = co_await std::move(asking);
  if (!typed || !alive) co_return;
  Task<bool> running = st->appeal(*typed);
  co_await std::move(running);
}

// Offers deletion in a sheet, then asks again before deleting. Closing the sheet without a choice
// gives no value, which counts as no.
Task<void> MusicReleaseEditPage::menu() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  if (!st->release) co_return;
  Returns<bool> chosen;
  Task<std::optional<bool>> sheet = responsive::kvShowSheet<bool>(*this, chosen, [chosen] {
    auto* col = page_kit::column(0);
    auto* del = Gtk::make_managed<KvListTile>(
        "删除这个作品", KvListTileOpts{.icon = "delete_outline", .onTap = [chosen] { chosen.close(true); }, .titleInk = KvRole::red});
    del->get_style_context()->add_class("music-delete-release");
    col->pack_start(*del, false, false);
    col->show_all();
    return col;
  });
  const std::optional<bool> picked = co_await std::move(sheet);
  if (!picked.value_or(false) || !alive) co_return;
  Task<bool> asking = common::vConfirm(*this, "删除「" + st->release->title + "」?",
                                       {.body = std::string("连同里面的歌一起删掉,删了就找不回来了"), .danger = true, .ok = "删除"});
  if (!co_await std::move(asking) || !alive) co_return;
  Task<bool> deleting = st->deleteRelease();
  // The guard is read after the deletion has finished, because result_ belongs to the page. Only a
  // successful deletion closes the page; otherwise it stays open on the release.
  if (co_await std::move(deleting) && alive) result_.close(true);
}

Task<void> MusicReleaseEditPage::editInfo() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  if (!st->release) co_return;
  // A copy, since a reload during the prompts can replace the release in the state; both prompts
  // then start from the same record.
  const MRelease r = *st->release;
  common::PromptOpts first;
  first.initial = r.title;
  // Only the title is typed here, so the check is given the genre and language the release already
  // has.
  first.validate = [genre = r.genre, language = r.language](const std::string& typed) {
    return validateReleaseInfo({.genre = genre, .language = language, .title = typed});
  };
  Task<std::optional<std::string>> askTitle = common::vPrompt(*this, 60, "作品名", std::move(first));
  const std::optional<std::string> title = co_await std::move(askTitle);
  if (!title || !alive) co_return;
  common::PromptOpts second;
  second.initial = r.description;
  second.maxLines = 5;
  Task<std::optional<std::string>> askDescription = common::vPrompt(*this, 500, "作品简介", std::move(second));
  const std::optional<std::string> description = co_await std::move(askDescription);
  if (!description || !alive) co_return;
  // Reached only after both prompts were answered, so giving up on the second one also leaves the
  // title as it was.
  Task<bool> running = st->editInfo(*title, *description);
  co_await std::move(running);
}

// Lets the user pick an image and hands its path to the state. No path, or a page closed in the
// meantime, changes nothing.
Task<void> MusicReleaseEditPage::pickCover() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  Task<std::optional<std::string>> picking = evidence_photo::pickImage(ctx_);
  const std::optional<std::string> path = co_await std::move(picking);
  if (!path || !alive) co_return;
  Task<void> changing = st->changeCover(*path);
  co_await std::move(changing);
}

// Takes a track from file dialog to queue: pick a file, check that it can be read and is not too
// large, ask for title and declaration, then start the upload. The size is checked before the
// questions, so nobody fills in the dialog for a file that will be refused.
Task<void> MusicReleaseEditPage::addTrack() {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  std::optional<std::string> path;
  try {
    const channel::MethodChannel files(evidence_photo::kFileSelectorChannel);
    Task<nlohmann::json> open = files.invoke("openFile", audioDialogArgs());
    const nlohmann::json picked = co_await std::move(open);
    // The reply is used only when it is a non-empty string; anything else counts as nothing
    // chosen.
    if (picked.is_string() && !picked.get<std::string>().empty()) path = picked.get<std::string>();
  } catch (const channel::PlatformError&) {
    // No dialog here: nothing chosen.
  }
  if (!path || !alive) co_return;
  std::error_code failed;
  // The error code form does not throw. On failure it returns the largest unsigned value, so the
  // error must be tested before the size is converted or compared.
  const auto size = std::filesystem::file_size(*path, failed);
  if (failed) {
    common::vToast(*this, "读不了这个文件");
    co_return;
  }
  if (auto refusal = audioSizeRefusal(static_cast<int64_t>(size))) {
    common::vToast(*this, *refusal);
    co_return;
  }
  PickedAudio file = PickedAudio::at(*path);
  Task<std::optional<std::pair<std::string, std::string>>> asking = askTrackInfo(file.name);
  const auto details = co_await std::move(asking);
  if (!details || !alive) co_return;
  st->addTrack(std::move(file), static_cast<int64_t>(size), details->first, details->second);
}

// Shows the dialog for a new track and gives the declaration first and the title second, or
// nothing when it is closed without confirming or there is no overlay host. The file name is taken
// by value, so the coroutine owns it.
Task<std::optional<std::pair<std::string, std::string>>> MusicReleaseEditPage::askTrackInfo(std::string fileName) {
  overlay::Host* host = overlay::of(*this);
  if (host == nullptr) co_return std::nullopt;
  using Details = std::pair<std::string, std::string>;
  Returns<Details> result;
  // Shared, because the chips write the choice and the confirm button reads it later. Empty means
  // that nothing has been chosen yet, and there is no default.
  auto declaration = std::make_shared<std::string>();
  auto* col = page_kit::column(8);
  col->get_style_context()->add_class("music-track-info");
  auto* field = Gtk::make_managed<KvField>("歌名");
  field->setLimit(60);
  field->set_text(titleFromFileName(fileName));
  col->pack_start(*label("歌名", 12, KvRole::secondary), false, false);
  col->pack_start(*field, false, false);
  auto* error = label("", 12, KvRole::red);
  error->get_style_context()->add_class("music-track-info-error");
  col->pack_start(*error, false, false);
  col->pack_start(*label("这首歌是", 13, KvRole::ink, 600), false, false);
  auto* chips = page_kit::row(8);
  std::vector<KvChip*> made;
  const std::pair<const char*, const char*> choices[] = {{"原创", "original"}, {"已获授权", "authorized"}};
  // Filled as the chips are made but read only on a tap, so each handler sees both chips and can
  // switch the other one off.
  auto all = std::make_shared<std::vector<KvChip*>>();
  for (const auto& [name, value] : choices) {
    auto* chip = Gtk::make_managed<KvChip>(name);
    chip->setOnTap([all, chip, declaration, v = std::string(value)] {
      *declaration = v;
      for (KvChip* c : *all) c->setSelected(c == chip);
    });
    chip->get_style_context()->add_class("music-declaration-chip");
    all->push_back(chip);
    chips->pack_start(*chip, false, false);
  }
  col->pack_start(*chips, false, false);
  col->pack_start(*label("两者都不是的不要传 —— 侵权会下架并留记录", 11, KvRole::secondary), false, false);
  auto* cancel = kvButton("取消", "text", nullptr);
  cancel->signal_clicked().connect([cancel] { overlay::Host::close(*cancel); });
  auto* ok = kvButton("开始上传", "filled", [result, field, error, declaration] {
    const std::string typed = field->get_text();
    std::optional<std::string> message = validateTrackTitle(typed);
    // The title's own error comes first; the missing declaration is reported only once the title
    // passes. Either one keeps the dialog open.
    if (!message && declaration->empty()) message = "选一下是原创还是已获授权";
    if (message) {
      error->set_text(*message);
      return;
    }
    // The title was checked as typed and is handed on trimmed.
    result.close({*declaration, text::trim(typed)});
  });
  ok->get_style_context()->add_class("music-track-info-ok");
  auto* dialog = Gtk::make_managed<KvDialog>(label("加一首歌", 16, KvRole::ink, 600), *col,
                                             std::vector<Gtk::Widget*>{cancel, ok});
  dialog->show_all();
  const overlay::DialogOptions options;
  co_return co_await host->showDialog(dialog, result, options);
}

// The caller passes the record found at the time of the tap, and the shared pointer keeps it valid
// through the question even if a reload replaces the list. Deletion goes by id, so it does not
// depend on that record still being listed.
Task<void> MusicReleaseEditPage::deleteTrack(TrackRef t) {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  Task<bool> asking = common::vConfirm(*this, "删掉「" + t->title + "」?", {.danger = true, .ok = "删除"});
  if (!co_await std::move(asking) || !alive) co_return;
  Task<bool> running = st->deleteTrack(t->tid);
  co_await std::move(running);
}

// Opens the track's page on top of this one, which also serves a release that can only be looked
// at. Leaving it without saving ends here.
Task<void> MusicReleaseEditPage::editTrack(TrackRef t) {
  const WeakGuard alive = life_.guard();
  auto st = state_;
  Returns<bool> saved;
  auto* page = Gtk::make_managed<MusicTrackEditPage>(ctx_, *t, st->editable(), saved);
  Task<std::optional<bool>> shown = ctx_.navigator().push<bool>(page, saved);
  const std::optional<bool> result = co_await std::move(shown);
  // A saved track means that this release has changed too, so it is marked and loaded again. Both
  // the page and the state's mounted flag are tested first, as either may have ended while the
  // other page was open.
  if (!result.value_or(false) || !alive || !st->mounted()) co_return;
  st->markChanged();
  Task<void> reloading = st->load();
  co_await std::move(reloading);
}

}  // namespace music
