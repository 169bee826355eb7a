/*
 * Shows the creator's upload and edit page and keeps it in step with an UploadPageState, which
 * holds the form, the running uploads and the errors. Widgets send edits to the state; its changed
 * signal schedules a redraw, and redraw picks one of four bodies and refills the parts of the form
 * whose content differs. The state reaches back through the callbacks made in ui() for pickers,
 * dialogs and toasts, most of them coroutines that end without a value when the user backs out.
 * The shop picker runs its own small search in a sheet and hands the chosen shop back through a
 * result handle.
 */
#include "app/video/creator/upload_page.h"

#include <gio/gio.h>

#include <cmath>

#include "app/session.h"
#include "app/video/creator/creator_video_page.h"
#include "app/video/creator/creator_video_state.h"
#include "app/video/nav.h"
#include "runtime/channel.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/date_time_dialog.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/service/evidence_photo.h"

namespace upload_page {

namespace {

using namespace page_kit;
using kit_bits::text;
using kv_wrap::flow;

constexpr int kSide = 18;
constexpr int kFieldInset = 16;  // a field's text from its side
constexpr int kCoverWidth = 176;

using creator_video_page::inkOf;
// Submission tags carry the creator models' tone, which is first mapped to the page's own tone;
// card lines and row statuses already have the latter and go straight to inkOf.
KvInk toneInk(video::CreatorTone t) { return inkOf(creator_video::toneOf(t)); }

// get_children returns its own list, so removing from the box during the loop does not disturb the
// iteration.
void clear(Gtk::Box& box) {
  for (Gtk::Widget* c : box.get_children()) box.remove(*c);
}

// Returns the widget it was given, so a call can sit inside a pack_start without a separate
// variable.
Gtk::Widget* side(Gtk::Widget& w) {
  w.set_margin_start(kSide);
  w.set_margin_end(kSide);
  return &w;
}

KvLabel* small(const std::string& s, KvInk ink = KvRole::secondary) {
  auto* l = text(s, 12, ink, 400, 0);
  l->set_xalign(0);
  l->set_line_wrap(true);
  return l;
}

// The cover as the picker is asked for it: quality 90, at most 1920 wide.
constexpr int kCoverMaxWidth = 1920;
constexpr int kCoverQuality = 90;

// What "没能打开相册:" is followed by: the plugin's own text is not the user's language.
std::string pickerText(const channel::PlatformError& e) {
  return e.code == "busy" ? "已经开着一个选择窗口" : "选择窗口打不开";
}

// The dialog's arguments for one video file.
nlohmann::json videoArgs() {
  return {{"title", "选择视频"},
          {"filters",
           {{{"name", "视频"},
             {"patterns", {"*.mp4", "*.mov", "*.m4v", "*.mkv", "*.webm", "*.avi", "*.flv", "*.3gp"}},
             {"mimeTypes", {"video/*"}}}}}};
}

// A finished share as a ring, or a turning arc while attaching.
class Ring : public Gtk::DrawingArea {
 public:
  // The tick callback is added just for the turning arc; a ring that shows a share is drawn from a
  // fixed value, and a new Ring replaces it when the parts section is refilled.
  Ring(double share, bool indeterminate) : share_(share), spin_(indeterminate) {
    set_size_request(24, 24);
    set_valign(Gtk::ALIGN_CENTER);
    if (spin_)
      add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        // Frame time is in microseconds, so the remainder runs through one turn a second:
        // 7,250,000 leaves 250,000, a phase of 0.25. Taking it from the clock rather than counting
        // frames keeps the speed the same at any frame rate and lets a rebuilt ring carry on at
        // the same angle.
        phase_ = static_cast<double>(clock->get_frame_time() % 1000000) / 1000000.0;
        queue_draw();
        return true;
      });
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height(), r = std::min(w, h) / 2 - 2;
    cr->set_line_width(3);
    brand_paint::setColor(cr->cobj(), p.hairline);
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->stroke();
    brand_paint::setColor(cr->cobj(), p.amber);
    // Cairo measures angles from three o'clock and turns clockwise with y pointing down, so minus
    // a quarter turn starts a share at the top. A share of 0.25 then ends at three o'clock; the
    // turning arc keeps a quarter-turn length and moves its start instead.
    const double start = spin_ ? phase_ * 2 * M_PI : -M_PI / 2;
    const double sweep = spin_ ? M_PI / 2 : share_ * 2 * M_PI;
    cr->arc(w / 2, h / 2, r, start, start + sweep);
    cr->stroke();
    return true;
  }

 private:
  double share_;
  bool spin_;
  double phase_ = 0;
};

// One radio row: a ring that is filled when selected, the title and subtitle.
Gtk::Widget* radioRow(const std::string& title, const std::string& subtitle, bool selected, std::function<void()> tap) {
  KvListTileOpts o;
  o.icon = selected ? "radio_button_checked" : "radio_button_unchecked";
  o.subtitle = subtitle;
  o.onTap = std::move(tap);
  auto* tile = make<KvListTile>(title, o);
  if (selected) tile->get_style_context()->add_class("upload-selected");
  return tile;
}

// The title is handed to the switch as well as to the tile. The switch reports the new value
// through changed, and the row itself has no tap action.
Gtk::Widget* switchRow(const std::string& title, std::optional<std::string> subtitle, bool value,
                       std::function<void(bool)> changed) {
  auto* sw = make<KvSwitch>(value, std::move(changed), false, title);
  KvListTileOpts o;
  o.subtitle = std::move(subtitle);
  o.trailing = sw;
  return make<KvListTile>(title, o);
}

// One character per flag keeps joined flags distinct in a section's signature: on and off gives
// "10", off and on gives "01".
std::string flag(bool b) { return b ? "1" : "0"; }

// The form's column: as wide as the view. The viewport sizes its child by width for the
// view's height, which for wrapping rows squeezed into that height is far wider.
class FormColumn : public Gtk::Box {
 public:
  FormColumn() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}

 protected:
  // The natural width is lowered to the minimum so that long labels cannot ask for more than the
  // view; the box is then given the view's width and the labels wrap inside it.
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    Gtk::Box::get_preferred_width_vfunc(min, nat);
    nat = min;
  }
  void get_preferred_width_for_height_vfunc(int, int& min, int& nat) const override { get_preferred_width_vfunc(min, nat); }
};

}  // namespace

// ---- Lockable

Lockable::Lockable(Gtk::Widget& child) {
  // The child lies underneath and an invisible event box lies over it, with its input window
  // above. Presses and releases stop there; scroll events have no handler here and go on to the
  // parents, so the wheel can still move the form over a locked section.
  add(child);
  eater_.set_visible_window(false);
  eater_.set_above_child(true);
  eater_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK);
  eater_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  eater_.signal_button_release_event().connect([](GdkEventButton*) { return true; });
  add_overlay(eater_);
  // Without this the show_all that follows the building of the form would reveal the eater and
  // block a section that is not locked.
  eater_.set_no_show_all(true);
}

// Dims the child, puts the eater over it and makes it insensitive, or undoes all three. updateForm
// calls this for each group on every form redraw, so an unchanged state returns before any widget
// is touched.
void Lockable::setLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  set_opacity(locked ? 0.55 : 1.0);
  if (locked) eater_.show();
  else eater_.hide();
  // Keys do not reach what is locked either.
  get_child()->set_sensitive(!locked);
}

