/*
 * Shows a login gate or, once signed in, a loader that fetches the user's artist record and hands
 * it to build(). With no record build() gives the open form, otherwise a StudioBody that repaints
 * itself from a StudioBodyState shared with the page. The page holds that state for its whole
 * life, so a body rebuilt after an artist reload finds its figures and releases already there.
 * Editors run as detached coroutines, and the data they may have changed is fetched again
 * afterwards. After a wait, these coroutines use only local copies or check a WeakGuard first.
 */
#include "app/music/studio/studio_page.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/studio/artist_forms.h"
#include "app/session.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace music {

using kit_bits::text;
using page_kit::make;

namespace {

// 1080 is the width of the signed-in layout; redraw() narrows the page to 720 for the login gate
// and sets 1080 again afterwards.
KvPageOpts studioOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("音乐人中心");
  o.maxWidth = 1080;
  return o;
}

// A figure above its label, one of the card's four equal cells.
Gtk::Widget* figureCell(int64_t n, const std::string& label) {
  auto* cell = page_kit::column(2);
  auto* figure = make<KvLabel>(models::vCount(n), brand::kvFigure(20, {.fontWeight = 600}));
  figure->set_halign(Gtk::ALIGN_START);
  figure->get_style_context()->add_class("studio-figure");
  cell->pack_start(*figure, false, false);
  auto* l = text(label, 11, KvRole::secondary);
  l->set_halign(Gtk::ALIGN_START);
  cell->pack_start(*l, false, false);
  return cell;
}

}  // namespace

// The content box is created here and passed on because the scaffold base needs a reference to it,
// and bases are built before members such as content_.
MusicStudioPage::MusicStudioPage(const PageContext& ctx) : MusicStudioPage(ctx, page_kit::column(0)) {}

MusicStudioPage::MusicStudioPage(const PageContext& ctx, Gtk::Box* content)
    : KvPageScaffold(*content, studioOpts()), ctx_(ctx), content_(*content) {
  get_style_context()->add_class("music-studio-page");
  // Must come before redraw(): build() passes body_ on to the StudioBody.
  body_ = std::make_shared<StudioBodyState>(nav::musicApi());
  redraw();
}

MusicStudioPage::~MusicStudioPage() {
  // A load still running holds its own reference to the state and may finish after the page is
  // gone; once unmounted, it returns without storing results or emitting changed.
  body_->unmount();
}

// Signed out, each call builds a new gate. Signed in, only the first call builds the loader and
// later ones return early, so the body on screen is kept. A signed-out call clears the flag, which
// lets the next signed-in call build again.
void MusicStudioPage::redraw() {
  if (!ctx_.api().signedIn()) {
    signedInDrawn_ = false;
    setMaxWidth(720);
    // The gate's and the pull's callbacks may run after the page is destroyed, so both test this
    // guard before touching the page.
    const WeakGuard alive = life_.guard();
    auto* gate = make<VideoLoginGate>(
        "登录后可以开通音乐人,发自己的歌", [ctx = ctx_] { return session::ensureLoggedIn(ctx); },
        [this, alive] {
          if (alive) redraw();
        });
    auto* pull = make<KvRefreshableEmpty>(
        [this, alive]() -> Task<void> {
          // Pulling only checks the sign-in state again: still signed out gives a fresh gate,
          // signed in meanwhile moves on to the loader.
          if (alive) redraw();
          co_return;
        },
        *gate);
    page_kit::replace(content_, pull);
    content_.show_all();
    return;
  }
  if (signedInDrawn_) return;
  signedInDrawn_ = true;
  setMaxWidth(1080);
  // The loader gets the address of artist_ so that its load state can be reached from the page, by
  // artistLoad() and by the reload closure in build().
  auto* loader = make<MLoader<std::optional<MArtist>>>(
      [] { return nav::musicApi().studioMe(); },
      [this](const std::optional<MArtist>& artist, std::function<void()>) { return build(artist); }, &artist_);
  page_kit::replace(content_, loader);
  content_.show_all();
}