// ---- the shop picker

ShopPicker::ShopPicker(ApiClient& api, Returns<models::Merchant> result, int height)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      search_(std::make_shared<ShopSearch>(api)),
      result_(std::move(result)),
      field_(make<KvField>("搜店名或菜名")),
      spinner_(make<Gtk::Spinner>()),
      list_(column(0)) {
  get_style_context()->add_class("upload-shop-picker");
  set_size_request(-1, height);
  auto* top = row(8);
  top->pack_start(*make<KvIcon>("search", 20, KvRole::secondary), false, false);
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  top->pack_start(*field_, true, true);
  top->pack_start(*spinner_, false, false);
  // redraw decides whether the spinner shows. The show_all at the end of the constructor would
  // otherwise bring it up before any search had begun.
  spinner_->set_no_show_all(true);
  pack_start(*padded(*top, 16, 12), false, false);
  pack_start(*scroller(*list_), true, true);
  // Typing and Enter take different ways into the search: each change of the text goes to typed,
  // while Enter starts search with the current text as a detached task.
  field_->signal_changed().connect([this] { search_->typed(field_->get_text()); });
  field_->signal_activate().connect([this] { detach(search_->search(field_->get_text())); });
  search_->changed.connect([this] { redraw_.schedule(); });
  // Focus at once, after the sheet has placed its own.
  signal_map().connect([this] {
    // The idle callback runs after the current map handling. The picker may be gone by then, so
    // the guard is tested before the field is touched.
    Glib::signal_idle().connect_once([this, alive = life_.guard()] {
      if (alive) field_->grab_focus();
    });
  });
  redraw();
  show_all();
}

// The search is shared and may outlive the picker while a request is running, so it is told
// explicitly that its page side has ended.
ShopPicker::~ShopPicker() { search_->close(); }

// Rebuilds the whole list from the search's state. An error comes before any results; missing
// results mean there is nothing to list yet and show the hint, while a list that is present but
// empty shows that no shop was found.
void ShopPicker::redraw() {
  if (search_->searching()) {
    spinner_->show();
    spinner_->start();
  } else {
    spinner_->stop();
    spinner_->hide();
  }
  clear(*list_);
  const auto centred = [this](KvLabel* l) {
    l->set_halign(Gtk::ALIGN_CENTER);
    l->set_margin_top(24);
    list_->pack_start(*l, false, false);
  };
  if (search_->error()) {
    centred(text(*search_->error(), 14, KvRole::red));
  } else if (!search_->results()) {
    centred(text("只能挂本平台正常营业的店", 12, KvRole::secondary));
  } else if (search_->results()->empty()) {
    centred(text("没找到这家店", 14, KvRole::secondary));
  } else {
    for (const models::Merchant& m : *search_->results()) {
      auto* r = row(12);
      r->pack_start(*make<KvImage>(m.logoUrl.empty() ? "" : nav::videoResolve(m.logoUrl), m.name, 40), false, false);
      auto* texts = column(2);
      texts->pack_start(text(m.name, 15, KvRole::ink, 500, 1)->align(0), false, false);
      texts->pack_start(text(m.address, 12, KvRole::secondary, 400, 1)->align(0), false, false);
      r->pack_start(*texts, true, true);
      // The row keeps its own copies of the merchant and the result handle, because the search may
      // replace its results while the row is still on screen. A tap closes the sheet's result with
      // that merchant, which is what pickShop awaits.
      auto* tap = make<KvTap>([result = result_, m] { result.close(m); });
      tap->get_style_context()->add_class("upload-shop-row");
      tap->add(*padded(*r, 16, 8));
      list_->pack_start(*tap, false, false);
    }
  }
  list_->show_all();
}

// ---- the page

Task<bool> openUploadPage(PageContext ctx, std::optional<std::string> vid) {
  // The page and the navigator share this handle. The page closes it with true through
  // toastAndPop; leaving without a value gives an empty optional, which the caller sees as false.
  Returns<bool> result;
  auto* page = make<VideoUploadPage>(ctx, std::move(vid), result);
  Task<std::optional<bool>> shown = ctx.navigator().push(page, result);
  const std::optional<bool> closed = co_await std::move(shown);
  co_return closed.value_or(false);
}

namespace {
KvPageOpts scaffoldOpts(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 720;
  return o;
}
}  // namespace

// Body and bar are made here, ahead of the delegated constructor, because the scaffold base needs
// them while it is being built and the page keeps hold of both for later redraws. Without a vid
// the bar starts with the title for a new submission.
VideoUploadPage::VideoUploadPage(const PageContext& ctx, std::optional<std::string> vid, Returns<bool> result)
    : VideoUploadPage(ctx, vid, std::move(result), column(0), backBar(vid ? "编辑投稿" : "投稿")) {}

VideoUploadPage::VideoUploadPage(const PageContext& ctx, std::optional<std::string> vid, Returns<bool> result,
                                 Gtk::Box* body, Gtk::Widget* bar)
    : KvPageScaffold(*body, scaffoldOpts(bar)),
      ctx_(ctx),
      result_(std::move(result)),
      state_(std::make_shared<UploadPageState>(ctx.api(), std::move(vid), ui())),
      bar_(bar),
      body_(*body) {
  get_style_context()->add_class("upload-page");
  // Both signals are connected before open(), so a change made during opening is not missed. The
  // redraw at the end draws the state as open() left it, without waiting for a signal.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->textsAdopted.connect([this] { adoptTexts(); });
  state_->open();
  redraw();
}

// Coroutines such as mayPop can hold the state longer than the page lives, so it is closed here
// rather than left to its last owner.
VideoUploadPage::~VideoUploadPage() { state_->close(); }

// Gives the state its only way to the screen: it asks for files, answers and dates through these
// callbacks and needs no widget of its own. Those that may come late, after an awaited request,
// test the guard before using the page.
UploadPageUi VideoUploadPage::ui() {
  UploadPageUi u;
  const WeakGuard alive = life_.guard();
  u.toast = [this, alive](const std::string& t) {
    if (alive) common::vToast(*this, t);
  };
  u.ensureLoggedIn = [ctx = ctx_] { return session::ensureLoggedIn(ctx); };
  u.pickVideo = [this] { return pickVideo(); };
  u.pickCover = [this] { return pickCover(); };
  u.confirm = [this](ConfirmAsk ask) {
    common::ConfirmOpts o;
    o.body = ask.body;
    o.danger = true;
    o.ok = ask.ok;
    return common::vConfirm(*this, ask.title, o);
  };
  u.renamePart = [this](std::string initial) {
    common::PromptOpts o;
    o.initial = std::move(initial);
    // The text is judged after normalising, so a title that normalises to nothing is refused in
    // the prompt, before renamePart gets an answer.
    o.validate = [](const std::string& t) -> std::optional<std::string> {
      if (upload_form::normalizeTitle(t).empty()) return "标题不能为空";
      return std::nullopt;
    };
    return common::vPrompt(*this, static_cast<int>(kPartTitleMax), "这一 P 的标题", o);
  };
  u.leave = [this](std::string t, std::string save) { return askLeave(std::move(t), std::move(save)); };
  u.pickDateTime = [this](WallTime first, WallTime initial, WallTime last) { return askDateTime(first, initial, last); };
  u.toastAndPop = [this, alive](const std::string& t) {
    if (!alive) return;
    // The overlay host is looked up before the result is closed, as the page may no longer be
    // attached to it afterwards. The snackbar belongs to the host and so can stay up for its three
    // seconds after the page has gone.
    overlay::Host* host = overlay::of(*this);
    result_.close(true);
    if (host) {
      overlay::SnackOptions o;
      o.duration = overlay::Ms(3000);
      host->showSnackbar(t, o);
    }
  };
  return u;
}

// The local reference keeps the state alive while the question is open, even if the page is
// destroyed meanwhile; nothing after the wait touches the page.
Task<bool> VideoUploadPage::mayPop() {
  auto s = state_;
  Task<bool> asking = s->mayLeave();
  co_return co_await std::move(asking);
}

// Asks the platform for one file, then reads its size and display name without opening the
// content. Backing out gives an empty optional, while a picker that fails or a file that cannot be
// queried throws PickerError with a text for the user.
Task<std::optional<PickedVideo>> VideoUploadPage::pickVideo() {
  std::optional<std::string> path;
  try {
    // A video is asked of the picker straight away: the photos rationale is for images.
    const channel::MethodChannel files(evidence_photo::kFileSelectorChannel);
    Task<nlohmann::json> open = files.invoke("openFile", videoArgs());
    const nlohmann::json picked = co_await std::move(open);
    // A reply that is not a string, or is an empty one, counts as no choice rather than as an
    // error.
    if (picked.is_string() && !picked.get<std::string>().empty()) path = picked.get<std::string>();
  } catch (const channel::PlatformError& e) {
    throw PickerError(pickerText(e));
  }
  if (!path) co_return std::nullopt;
  GFile* file = g_file_new_for_path(path->c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  // The file handle is released before the result is tested, so both the failing and the normal
  // way out have let it go.
  g_object_unref(file);
  if (!info) throw PickerError("读不到这个文件");
  PickedVideo out;
  out.size = g_file_info_get_size(info);
  // The display name belongs to info, so it is taken over before info is released. It is also
  // valid UTF-8 for showing, which the raw file name need not be.
  out.file = {*path, g_file_info_get_display_name(info)};
  g_object_unref(info);
  co_return out;
}

// Differs from the video choice in going through the photo helper and in returning converted bytes
// instead of a path. Errors from the conversion lie outside the try block and reach the caller as
// they are.
Task<std::optional<PickedCover>> VideoUploadPage::pickCover() {
  std::optional<std::string> path;
  try {
    Task<std::optional<std::string>> picking = evidence_photo::pickFile(ctx_, evidence_photo::openFileArgs());
    path = co_await std::move(picking);
  } catch (const channel::PlatformError& e) {
    throw PickerError(pickerText(e));
  }
  if (!path) co_return std::nullopt;
  // Read and converted off the loop: a large photo takes a fifth of a second.
  Task<evidence_photo::Jpeg> reading = evidence_photo::readJpeg(*path, kCoverMaxWidth, kCoverQuality);
  evidence_photo::Jpeg jpeg = co_await std::move(reading);
  co_return PickedCover{std::move(jpeg.bytes), evidence_photo::jpegName(*path)};
}

// Each button closes the shared result with its own number: 0 keeps editing, 1 drops the changes,
// 2 saves. The save label comes from the state, so the same dialog serves whatever saving means at
// that moment.
Task<LeaveAnswer> VideoUploadPage::askLeave(std::string body, std::string saveLabel) {
  overlay::Host* host = overlay::of(*this);
  // With no overlay to ask on, the answer is the one that loses nothing: stay on the page.
  if (!host) co_return LeaveAnswer::keepEditing;
  Returns<int> result;
  auto* keep = kvButton("接着改", "text", [result] { result.close(0); });
  auto* drop = kvButton("不保存", "text", [result] { result.close(1); });
  drop->get_style_context()->add_class("kv-danger");
  kv_style::setLocalCss(*drop, "color: " + kv_style::paletteOf(*this).red.css() + ";");
  auto* save = kvButton(saveLabel, "filled", [result] { result.close(2); });
  auto* content = text(body, 14, KvRole::secondary, 400, 0);
  content->set_xalign(0);
  content->set_line_wrap(true);
  content->set_size_request(300, -1);
  auto* dialog = make<KvDialog>(text("有改动还没保存", 17, KvRole::ink, 600), *content,
                                std::vector<Gtk::Widget*>{keep, drop, save}, false);
  dialog->get_style_context()->add_class("upload-leave-dialog");
  Task<std::optional<int>> asking = host->showDialog(dialog, result);
  const std::optional<int> answer = co_await std::move(asking);
  // An empty optional equals neither number, so closing the dialog without a button falls through
  // to keepEditing, the same as the first button.
  if (answer == 1) co_return LeaveAnswer::discard;
  if (answer == 2) co_return LeaveAnswer::save;
  co_return LeaveAnswer::keepEditing;
}

// Asks for a day between first and last, then for a time, both starting from initial. Backing out
// of either step gives no value at all, so a day without a time is not passed on. The combined
// moment is not compared with the limits here.
Task<std::optional<WallTime>> VideoUploadPage::askDateTime(WallTime first, WallTime initial, WallTime last) {
  overlay::Host* host = overlay::of(*this);
  if (!host) co_return std::nullopt;
  const WeakGuard alive = life_.guard();
  Task<std::optional<date_time_dialog::Day>> dating =
      date_time_dialog::askDate(*host, first, last, initial, {"哪天公开", "upload"});
  const std::optional<date_time_dialog::Day> day = co_await std::move(dating);
  // The first dialog may have outlived the page; without this test the time question would open
  // for a page that is gone.
  if (!day || !alive) co_return std::nullopt;
  Task<std::optional<int>> timing = date_time_dialog::askTime(*host, initial, {"几点公开", "upload"});
  const std::optional<int> minutes = co_await std::move(timing);
  if (!minutes) co_return std::nullopt;
  // The time comes back as minutes since midnight: 870 gives hour 870 / 60 = 14 and minute 870 %
  // 60 = 30, so 14:30 on the chosen day.
  co_return date_time_dialog::at(*day, *minutes / 60, *minutes % 60);
}

Task<void> VideoUploadPage::pickShop() {
  const WeakGuard alive = life_.guard();
  Returns<models::Merchant> result;
  // The sheet takes seven tenths of the page's present height, so 1000 gives 700. The value is
  // fixed when the sheet opens and does not follow a later resize.
  const int height = static_cast<int>(get_allocated_height() * 0.7);
  ApiClient& api = ctx_.api();
  std::function<Gtk::Widget*()> build = [&api, result, height] { return make<ShopPicker>(api, result, height); };
  Task<std::optional<models::Merchant>> showing = responsive::kvShowSheet(*this, result, build);
  const std::optional<models::Merchant> m = co_await std::move(showing);
  // The guard comes before state_, which is a member of the page and cannot be reached once the
  // page is destroyed.
  if (m && alive) state_->chooseShop(*m);
}

// ---- drawing

void VideoUploadPage::redraw() {
  const UploadPageState& s = *state_;
  if (KvLabel* title = titleOf(*bar_)) title->setText(s.pageTitle());
  // A loaded video is tested before the load error, so a later failed reload leaves the form
  // standing instead of replacing it with the error view. Without a vid the page is still waiting
  // for its first file.
  Mode want = !s.vid() ? Mode::first : s.video() ? Mode::form : s.loadError() ? Mode::failed : Mode::loading;
  // The body is rebuilt just when the mode changes. Within one mode the widgets stay, which keeps
  // the focus, the cursor and the scroll position through the many redraws an upload causes.
  if (want != mode_) {
    mode_ = want;
    clear(body_);
    if (want == Mode::first) {
      auto* col = column(12);
      col->set_margin_top(48);
      col->pack_start(*make<KvIcon>("video_library", 64, KvRole::accent), false, false);
      col->pack_start(text("选一个视频开始投稿", 16, KvRole::ink, 500)->align(0.5), false, false);
      pickButton_ = kvButton("选择视频", "filled", [this] { detach(state_->pickFirst()); });
      pickButton_->set_halign(Gtk::ALIGN_CENTER);
      pickButton_->get_style_context()->add_class("upload-pick");
      col->pack_start(*pickButton_, false, false);
      auto* notes = column(4);
      notes->set_margin_top(12);
      for (const char* n : {"单个视频最大 1GB、最长 30 分钟;一个稿件最多 10 P", "每人每天最多投 10 个稿件",
                            "所有投稿先审后发,审核通过前只有你自己看得到",
                            "选好视频就会建一个草稿;离开这一页视频也会接着传,传完自动挂上去"})
        notes->pack_start(*side(*small(std::string("·  ") + n)), false, false);
      col->pack_start(*notes, false, false);
      body_.pack_start(*scroller(*col), true, true);
    } else if (want == Mode::loading) {
      body_.pack_start(*spinner(), true, true);
    } else if (want == Mode::failed) {
      body_.pack_start(*common::videoErrorView(s.loadFailure(), [this] { detach(state_->load()); }), true, true);
    } else {
      buildForm();
    }
    body_.show_all();
  }
  if (mode_ == Mode::first && pickButton_) {
    pickButton_->set_label(s.busy() ? "正在建稿…" : "选择视频");
    if (s.busy()) {
      // The button itself stays in place while the draft is being made; its label, image and
      // sensitivity change, and being insensitive it cannot start a second draft.
      auto* spin = make<Gtk::Spinner>();
      spin->start();
      pickButton_->set_image(*spin);
      pickButton_->set_always_show_image(true);
    } else {
      // The C call is used because clearing the image needs a null pointer, while the C++ setter
      // takes a reference.
      gtk_button_set_image(pickButton_->gobj(), nullptr);
    }
    pickButton_->set_sensitive(!s.busy());
  }
  if (mode_ == Mode::form) updateForm();
}

// Copies title, description and source from the state's form into the fields. It runs once after
// the form is built and again when the state replaces texts by itself; ordinary redraws leave the
// fields alone so that typing is not disturbed. Before the form exists there is nothing to fill.
void VideoUploadPage::adoptTexts() {
  if (!title_) return;
  const video::UploadForm& f = state_->form();
  // Setting a field fires its change handler. The flag makes those handlers skip, or the state
  // would take its own text back as an edit by the user.
  settingText_ = true;
  // An equal text is not set again, since that would move the cursor for no gain.
  if (title_->get_text() != f.title) title_->set_text(f.title);
  if (description_->text() != f.description) description_->setText(f.description);
  if (source_->get_text() != f.sourceUrl) source_->set_text(f.sourceUrl);
  settingText_ = false;
}

// Builds the fixed frame of the form once: headings, text fields, error lines and empty boxes. The
// boxes are filled later by updateForm, which redraw calls after showing the body, so rows that
// show_all has revealed are hidden again in the same pass.
void VideoUploadPage::buildForm() {
  auto* list = make<FormColumn>();
  list->get_style_context()->add_class("upload-form");
  const auto box = [] { return column(0); };
  // The key is the one under which the state reports the error, and updateForm finds the line by
  // it. Lines stay out of show_all because they have no text until something fails. Those packed
  // straight into the list lie outside the lock and are not dimmed with their section.
  const auto errorLine = [this](Gtk::Box& into, const std::string& key) {
    auto* l = text("", 12, KvRole::red, 400, 0);
    l->set_xalign(0);
    l->set_no_show_all(true);
    side(*l);
    errorLines_[key] = l;
    into.pack_start(*l, false, false);
  };
  // A text field's message is the field's own: under its box at the text's inset, and
  // the field outlined in red while it shows.
  const auto fieldError = [this](Gtk::Box& into, const std::string& key, Gtk::Widget& field) {
    auto* l = text("", 12, KvRole::red, 400, 0);
    l->set_xalign(0);
    l->set_no_show_all(true);
    // The inset adds the page margin and the field's own: 18 + 16 = 34, which puts the message in
    // line with the text typed above it.
    l->set_margin_start(kSide + kFieldInset);
    l->set_margin_end(kSide);
    l->get_style_context()->add_class("upload-field-error");
    errorLines_[key] = l;
    errorFields_[key] = &field;
    into.pack_start(*l, false, false);
  };
  // Puts a section behind a lock and records it in one of two groups. Content closes when the
  // state is locked, while visibility, switches and schedule close when the video is removed, so
  // those settings can stay open while the content is closed.
  const auto lockable = [&](Gtk::Widget& w, std::vector<Lockable*>& group) {
    auto* l = make<Lockable>(w);
    group.push_back(l);
    list->pack_start(*l, false, false);
  };

  statusBox_ = box();
  list->pack_start(*statusBox_, false, false);

  partsCounter_ = text("", 12, KvRole::secondary);
  list->pack_start(*make<VSection>("分 P", partsCounter_), false, false);
  partsBox_ = box();
  lockable(*partsBox_, contentLocks_);
  errorLine(*list, "parts");

  list->pack_start(*make<VSection>("封面"), false, false);
  coverBox_ = box();
  lockable(*coverBox_, contentLocks_);

  list->pack_start(*make<VSection>("基本信息"), false, false);
  auto* basics = column(6);
  title_ = make<KvField>("一句话说清楚视频讲什么");
  title_->setLimit(80, true);
  title_->get_style_context()->add_class("upload-title");
  basics->pack_start(*side(text("标题", 13, KvRole::secondary)->align(0)), false, false);
  basics->pack_start(*side(*title_), false, false);
  fieldError(*basics, "title", *title_);
  description_ = make<KvTextArea>("选填:拍摄背景、出现的店、用到的音乐……",
                                  KvTextAreaOpts{.lines = 3, .maxLines = 8, .maxChars = 2000, .counter = true});
  description_->get_style_context()->add_class("upload-description");
  basics->pack_start(*side(text("简介", 13, KvRole::secondary)->align(0)), false, false);
  basics->pack_start(*side(*description_), false, false);
  fieldError(*basics, "description", *description_);
  lockable(*basics, contentLocks_);
  title_->signal_changed().connect([this] {
    if (!settingText_) state_->setTitle(title_->get_text());
  });
  description_->changed.connect([this](const std::string& t) {
    if (!settingText_) state_->setDescription(t);
  });

  list->pack_start(*make<VSection>("分区"), false, false);
  zonesBox_ = box();
  lockable(*zonesBox_, contentLocks_);
  errorLine(*list, "zone");

  tagsCounter_ = text("", 12, KvRole::secondary);
  list->pack_start(*make<VSection>("标签", tagsCounter_), false, false);
  auto* tagSection = column(6);
  tagsBox_ = box();
  tagSection->pack_start(*tagsBox_, false, false);
  tagInput_ = make<KvField>("输入标签,回车添加");
  tagInput_->get_style_context()->add_class("upload-tag-input");
  tagInputRow_ = row(4);
  tagInputRow_->pack_start(*tagInput_, true, true);
  KvIconButtonOpts add;
  add.tooltip = "添加";
  tagInputRow_->pack_start(*make<KvIconButton>("add", [this] {
    // The entry is emptied just when commitTags returns true; otherwise the text stays for the
    // user to correct. Enter and a typed separator follow the same rule.
    if (state_->commitTags(tagInput_->get_text())) tagInput_->set_text("");
  }, add), false, false);
  tagSection->pack_start(*side(*tagInputRow_), false, false);
  tagInput_->signal_activate().connect([this] {
    if (state_->commitTags(tagInput_->get_text())) tagInput_->set_text("");
  });
  // Typing or pasting a separator commits the text as Enter would. Emptying the entry fires this
  // handler again, but an empty text holds no separator, so it ends there.
  tagInput_->signal_changed().connect([this] {
    const std::string t = tagInput_->get_text();
    for (const char* sep : {",", "，", "、", ";", "；"})
      if (t.find(sep) != std::string::npos) {
        // Not inside the entry's own change handler: clearing it there confuses the input method.
        Glib::signal_idle().connect_once([this, t, alive = life_.guard()] {
          if (alive && state_->commitTags(t)) tagInput_->set_text("");
        });
        // One separator is enough to hand over the whole text, so the remaining ones are not
        // looked for and a single commit is scheduled per change.
        return;
      }
  });
  tagSection->pack_start(*side(*small("最多 10 个,每个不超过 20 字;搜索会搜到标签")), false, false);
  errorLine(*tagSection, "tags");
  lockable(*tagSection, contentLocks_);

  list->pack_start(*make<VSection>("类型"), false, false);
  auto* typeSection = column(6);
  copyrightBox_ = box();
  typeSection->pack_start(*copyrightBox_, false, false);
  source_ = make<KvField>("https://…");
  source_->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  source_->get_style_context()->add_class("upload-source");
  sourceRow_ = column(4);
  sourceRow_->pack_start(*side(text("转载来源", 13, KvRole::secondary)->align(0)), false, false);
  sourceRow_->pack_start(*side(*source_), false, false);
  fieldError(*sourceRow_, "source", *source_);
  typeSection->pack_start(*sourceRow_, false, false);
  source_->signal_changed().connect([this] {
    if (!settingText_) state_->setSource(source_->get_text());
  });
  lockable(*typeSection, contentLocks_);

  list->pack_start(*make<VSection>("挂店铺(探店)"), false, false);
  shopBox_ = box();
  lockable(*shopBox_, contentLocks_);
  errorLine(*list, "shop");

  list->pack_start(*make<VSection>("谁能看"), false, false);
  visibilityBox_ = box();
  lockable(*visibilityBox_, settingsLocks_);

  list->pack_start(*make<VSection>("互动"), false, false);
  switchesBox_ = box();
  lockable(*switchesBox_, settingsLocks_);

  // The heading, the lock and the error line share one column so that updateForm can hide the
  // whole section when the state offers no schedule.
  scheduleSection_ = column(0);
  scheduleSection_->pack_start(*make<VSection>("定时发布"), false, false);
  scheduleBox_ = box();
  auto* scheduleLock = make<Lockable>(*scheduleBox_);
  settingsLocks_.push_back(scheduleLock);
  scheduleSection_->pack_start(*scheduleLock, false, false);
  errorLine(*scheduleSection_, "schedule");
  list->pack_start(*scheduleSection_, false, false);
  list->pack_start(*kvGap(24), false, false);

  // The form under a layer that eats input while an operation runs.
  formOverlay_ = make<Gtk::Overlay>();
  Gtk::ScrolledWindow* formScroller = scroller(*list);
  // Sections get the height they ask for, not their least: the description grows with its text.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(formScroller->get_child()))
    viewport->set_vscroll_policy(Gtk::SCROLL_NATURAL);
  formOverlay_->add(*formScroller);
  // This layer covers the scrolling form but not the bottom bar, which is packed outside the
  // overlay and relies on its buttons' own enabled flags.
  busyEater_ = make<Gtk::EventBox>();
  busyEater_->set_visible_window(false);
  busyEater_->set_above_child(true);
  busyEater_->signal_button_press_event().connect([](GdkEventButton*) { return true; });
  busyEater_->signal_button_release_event().connect([](GdkEventButton*) { return true; });
  busyEater_->set_no_show_all(true);
  formOverlay_->add_overlay(*busyEater_);
  body_.pack_start(*formOverlay_, true, true);
  barBox_ = column(0);
  body_.pack_start(*barBox_, false, false);
  // Signatures are kept by the address of a box. A newly built form has new boxes, possibly at old
  // addresses, so the earlier entries must go or a box could be taken for one already filled.
  signatures_.clear();
  adoptTexts();
}

// Refills a box when its signature, a string made from the values it shows, differs from the last
// one. This keeps buttons and pictures in place while unrelated things change. A value that a fill
// reads but the signature leaves out will not show by itself when it changes, so new content
// belongs in both.
void VideoUploadPage::section(Gtk::Box& box, const std::string& signature, const std::function<void(Gtk::Box&)>& fill) {
  std::string& last = signatures_[&box];
  // The empty test covers the first fill: a form without tags has the signature "", the same as a
  // fresh entry, and would otherwise be skipped. A section whose fill adds nothing is simply tried
  // again each time.
  if (last == signature && !box.get_children().empty()) return;
  last = signature;
  clear(box);
  fill(box);
  box.show_all();
}

// Brings the standing form up to date: locks, counters, error lines and visibility are set
// directly, while the sections go through their signatures. It writes nothing into the text
// fields, which adoptTexts handles.
void VideoUploadPage::updateForm() {
  const UploadPageState& s = *state_;
  const video::UploadForm& f = s.form();
  for (Lockable* l : contentLocks_) l->setLocked(s.locked());
  for (Lockable* l : settingsLocks_) l->setLocked(s.removed());
  if (s.busy()) busyEater_->show();
  else busyEater_->hide();

  partsCounter_->setText(std::to_string(s.partCount()) + " / 10");
  tagsCounter_->setText(std::to_string(f.tags.size()) + " / 10");
  const KvColors& palette = kv_style::paletteOf(*this);
  // Goes through the lines rather than the errors, so a message that has been resolved is cleared
  // as well. Lines with a field attached also switch the field's red outline on or off.
  for (auto& [key, line] : errorLines_) {
    auto it = s.errors().find(key);
    const bool failed = it != s.errors().end();
    line->setText(failed ? it->second : "");
    line->set_visible(failed);
    if (auto f = errorFields_.find(key); f != errorFields_.end()) {
      const std::string red = palette.red.css();
      kv_style::setLocalCss(*f->second, failed ? "border-color: " + red + "; box-shadow: inset 0 0 0 0.5px " + red + ";" : "");
      kv_style::setClass(*f->second, "upload-field-failed", failed);
    }
  }
  // The entry goes away at ten tags and returns when one is removed; the chips above it keep their
  // own remove buttons.
  tagInputRow_->set_visible(f.tags.size() < 10);
  // Shown with the body; only their own visibility changes here.
  sourceRow_->set_visible(f.copyright == "repost");
  scheduleSection_->set_visible(s.withSchedule());

  // redraw calls this in form mode, which it chooses just when a video is loaded, so the pointer
  // can be followed without a test.
  const video::CreatorVideo& v = *s.video();
  std::string card = v.raw().dump() + flag(s.busy());
  section(*statusBox_, card, [this](Gtk::Box& b) { fillStatusCard(b); });

  std::string parts = v.raw().dump() + flag(s.locked());
  for (const auto& d : f.parts) parts += d.toString() + ";";
  // Title, status and progress are part of the signature, so each step of an upload rebuilds the
  // part rows. The other sections do not depend on it and stay untouched.
  for (const auto& [t, r] : s.uploadRows()) parts += r.title + r.status + std::to_string(r.progress) + "|";
  parts += std::to_string(s.partCount());
  section(*partsBox_, parts, [this](Gtk::Box& b) { fillParts(b); });

  const CoverView cv = s.cover();
  std::string cover = cv.url + cv.key + cv.hint + flag(cv.showBytes) + flag(s.coverUploading()) +
                      std::to_string(f.coverMediaId.value_or(-1));
  for (const auto& c : cv.candidates) cover += c.dump();
  section(*coverBox_, cover, [this](Gtk::Box& b) { fillCover(b); });

  std::string zones = f.zone;
  for (const Zone& z : s.zones()) zones += z.key + z.name;
  section(*zonesBox_, zones, [this](Gtk::Box& b) { fillZones(b); });

  std::string tags;
  // The separator keeps different lists apart: "ab", "c" and "a", "bc" would both join to "abc",
  // but with it they differ.
  for (const auto& t : f.tags) tags += t + "\x1f";
  section(*tagsBox_, tags, [this](Gtk::Box& b) { fillTags(b); });
  section(*copyrightBox_, f.copyright, [this](Gtk::Box& b) { fillCopyright(b); });
  // The cooperation answer has three states, written as 0 for no, 1 for yes and 2 for not
  // answered, so that the first answer of either kind redraws the radio rows.
  section(*shopBox_, std::to_string(f.shopId.value_or(-1)) + f.shopName + std::to_string(f.shopCollab ? *f.shopCollab : 2),
          [this](Gtk::Box& b) { fillShop(b); });
  section(*visibilityBox_, f.visibility, [this](Gtk::Box& b) { fillVisibility(b); });
  section(*switchesBox_, flag(f.allowDanmaku) + flag(f.allowComments), [this](Gtk::Box& b) { fillSwitches(b); });
  section(*scheduleBox_, s.scheduleSubtitle() + s.scheduleNote(), [this](Gtk::Box& b) { fillSchedule(b); });

  const auto bar = s.bottomBar();
  // Without a bar the fill returns at once and the box stays empty, so this fixed word merely
  // replaces the old signature and lets the old buttons be cleared.
  std::string barSig = "none";
  if (bar) barSig = bar->saveLabel + bar->submitLabel + flag(bar->saveEnabled) + flag(bar->submitEnabled);
  section(*barBox_, barSig, [this](Gtk::Box& b) { fillBar(b); });
}

// Draws the tags, the discard button and the lines under them as the state words them; the page
// decides just the colours and the layout. While the state is busy the button stays visible but
// insensitive.
void VideoUploadPage::fillStatusCard(Gtk::Box& box) {
  const UploadPageState& s = *state_;
  auto* inner = column(6);
  auto* top = row(8);
  std::vector<Gtk::Widget*> tags;
  for (const video::CreatorTag& t : s.tags()) tags.push_back(make<VTag>(t.label, toneInk(t.tone)));
  top->pack_start(*flow(tags, 6), true, true);
  if (s.canDiscard()) {
    auto* discard = kvButton("放弃改动", "text", [this] { detach(state_->discard()); });
    discard->set_sensitive(!s.busy());
    discard->get_style_context()->add_class("upload-discard");
    top->pack_end(*discard, false, false);
  }
  inner->pack_start(*top, false, false);
  for (const CardLine& l : s.cardLines()) {
    TextStyle st;
    st.size = 12;
    st.height = 1.5;
    st.color = inkOf(l.tone);
    auto* label = make<KvLabel>(l.text, st);
    label->set_xalign(0);
    label->set_line_wrap(true);
    inner->pack_start(*label, false, false);
  }
  padded(*inner, 14, 12);
  auto* card = make<kit_bits::Framed>(*inner, kit_bits::Framed::Look{KvRole::surface, KvRole::hairline, 1, 1, 10});
  card->set_margin_start(kSide);
  card->set_margin_end(kSide);
  card->set_margin_top(12);
  card->get_style_context()->add_class("upload-status-card");
  box.pack_start(*card, false, false);
}

// Lists the attached parts first and the uploads after them, then the tile for adding another.
// Since the section is refilled when the parts change, the handlers can refer to a part by its
// position.
void VideoUploadPage::fillParts(Gtk::Box& box) {
  UploadPageState& s = *state_;
  const auto rows = s.partRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const PartRow& r = rows[i];
    auto* badge = make<kit_bits::Framed>(*text(r.badge, 11, KvRole::accent, 600),
                                        kit_bits::Framed::Look{KvRole::accentSoft, std::nullopt, 1, 1, 12});
    badge->set_size_request(32, 24);
    auto* buttons = row(0);
    // The buttons sit inside the row's own tap area, where a tap elsewhere renames the part. An
    // arrow that would lead past the end stays visible but insensitive, so the rows keep the same
    // width.
    const auto iconButton = [&](const char* icon, const char* tip, bool enabled, std::function<void()> tap) {
      KvIconButtonOpts o;
      o.tooltip = tip;
      auto* b = make<KvIconButton>(icon, std::move(tap), o);
      b->set_sensitive(enabled);
      buttons->pack_start(*b, false, false);
    };
    iconButton("arrow_upward", "上移", r.canUp, [this, i] { state_->movePart(i, -1); });
    iconButton("arrow_downward", "下移", r.canDown, [this, i] { state_->movePart(i, +1); });
    iconButton("delete_outline", "删除这一 P", true, [this, i] { detach(state_->deletePart(i)); });
    auto* texts = column(2);
    texts->pack_start(text(r.title, 15, KvRole::ink, 500, 1)->align(0), false, false);
    if (!r.subtitle.empty()) texts->pack_start(text(r.subtitle, 12, inkOf(r.tone), 400, 2)->align(0), false, false);
    auto* line = row(12);
    line->pack_start(*badge, false, false);
    line->pack_start(*texts, true, true);
    line->pack_start(*buttons, false, false);
    auto* tap = make<KvTap>([this, i] { detach(state_->renamePart(i)); });
    tap->get_style_context()->add_class("upload-part-row");
    tap->add(*padded(*line, kSide, 8));
    box.pack_start(*tap, false, false);
  }
  const auto uploads = s.uploadRows();
  for (const auto& [task, r] : uploads) {
    auto* line = row(12);
    if (r.failed) line->pack_start(*make<KvIcon>("error", 24, KvRole::red), false, false);
    else line->pack_start(*make<Ring>(r.progress, r.indeterminate), false, false);
    auto* texts = column(2);
    texts->pack_start(text(r.title, 15, KvRole::ink, 500, 1)->align(0), false, false);
    texts->pack_start(text(r.status, 12, inkOf(r.tone), 400, 1)->align(0), false, false);
    line->pack_start(*texts, true, true);
    // Uploads are handled by reference rather than by position, because one may finish and leave
    // the list while the others are still shown. The copy lets the handlers outlive this local
    // list.
    video::UploadRef t = task;
    // A failed upload offers retry or dismissal, both plain calls. A running one offers
    // cancelling, which is a task of its own and can be barred through canCancel.
    if (r.failed) {
      line->pack_start(*kvButton("重试", "text", [this, t] { state_->retryUpload(t); }), false, false);
      KvIconButtonOpts o;
      o.tooltip = "不要了";
      line->pack_start(*make<KvIconButton>("close", [this, t] { state_->dismissUpload(t); }, o), false, false);
    } else {
      KvIconButtonOpts o;
      o.tooltip = "取消上传";
      auto* cancel = make<KvIconButton>("close", [this, t] { detach(state_->cancelUpload(t)); }, o);
      cancel->set_sensitive(r.canCancel);
      line->pack_start(*cancel, false, false);
    }
    line->get_style_context()->add_class("upload-task-row");
    box.pack_start(*padded(*line, kSide, 8), false, false);
  }
  if (rows.empty() && uploads.empty()) box.pack_start(*side(*small("还没有视频")), false, false);
  // At the limit the tile is left out altogether instead of being greyed.
  if (s.partCount() < kMaxParts) {
    KvListTileOpts o;
    o.icon = "add_circle_outline";
    o.subtitle = "每 P 单独转码;全部转完、审核通过才一起上线";
    o.titleInk = KvRole::accent;
    o.onTap = [this] { detach(state_->addPart()); };
    auto* add = make<KvListTile>("再加一 P", o);
    add->get_style_context()->add_class("upload-add-part");
    box.pack_start(*add, false, false);
  }
}