Gtk::Widget* MusicStudioPage::build(const std::optional<MArtist>& artist) {
  // Held weakly, so a form or body that keeps the closure does not prolong the load's life; once
  // the load is gone, reload finishes without doing anything. During a reload, s keeps the state
  // alive across the wait.
  std::weak_ptr<MLoaderState<std::optional<MArtist>>> load = artist_;
  auto reload = [load]() -> Task<void> {
    if (auto s = load.lock()) {
      Task<void> again = s->reload();
      co_await again;
    }
  };
  if (!artist) return make<MusicArtistOpenForm>(ctx_, reload);
  return make<StudioBody>(ctx_, *artist, body_, reload);
}

StudioBody::StudioBody(const PageContext& ctx, MArtist artist, std::shared_ptr<StudioBodyState> state,
                       std::function<Task<void>()> onReload)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(ctx),
      artist_(std::move(artist)),
      state_(std::move(state)),
      onReload_(std::move(onReload)) {
  get_style_context()->add_class("studio-body");
  // Connected before load() is started below, so its changed signal cannot be missed.
  changed_ = state_->changed.connect([this] { redraw_.schedule(); });
  // Draws at once from whatever the shared state holds: the spinner on a first visit, the full
  // lists when the body is rebuilt after a load.
  draw();
  // load() sets started before its first wait, so a body rebuilt while the first load is still
  // running does not start a second one.
  if (!state_->started) detach(state_->load());
}

// The handler is a lambda capturing this, which sigc does not track, and the shared state can
// outlive the body. Without the disconnect a later changed would call into a destroyed widget.
StudioBody::~StudioBody() { changed_.disconnect(); }

// Refreshes the lists first, then the artist record, whose reload can replace this very body. That
// is why both members are copied to locals and none is read after the first wait. The onReload
// copy also keeps the closure alive: a coroutine lambda's captures live in the closure object, not
// in the coroutine's frame.
Task<void> StudioBody::reloadAll() {
  auto state = state_;
  auto onReload = onReload_;
  Task<void> loading = state->load();
  co_await loading;
  if (onReload) {
    Task<void> again = onReload();
    co_await again;
  }
}

// The nullopt stands for a release that does not exist yet. Nothing is fetched if the editor
// reports no change or the body was destroyed while it was open.
Task<void> StudioBody::create() {
  const WeakGuard alive = life_.guard();
  Task<bool> editing = nav::openReleaseEditor(ctx_, std::nullopt);
  const bool changed = co_await editing;
  if (!changed || !alive) co_return;
  Task<void> all = reloadAll();
  co_await all;
}

// Unlike create(), this ignores the editor's answer and fetches again whenever the body still
// exists. rid is taken by value because the coroutine outlives the call that started it.
Task<void> StudioBody::openRelease(std::string rid) {
  const WeakGuard alive = life_.guard();
  Task<bool> editing = nav::openReleaseEditor(ctx_, std::move(rid));
  co_await editing;
  if (!alive) co_return;
  Task<void> all = reloadAll();
  co_await all;
}

// Reloads only the artist record, not the figures or releases, and does so whatever came of the
// edit. It needs no guard, as only the local onReload is used after the wait.
Task<void> StudioBody::editProfile() {
  auto onReload = onReload_;
  Task<void> editing = openArtistEditor(ctx_, artist_);
  co_await editing;
  if (onReload) {
    Task<void> again = onReload();
    co_await again;
  }
}