// The preview takes the first source at hand: the bytes just picked, then the address of a stored
// cover, then an icon. The picked bytes let the new picture show without loading it from the
// server.
void VideoUploadPage::fillCover(Gtk::Box& box) {
  UploadPageState& s = *state_;
  const CoverView cv = s.cover();
  // A picture that fails to load leaves an empty box in the raised colour.
  const KvPicture::Shape shape{false, 8, true, false, true, true};
  Gtk::Widget* preview = nullptr;
  if (cv.showBytes && s.coverBytes()) {
    preview = make<KvPicture>(net_image::decode(s.coverBytes()->data(), s.coverBytes()->size()), shape);
  } else if (!cv.url.empty()) {
    preview = make<KvPicture>(net_image::kvNetImageKeyed(nav::videoResolve(cv.url), cv.key), "", shape, 0.3);
  } else {
    // No picture yet: an image icon on the raised colour.
    preview = make<KvPicture>(std::string(), std::string(), KvPicture::Shape{false, 8, true, false, true}, 0.3, "image");
  }
  // The height follows from a ratio of 1.6 to 1: 176 / 1.6 = 110.
  preview->set_size_request(kCoverWidth, static_cast<int>(std::lround(kCoverWidth / 1.6)));
  preview->get_style_context()->add_class("upload-cover-preview");
  auto* right = column(8);
  Gtk::Widget* upload = nullptr;
  if (s.coverUploading()) {
    auto* spin = make<Gtk::Spinner>();
    spin->start();
    upload = spin;
  } else {
    upload = kvButton("上传封面", "outlined", [this] { detach(state_->uploadCover()); });
  }
  upload->set_halign(Gtk::ALIGN_START);
  right->pack_start(*upload, false, false);
  right->pack_start(*small(cv.hint), false, false);
  auto* top = row(14);
  top->pack_start(*preview, false, false);
  top->pack_start(*right, true, true);
  box.pack_start(*side(*top), false, false);
  // The strip of frames and its heading appear just when the server has offered candidates.
  if (cv.candidates.empty()) return;
  box.pack_start(*side(*small("从视频里选一帧")), false, false);
  auto* strip = row(8);
  for (const video::Json& c : cv.candidates) {
    const int64_t id = chat::lenient::_int(chat::lenient::at(c, "media_id"));
    const std::string url = chat::lenient::_str(chat::lenient::at(c, "url"));
    // The key is made from the media id, so id 42 gives "vmedia:42" whatever address the server
    // sends for it.
    auto* pic = make<KvPicture>(net_image::kvNetImageKeyed(nav::videoResolve(url), "vmedia:" + std::to_string(id)), "",
                                KvPicture::Shape{false, 6, false, false, true, true}, 0.3);
    pic->set_size_request(96, 60);
    // With no cover chosen the empty optional equals no id, and every frame gets the thin border.
    const bool chosen = s.form().coverMediaId == id;
    auto* tap = make<KvTap>([this, id] { state_->chooseFrame(id); });
    tap->get_style_context()->add_class(chosen ? "upload-frame-chosen" : "upload-frame");
    const KvColors& p = kv_style::paletteOf(*this);
    std::string css = "border-radius: 8px; padding: 0; border: ";
    css.append(chosen ? "2px solid " : "1px solid ").append((chosen ? p.accent : p.hairline).css()).append(";");
    kv_style::setLocalCss(*tap, css);
    tap->add(*pic);
    strip->pack_start(*tap, false, false);
  }
  auto* sc = make<Gtk::ScrolledWindow>();
  sc->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  sc->add(*strip);
  // The height covers a picture of 60 and a chosen border of 2 above and below, 64 in all, and
  // leaves 12 over.
  sc->set_size_request(-1, 76);
  box.pack_start(*side(*sc), false, false);
}

void VideoUploadPage::fillZones(Gtk::Box& box) {
  std::vector<Gtk::Widget*> chips;
  for (const Zone& z : state_->zones()) {
    KvChipOpts o;
    // Selection compares keys, not names. A form whose zone is still empty, or is not in the list,
    // shows no chip selected unless a zone has that same key.
    o.selected = state_->form().zone == z.key;
    const std::string key = z.key;
    o.onTap = [this, key] { state_->setZone(key); };
    chips.push_back(make<KvChip>(z.name, o));
  }
  box.pack_start(*side(*flow(chips, 8)), false, false);
}

void VideoUploadPage::fillTags(Gtk::Box& box) {
  std::vector<Gtk::Widget*> chips;
  for (const std::string& t : state_->form().tags) {
    auto* chip = row(2);
    chip->pack_start(*text(t, 13, KvRole::ink), false, false);
    KvIconButtonOpts o;
    o.tooltip = "删掉";
    o.size = 16;
    // The handler carries the tag's text and not its position, so it still means the same tag if
    // the list has shifted.
    chip->pack_start(*make<KvIconButton>("close", [this, t] { state_->removeTag(t); }, o), false, false);
    auto* framed = make<kit_bits::Framed>(*padded(*chip, 8, 0), kit_bits::Framed::Look{KvRole::raised, std::nullopt, 1, 1, 14});
    framed->get_style_context()->add_class("upload-tag");
    chips.push_back(framed);
  }
  if (!chips.empty()) box.pack_start(*side(*flow(chips, 6)), false, false);
}