Gtk::Widget* StudioBody::artistRow() {
  auto* row = page_kit::row(12);
  row->set_margin_start(18);
  row->set_margin_end(18);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  row->pack_start(*make<KvImage>(nav::musicResolve(artist_.avatar), artist_.name, 48, KvImageOpts{.circle = true}),
                  false, false);
  auto* lines = page_kit::column(2);
  auto* nameLine = page_kit::row(6);
  auto* name = text(artist_.name, 16, KvRole::ink, 600, 1);
  name->set_halign(Gtk::ALIGN_START);
  nameLine->pack_start(*name, false, true);
  if (artist_.suspended()) nameLine->pack_start(*make<VTag>("已停用", KvRole::red), false, false);
  lines->pack_start(*nameLine, false, false);
  auto* sub = text(models::vCount(artist_.fans) + " 粉丝 · " + std::to_string(artist_.trackCount) + " 首歌", 12,
                   KvRole::secondary);
  sub->set_halign(Gtk::ALIGN_START);
  lines->pack_start(*sub, false, false);
  lines->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*lines, true, true);
  auto* edit = kvButton("改资料", "text", [this] { detach(editProfile()); });
  edit->get_style_context()->add_class("studio-edit-profile");
  edit->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*edit, false, false);
  return kit_bits::rowTap(*row, [this] { detach(nav::openArtist(ctx_, artist_.aid)); }, "studio-artist-row");
}

Gtk::Widget* StudioBody::releaseRow(const MRelease& r) {
  auto* row = page_kit::row(12);
  row->set_margin_start(18);
  row->set_margin_end(18);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  row->pack_start(*make<MCover>(r.cover, r.title, 48), false, false);
  auto* lines = page_kit::column(3);
  auto* titleLine = page_kit::row(6);
  auto* title = text(r.title, 14, KvRole::ink, 400, 1);
  title->set_halign(Gtk::ALIGN_START);
  titleLine->pack_start(*title, false, true);
  const KvInk tone = releaseTagDanger(r) ? KvInk(KvRole::red) : KvInk(KvRole::secondary);
  titleLine->pack_start(*make<VTag>(models::mReleaseStatusName(r.status), tone), false, false);
  lines->pack_start(*titleLine, false, false);
  auto* sub = text(releaseRowSubtitle(r), 12, KvRole::secondary);
  sub->set_halign(Gtk::ALIGN_START);
  lines->pack_start(*sub, false, false);
  // Only a rejected or removed release with a code or note yields text here; other rows get no
  // extra widget.
  if (auto reject = rejectLine(r)) {
    auto* why = make<KvLabel>(*reject, brand::kvSans(12, {.color = KvRole::red, .height = 1.5}));
    why->lines(2);
    why->set_halign(Gtk::ALIGN_START);
    why->get_style_context()->add_class("studio-reject-line");
    lines->pack_start(*why, false, false);
  }
  lines->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*lines, true, true);
  // Copies rid because r belongs to the temporary groups in draw(), which are gone by the time a
  // tap arrives.
  auto* tap = kit_bits::tap(*row, [this, rid = r.rid] { detach(openRelease(rid)); }, "studio-release-row");
  return tap;
}