void VideoUploadPage::fillCopyright(Gtk::Box& box) {
  // Any value other than "repost" shows as original work. The source row is not touched here;
  // updateForm shows or hides it from the same field.
  const bool repost = state_->form().copyright == "repost";
  auto* seg = make<KvSegmented>(std::vector<std::string>{"自制", "转载"}, repost ? 1 : 0,
                                [this](int i) { state_->setCopyright(i == 1 ? "repost" : "original"); });
  seg->set_halign(Gtk::ALIGN_START);
  box.pack_start(*side(*seg), false, false);
  box.pack_start(*side(*small(state_->copyrightHint())), false, false);
}

// Without a shop there is a single entry that opens the picker. With one, the entry changes the
// shop, a second one removes it, and the cooperation question follows, since it makes sense just
// for a chosen shop.
void VideoUploadPage::fillShop(Gtk::Box& box) {
  const video::UploadForm& f = state_->form();
  if (!f.shopId) {
    KvEntryTileOpts o;
    o.icon = "storefront";
    o.subtitle = "探店视频可以挂上你去的那家";
    o.onTap = [this] { detach(pickShop()); };
    auto* group = make<KvEntryGroup>(std::vector<Gtk::Widget*>{make<KvEntryTile>("挂一家店", o)}, std::nullopt,
                                     "只能挂一家本平台正常营业的店。平台不收推广费,也不按挂没挂店给流量。");
    group->get_style_context()->add_class("upload-shop-group");
    box.pack_start(*side(*group), false, false);
    return;
  }
  KvEntryTileOpts shop;
  shop.icon = "storefront";
  shop.value = "换一家";
  shop.onTap = [this] { detach(pickShop()); };
  KvEntryTileOpts off;
  off.icon = "link_off";
  off.dense = true;
  off.onTap = [this] { state_->clearShop(); };
  // The name is kept for display and may be missing; the id then stands in, so shop 57 without a
  // name reads "店铺 #57".
  const std::string name = f.shopName.empty() ? "店铺 #" + std::to_string(*f.shopId) : f.shopName;
  auto* group = make<KvEntryGroup>(std::vector<Gtk::Widget*>{make<KvEntryTile>(name, shop), make<KvEntryTile>("不挂店了", off)});
  group->get_style_context()->add_class("upload-shop-group");
  box.pack_start(*side(*group), false, false);
  box.pack_start(*side(text("和这家店有没有合作?(必选)", 14, KvRole::ink, 500)->align(0)), false, false);
  // An unanswered optional equals neither true nor false, so both rings stay empty until the user
  // picks one, and the form shows no answer that was not given.
  box.pack_start(*radioRow("有合作", "商家给了钱、送了东西或者请你来拍;视频上会标「合作」", f.shopCollab == true,
                           [this] { state_->setShopCollab(true); }),
                 false, false);
  box.pack_start(*radioRow("没有合作", "自己花钱去的", f.shopCollab == false, [this] { state_->setShopCollab(false); }),
                 false, false);
}