// Rebuilds the whole body from artist_ and state_. releases is tested before error, so a failed
// refresh after an earlier success still draws the old lists. The error view needs a failure with
// nothing loaded, and the spinner means that neither has arrived.
void StudioBody::draw() {
  kvClear(*this);
  pack_start(*artistRow(), false, false);
  if (artist_.suspended()) {
    auto* banner = make<KvRetryBanner>("音乐人身份已被停用,现在不能提交新作品。如果你认为判错了,在被下架的作品里申诉。",
                                       [this] { redraw_.schedule(); });
    banner->get_style_context()->add_class("studio-suspended");
    pack_start(*banner, false, false);
  }
  if (state_->stats) {
    auto* card = studioStatsCard(*state_->stats);
    card->set_margin_start(18);
    card->set_margin_end(18);
    card->set_margin_top(8);
    pack_start(*card, false, false);
  }
  if (state_->releases) {
    // Stays empty for a suspended artist, and the header then gets a blank action label as well as
    // no handler.
    std::function<void()> onCreate;
    if (!artist_.suspended()) onCreate = [this] { detach(create()); };
    auto* header = make<MSection>("我的作品", "", onCreate ? "建新作品" : "", onCreate);
    header->get_style_context()->add_class("studio-works");
    header->set_margin_top(16);
    header->set_margin_start(18);
    header->set_margin_end(18);
    pack_start(*header, false, false);
    // An empty list means loaded with no releases; a list not loaded yet leaves the optional unset
    // and goes to the branches below.
    if (state_->releases->empty()) {
      auto* hint = make<KvLabel>("还没有作品。点右上角建一个,传上歌、加封面,就能提交审核。",
                                 brand::kvSans(12, {.color = KvRole::secondary, .height = 1.6}));
      hint->set_line_wrap(true);
      hint->set_halign(Gtk::ALIGN_START);
      hint->set_margin_start(18);
      hint->set_margin_end(18);
      pack_start(*hint, false, false);
    }
    for (const auto& group : groupReleases(*state_->releases)) {
      // The group of unknown statuses has no label, so its rows follow without a caption.
      if (!group.label.empty()) {
        auto* label = text(group.label, 12, KvRole::secondary);
        label->set_halign(Gtk::ALIGN_START);
        label->set_margin_start(18);
        label->set_margin_top(10);
        label->get_style_context()->add_class("studio-group-label");
        pack_start(*label, false, false);
      }
      for (const auto& r : group.releases) pack_start(*releaseRow(r), false, false);
    }
  } else if (state_->error) {
    // The retry captures the shared state instead of this; the outcome comes back through changed,
    // which schedules a redraw.
    auto state = state_;
    Gtk::Widget* view = common::videoErrorView(state_->error, [state] { detach(state->load()); });
    view->set_margin_top(24);
    pack_start(*view, false, false);
  } else {
    auto* spin = make<Gtk::Spinner>();
    spin->start();
    spin->set_size_request(28, 28);
    spin->set_margin_top(40);
    spin->set_margin_bottom(40);
    pack_start(*spin, false, false);
  }
  pack_start(*kvGap(24), false, false);
  show_all();
}

Gtk::Widget* studioStatsCard(const MStudioStats& stats) {
  auto* inner = page_kit::column(10);
  auto* cells = page_kit::row(0);
  // Gives the four cells equal widths, however long their figures are.
  cells->set_homogeneous(true);
  cells->pack_start(*figureCell(stats.plays, "近 30 天播放"), true, true);
  cells->pack_start(*figureCell(stats.listeners, "听过的人"), true, true);
  cells->pack_start(*figureCell(stats.likes, "喜欢"), true, true);
  cells->pack_start(*figureCell(stats.fans, "粉丝"), true, true);
  inner->pack_start(*cells, false, false);
  if (!stats.topTracks.empty()) {
    inner->pack_start(*kvDivider(), false, false);
    auto* label = text("播放最多", 12, KvRole::secondary);
    label->set_halign(Gtk::ALIGN_START);
    inner->pack_start(*label, false, false);
    // Keeps the order given, without sorting: five tracks give rows for indexes 0, 1 and 2, a
    // single track gives one row.
    for (size_t i = 0; i < stats.topTracks.size() && i < 3; ++i) {
      const TrackRef& t = stats.topTracks[i];
      auto* line = page_kit::row(8);
      auto* title = text(t->title, 13, KvRole::ink, 400, 1);
      title->set_halign(Gtk::ALIGN_START);
      line->pack_start(*title, true, true);
      line->pack_end(*text(models::vCount(t->plays) + " 次", 12, KvRole::secondary), false, false);
      line->get_style_context()->add_class("studio-top-track");
      inner->pack_start(*line, false, false);
    }
  }
  auto* card = make<KvCard>(*inner, nullptr, 14);
  card->get_style_context()->add_class("studio-stats");
  return card;
}

}  // namespace music