void VideoUploadPage::fillVisibility(Gtk::Box& box) {
  // An empty visibility is shown as public without being written to the form; the form changes
  // when a row is tapped.
  const std::string v = state_->form().visibility.empty() ? "public" : state_->form().visibility;
  struct Choice {
    const char *value, *title, *subtitle;
  };
  for (const Choice& c : {Choice{"public", "公开", "审核通过后所有人都能看到"},
                          Choice{"unlisted", "不公开", "拿到链接的人能看,不进推荐、搜索和你的空间"},
                          Choice{"private", "私密", "只有你自己能看"}}) {
    const std::string value = c.value;
    box.pack_start(*radioRow(c.title, c.subtitle, v == value, [this, value] { state_->setVisibility(value); }), false,
                   false);
  }
}

void VideoUploadPage::fillSwitches(Gtk::Box& box) {
  box.pack_start(*switchRow("允许发弹幕", std::nullopt, state_->form().allowDanmaku,
                            [this](bool on) { state_->setAllowDanmaku(on); }),
                 false, false);
  box.pack_start(*switchRow("允许评论", std::nullopt, state_->form().allowComments,
                            [this](bool on) { state_->setAllowComments(on); }),
                 false, false);
}

// The switch mirrors whether a time is set and not the last tap. Turning it off clears the time at
// once, while turning it on first has to get one from the date and time questions.
void VideoUploadPage::fillSchedule(Gtk::Box& box) {
  const bool on = state_->form().scheduledAt.has_value();
  box.pack_start(*switchRow("定时发布", state_->scheduleSubtitle(), on,
                            [this](bool value) {
                              if (value) {
                                // Choosing can be abandoned, which leaves the form and therefore
                                // the signature unchanged. Forgetting the stored signature lets
                                // the scheduled redraw rebuild the section and put the tapped
                                // switch back to what the form says.
                                detach(state_->pickSchedule());
                                // The switch stays off until a time is chosen.
                                signatures_[scheduleBox_].clear();
                                redraw_.schedule();
                              } else {
                                state_->clearSchedule();
                              }
                            }),
                 false, false);
  // The link for changing the time is offered just when one is set, and it runs the same questions
  // as the switch.
  if (on) {
    auto* label = row(4);
    label->pack_start(*make<KvIcon>("schedule", 18, KvRole::accent), false, false);
    label->pack_start(*text("改时间", 14, KvRole::accent, 500), false, false);
    auto* change = make<KvTap>([this] { detach(state_->pickSchedule()); });
    change->get_style_context()->add_class("upload-change-time");
    change->add(*label);
    change->set_halign(Gtk::ALIGN_START);
    box.pack_start(*side(*change), false, false);
  }
  box.pack_start(*side(*small(state_->scheduleNote())), false, false);
}

// Draws what the state offers: nothing, one filled button across the width, or an outlined save
// beside a filled submit. Both actions are detached tasks.
void VideoUploadPage::fillBar(Gtk::Box& box) {
  const auto bar = state_->bottomBar();
  if (!bar) return;
  auto* line = row(10);
  line->get_style_context()->add_class("upload-bottom-bar");
  if (bar->single) {
    auto* save = kvButton(bar->saveLabel, "filled", [this] { detach(state_->save()); });
    save->set_sensitive(bar->saveEnabled);
    line->pack_start(*save, true, true);
  } else {
    auto* save = kvButton(bar->saveLabel, "outlined", [this] { detach(state_->save()); });
    save->set_sensitive(bar->saveEnabled);
    auto* submit = kvButton(bar->submitLabel, "filled", [this] { detach(state_->submit()); });
    submit->set_sensitive(bar->submitEnabled);
    // One third and two thirds of the width.
    auto* grid = make<Gtk::Grid>();
    // Equal columns with submit spanning two of them give the split: at a width of 320 with two
    // gaps of 10 each column gets 100, so save is 100 wide and submit 210, its inner gap included.
    grid->set_column_homogeneous(true);
    grid->set_column_spacing(10);
    grid->attach(*save, 0, 0, 1, 1);
    grid->attach(*submit, 1, 0, 2, 1);
    line->pack_start(*grid, true, true);
  }
  padded(*line, kSide, 10);
  box.pack_start(*kvDivider(), false, false);
  box.pack_start(*line, false, false);
}

}  // namespace upload_page
