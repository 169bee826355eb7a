/*
 * Builds the profile tab as a column of cards and runs the actions behind them. ProfileState holds
 * the data; its change signal asks for a redraw, and redraw() turns the state into a list of
 * parts, each with a key, a print of what it shows and a builder, which cards_ puts into the
 * column. Taps either leave through ctx.dest() and the two callbacks from ProfileArgs, or start a
 * coroutine that asks, sends through ApiClient and then reloads the state, which brings the result
 * back as a redraw. Coroutines that touch the view after a wait carry a WeakGuard and test it
 * first, because the view may be gone by then.
 */
#include "app/profile/profile_view.h"

#include "app/app_main.h"
#include "app/destinations.h"
#include "app/session.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/icon_grid.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/page_kit.h"
#include "shared/service/account_deletion_page.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/appeal_prompt.h"
#include "shared/start/channel_config.h"
#include "shared/start/channel_grid.h"

using page_kit::make;
using profile_sections::Entry;

namespace {

constexpr int kGap = 12;

KvLabel* label(const std::string& s, double size, KvInk ink = KvRole::ink, int weight = 400) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {ink, weight, {}}));
  // Keeps the text at the left edge when a box gives the label more width than it needs.
  l->set_xalign(0);
  return l;
}

// A card with the tab's side margins.
Gtk::Widget* card(Gtk::Widget& child, const std::string& cls, std::function<void()> onTap = nullptr, int padding = 14) {
  auto* c = make<KvCard>(child, std::move(onTap), padding);
  c->get_style_context()->add_class(cls);
  return c;
}

Gtk::Widget* chevron() { return make<KvIcon>("chevron_right", 20, KvRole::tertiary); }

// "5%" and "平台只抽这么多" on one alphabetic baseline (gtkmm drops GTK's baselines).
class LedgerHead : public KvBaselineRow {
 public:
  LedgerHead() {
    five_ = make<KvLabel>("5%", brand::kvFigure(20, {KvRole::accent, 600, {}}));
    words_ = make<KvLabel>("平台只抽这么多", brand::kvSans(15, {KvRole::ink, 600, {}}));
    five_->get_style_context()->add_class("ledger-five");
    words_->get_style_context()->add_class("ledger-words");
    pack_start(*five_, false, false);
    pack_start(*words_, false, false);
    show_all_children();
  }

 protected:
  static int natural(const Gtk::Widget& w) {
    int min = 0, nat = 0;
    w.get_preferred_width(min, nat);
    return nat;
  }
  // Minimum and natural width are the same, so the row asks for room for both texts in full and
  // does not offer to shrink.
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    min = nat = natural(*five_) + kGapPx + natural(*words_);
  }
  std::vector<Slot> slotsFor(int width) const override {
    const int fiveW = natural(*five_);
    const int wordsX = fiveW + kGapPx;
    // The words get what is left after the figure and the gap, never more than their natural width
    // and never less than zero. With a figure 30 wide they start at 38; in a row of 100 they get
    // at most 62, and in a row of 20 the difference is -18 and becomes 0.
    return {{five_, 0, fiveW, 0, 0, 0}, {words_, wordsX, std::max(0, std::min(natural(*words_), width - wordsX)), 0, 0, 0}};
  }

 private:
  static constexpr int kGapPx = 8;
  KvLabel* five_;
  KvLabel* words_;
};

}  // namespace

// ---------------------------------------------------------------- section card and page

namespace {

// The section's glyph in its channel colour, taken from the palette where it ends up.
KvLabel* sectionGlyph(const ProfileSection& section) {
  // Starts in the accent colour because the channel colour is looked up through the widget's own
  // palette, which is read once the label is realized. The handler repeats size 14 and weight 600,
  // so only the colour changes; alter both places together. The key is copied since the section
  // reference need not live that long.
  auto* glyph = make<KvLabel>(section.glyph, brand::kvSans(14, {KvRole::accent, 600, {}}));
  glyph->get_style_context()->add_class("section-glyph");
  glyph->signal_realize().connect([glyph, key = section.key] {
    glyph->setStyle(brand::kvSans(14, {channels::channelColor(*glyph, key), 600, {}}));
  });
  return glyph;
}

}  // namespace

// Shows the first entries of a section as icons, with shownOnCard() deciding how many. The header
// can be tapped only when cardHasMore() says so, and then opens ProfileSectionPage with the whole
// section.
ProfileSectionCard::ProfileSectionCard(const PageContext& ctx, ProfileSection section)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  get_style_context()->add_class("profile-section-card");
  const size_t n = section.entries.size();
  const size_t shown = profile_sections::shownOnCard(n);
  auto* head = page_kit::row(6);
  head->pack_start(*sectionGlyph(section), false, false);
  head->pack_start(*label(section.title, 14, KvRole::ink, 600), false, false);
  Gtk::Widget* header = head;
  if (profile_sections::cardHasMore(n)) {
    auto* more = page_kit::row(0);
    more->pack_start(*label("查看更多", 12, KvRole::secondary), false, false);
    more->pack_start(*make<KvIcon>("chevron_right", 16, KvRole::secondary), false, false);
    head->pack_end(*more, false, false);
    // The handler takes its own copy of the section, callbacks included, so the page can be opened
    // again later with the same entries.
    header = kit_bits::tap(*head, [ctx, section] { detach(ctx.push(make<ProfileSectionPage>(ctx, section))); },
                           "section-more");
  }
  std::vector<KvIconGridItem> items;
  for (size_t i = 0; i < shown; ++i) {
    const auto& e = section.entries[i];
    items.push_back({e.icon, e.title, e.badge, e.badgeColor, e.onTap});
  }
  // The column count is the number of entries shown, so they share one row whatever shownOnCard()
  // returns.
  auto* grid = make<KvIconGrid>(items, static_cast<int>(shown));
  pack_start(*header, false, false);
  pack_start(*grid, false, false);
  show_all();
}

namespace {

// The back bar with the glyph before the title, in the section's colour.
Gtk::Widget* sectionBar(const ProfileSection& section) {
  Gtk::Widget* bar = page_kit::backBar(section.title);
  KvLabel* title = page_kit::titleOf(*bar);
  // With no title, or a title whose parent is not a box, the cast gives null and the bar is
  // returned without a glyph.
  if (auto* box = title ? dynamic_cast<Gtk::Box*>(title->get_parent()) : nullptr) {
    KvLabel* glyph = sectionGlyph(section);
    glyph->set_margin_end(6);
    box->pack_start(*glyph, false, false);
    // The glyph was packed last, so the title's index is the same as before. Moving the glyph to
    // that index pushes the title one further: a title at 1 ends at 2 with the glyph at 1.
    std::vector<Gtk::Widget*> kids = box->get_children();
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i] == title) box->reorder_child(*glyph, static_cast<int>(i));
    // The glyph joins a bar that is already built, so it has to be shown on its own.
    glyph->show();
  }
  return bar;
}

}  // namespace

// Lists the section's entries in full as tiles, with icon, title and subtitle; the badges of the
// card are not carried over. The scaffold options are built in a lambda called on the spot because
// the base class needs them before this constructor's body runs.
ProfileSectionPage::ProfileSectionPage(const PageContext&, ProfileSection section)
    : KvPageScaffold(*page_kit::column(12), [&] {
        KvPageOpts o;
        o.appBar = sectionBar(section);
        o.scrolls = true;
        return o;
      }()) {
  get_style_context()->add_class("profile-section-page");
  // The cast relies on body() being the column handed to the scaffold above; changing that
  // column's type breaks it.
  auto& col = static_cast<Gtk::Box&>(body());
  page_kit::padded(col, 16, 12);
  col.set_valign(Gtk::ALIGN_START);
  // Empty for a section that does not browse, or whose key has no channel (see sectionCards());
  // the button is then left out.
  if (section.onBrowse) {
    auto* b = kvButton(section.browseLabel, "filled", section.onBrowse);
    b->set_image(*make<KvIcon>("storefront", 18, KvRole::page));
    b->set_always_show_image(true);
    b->get_style_context()->add_class("section-browse");
    col.pack_start(*b, false, false);
  }
  std::vector<Gtk::Widget*> rows;
  for (const auto& e : section.entries) {
    KvEntryTileOpts o;
    o.icon = e.icon;
    o.subtitle = e.subtitle;
    o.onTap = e.onTap;
    rows.push_back(make<KvEntryTile>(e.title, o));
  }
  col.pack_start(*make<KvEntryGroup>(rows), false, false);
  col.show_all();
}

// ---------------------------------------------------------------- the tab

namespace {

// Pull-to-refresh: the spinner turns until the load has applied everything.
Task<void> refresh(std::shared_ptr<ProfileState> s, KvPullRefresh* pull, WeakGuard alive) {
  // The shared pointer keeps the state alive until the load ends, even if the view is destroyed
  // meanwhile. The pull widget belongs to the view, so it is touched only while the guard holds.
  co_await s->load();
  if (alive) pull->setRefreshing(false);
}

// Runs open only after a successful login and only if the view still exists. Context and callback
// are taken by value so that they live in the coroutine's frame while the login is waited for;
// with references they could dangle once the caller returns.
Task<void> guardedOpen(PageContext ctx, WeakGuard alive, std::function<void(const PageContext&)> open) {
  Task<bool> in = session::ensureLoggedIn(ctx);
  if (!co_await std::move(in) || !alive) co_return;
  open(ctx);
}

// One draft is shared by the field, the switch and the save coroutine, so an edit made after a
// failed save is what the next save sends. The saving flag marks a request under way.
struct BirthdayDraft {
  std::string birthday;
  bool push = true;
  bool saving = false;
};
using Draft = BirthdayDraft;

// 保存: closes the dialog on success; a failure leaves it open for another try.
Task<void> saveBirthday(ApiClient& client, PageContext ctx, std::shared_ptr<Draft> draft, Returns<bool> result,
                        WeakGuard alive) {
  // A second tap on 保存 during a request ends here, so the same draft is not sent twice at once.
  if (draft->saving) co_return;
  draft->saving = true;
  ApiClient::ProfileChanges changes;
  // Both values go into the request whether or not they were edited, so the draft has to be filled
  // from the profile first. The client is held by reference and must outlive the request.
  changes.birthday = profile_state::trimmed(draft->birthday);
  changes.marketingPush = draft->push;
  try {
    Task<models::UserProfile> sent = client.updateMe(changes);
    co_await std::move(sent);
    result.close(true);
  } catch (...) {
    // The message appears only while the view lives and the dialog still waits for its answer; if
    // the dialog was dismissed during the request, the failure is not reported.
    if (alive && result.open()) ctx.snack(api_errors::messageOf(std::current_exception(), "保存失败"));
  }
  // Reached after success and failure alike; without it a failed save would block the next try.
  draft->saving = false;
}

// A framed label: the ledger's three buttons.
Gtk::Widget* ledgerButton(const std::string& text, std::function<void()> onTap) {
  auto* l = make<KvLabel>(text, brand::kvSans(12, {KvRole::ink, 500, {}}));
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_xalign(0.5);
  l->set_line_wrap(true);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so this call, the
  // wrap above and the ellipsis below belong together.
  l->set_lines(2);
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  l->set_margin_top(8);
  l->set_margin_bottom(8);
  l->set_margin_start(4);
  l->set_margin_end(4);
  auto* framed = make<kit_bits::Framed>(*l, kit_bits::Framed::Look{std::nullopt, KvInk(KvRole::ink), 1, 0.12, 8, false});
  return kit_bits::tap(*framed, std::move(onTap), "ledger-action");
}

}  // namespace

// Builds the frame, connects the listeners, draws once from what the state already holds and only
// then starts loading. cards_ has to be attached to the column before that first redraw, since
// redraw() attaches it again only after a full clear.
ProfileView::ProfileView(ProfileArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(args.ctx),
      client_(args.client),
      onOpenChannel_(std::move(args.onOpenChannel)),
      onOpenOrders_(std::move(args.onOpenOrders)),
      state_(std::make_shared<ProfileState>(args.client, args.ctx.prefs())) {
  get_style_context()->add_class("profile-view");
  column_ = page_kit::column(kGap);
  column_->set_valign(Gtk::ALIGN_START);
  page_kit::padded(*column_, 16, 12);
  auto* width = make<KvContentWidth>(*column_, 720);
  scroller_ = page_kit::scroller(*width);
  auto s = state_;
  // refresh() gets its own copy of state_, while the pull widget is covered by the guard.
  pull_ = make<KvPullRefresh>(*scroller_, [this] { detach(refresh(state_, pull_, life_.guard())); });
  pack_start(*pull_, false, false);
  pack_start(*scroller_, true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  // Signing in or out reloads the data. The handler holds the state rather than the view, so it
  // does not depend on `this`.
  listens_.push_back(session::authTick().listen([s] { detach(s->load()); }));
  // Text size and theme are not in the parts' prints, so an ordinary redraw would see nothing new.
  // Both listeners therefore ask for a complete rebuild.
  listens_.push_back(app_main::elderMode().listen([this] { redrawAll(); }));
  listens_.push_back(kv_style::themeChanged().connect([this] { redrawAll(); }));
  cards_.attach(*column_);
  // Draws before the first load, so the tab has content at once: the login card, for example, when
  // the state is not signed in.
  redraw();
  show_all();
  detach(state_->load());
  state_->restoreLedger();
}

// The listeners hang on app-wide signals and two of them capture `this`, so they must be cut here.
// The state is unmounted explicitly because a running refresh() or openCredit() may still own it
// after the view is gone.
ProfileView::~ProfileView() {
  for (auto& c : listens_) c.disconnect();
  state_->unmount();
}

// The way to open a page that needs a login: guardedOpen() with this view's context and guard.
// Pages open to guests are called directly through ctx.dest().
void ProfileView::pushGuarded(std::function<void(const PageContext&)> open) {
  detach(guardedOpen(ctx_, life_.guard(), std::move(open)));
}

// Marks the cards as stale before scheduling, so the next redraw() rebuilds them even where the
// prints are unchanged.
void ProfileView::redrawAll() {
  fresh_ = true;
  redraw_.schedule();
}

// Turns the state into the ordered list of parts; the order of the pushes is the order on screen.
// A print has to cover whatever its builder reads from the state, or a change there would leave
// the old card standing. When a card starts showing a new value, add it to the print here too.
void ProfileView::redraw() {
  if (fresh_) {
    fresh_ = false;
    kvClear(*column_);
    // The clear above has removed the widgets cards_ knew about, so it must be attached anew
    // before it is given parts again.
    cards_.attach(*column_);
  }
  const ProfileState& s = *state_;
  using Part = keyed::Parts::Part;
  std::vector<Part> parts;
  if (!s.riskTitle().empty()) {
    keyed::Print print;
    // A risk title implies a loaded profile: the profile is used here without a test, and
    // riskBanner() relies on the same rule.
    print << s.riskTitle() << s.profile()->riskNote;
    parts.push_back({"risk", print.str(), [this] { return riskBanner(); }});
  }
  if (s.signedIn()) {
    keyed::Print print;
    print << s.shownName() << s.secondLine();
    // Signed in does not mean the profile has arrived. Until it has, the print holds only the two
    // text lines, and its arrival changes the print.
    if (s.profile()) print << s.profile()->avatarUrl << (s.profile()->identityVerified ? "1" : "0");
    parts.push_back({"identity", print.str(), [this] { return identityRow(); }});
  } else {
    // Nothing on this card depends on the state, so the empty print is enough; the ledger card
    // below is the same.
    parts.push_back({"login", "", [this] { return loginCard(); }});
  }
  if (!s.ledgerHidden()) parts.push_back({"ledger", "", [this] { return ledgerCard(); }});
  if (std::vector<models::Order> active = s.activeOrders(); !active.empty()) {
    // With the counts held the banner says the number under 进行中, not only what the
    // latest page of orders holds.
    std::optional<int64_t> running;
    if (s.counts()) running = s.count(OrderFilter::active);
    keyed::Print print;
    // The whole order goes into the print, so a change in a field the banner does not show
    // rebuilds it as well.
    for (const models::Order& o : active) print << o.toJson().dump();
    // -1 stands for counts not held, which keeps that case apart from a count of 0.
    print << running.value_or(-1);
    // The builder moves the orders out, hence mutable, and so can give a full banner only once.
    // That suffices because each redraw() makes a new list of parts.
    parts.push_back({"active", print.str(), [this, active = std::move(active), running]() mutable {
                       return ctx_.dest().orders.activeBanner(ctx_, std::move(active), running);
                     }});
  }
  if (s.signedIn()) {
    keyed::Print print;
    for (const auto& [key, n] : s.orderMarks()) print << key << std::to_string(n);
    // These three counts are the badges ordersCard() shows. Refunds are missing because their
    // badge is fixed at 0 there.
    for (OrderFilter f : {OrderFilter::pendingPayment, OrderFilter::active, OrderFilter::toReview})
      print << std::to_string(s.count(f));
    parts.push_back({"orders", print.str(), [this] { return ordersCard(); }});
  }
  {
    keyed::Print print;
    // The hidden ledger matters to this card: servicesCard() then adds a second grid with the
    // ledger's three pages.
    print << (s.ledgerHidden() ? "moved" : "") << (s.miniApps().empty() ? "" : "apps");
    for (const models::MiniAppCard& m : s.miniApps()) print << m.toJson().dump();
    parts.push_back({"services", print.str(), [this] { return servicesCard(); }});
  }
  {
    keyed::Print print;
    print << (s.signedIn() ? "in" : "out") << (s.birthdayGrid() ? "grid" : "row");
    if (s.credit()) print << std::to_string(s.credit()->score) << s.credit()->levelLabel;
    parts.push_back({"entries", print.str(), [this] { return entryList(); }});
  }
  {
    // One part for the section cards: they come and go together with the channels.
    keyed::Print print;
    // Callbacks cannot be compared, so an entry's kind stands in for its tap. sectionCards()
    // computes the same list again when the part is built, so both calls must keep the same
    // arguments.
    for (const auto& def : profile_sections::sections(ChannelConfig::visible(), s)) {
      print << def.key << def.title << def.glyph << def.browseLabel << (def.browses ? "b" : "");
      for (const auto& e : def.entries)
        print << std::to_string(static_cast<int>(e.kind)) << e.icon << e.title << e.subtitle << std::to_string(e.badge)
              << (e.amber ? "a" : "");
    }
    parts.push_back({"sections", print.str(), [this]() -> Gtk::Widget* {
                       const std::vector<Gtk::Widget*> cards = sectionCards();
                       // With no visible section there is nothing to place, and null is returned
                       // instead of an empty column that would still take up a gap.
                       if (cards.empty()) return nullptr;
                       auto* box = page_kit::column(kGap);
                       for (Gtk::Widget* w : cards) box->pack_start(*w, false, false);
                       return box;
                     }});
  }
  cards_.show(std::move(parts));
}

Gtk::Widget* ProfileView::loginCard() {
  auto* r = page_kit::row(12);
  // The corner value 26 is half of the 52 by 52 size set below, which makes the frame a circle;
  // change them together. The camera badge in identityRow() does the same with 9.5 and 19.
  auto* avatar = make<kit_bits::Framed>(*make<KvIcon>("person_outline", 28, KvRole::secondary),
                                        kit_bits::Framed::Look{KvInk(KvRole::raised), std::nullopt, 1, 1, 26, false});
  avatar->set_size_request(52, 52);
  r->pack_start(*avatar, false, false);
  auto* words = page_kit::column(4);
  words->set_valign(Gtk::ALIGN_CENTER);
  words->pack_start(*label("登录 / 注册", 20, KvRole::ink, 600), false, false);
  words->pack_start(*label("登录后查看订单、收藏与优惠券", 13, KvRole::secondary), false, false);
  r->pack_start(*words, true, true);
  r->pack_end(*chevron(), false, false);
  // The login result is not used here. The reload comes from the session::authTick() listener set
  // up in the constructor.
  return card(*r, "profile-login", [ctx = ctx_] { detach(session::ensureLoggedIn(ctx)); });
}

// Two taps are nested here: the avatar starts pickAvatar(), the rest of the row opens editName().
// The card itself therefore gets no handler.
Gtk::Widget* ProfileView::identityRow() {
  const ProfileState& s = *state_;
  const std::string name = s.shownName();
  std::string avatarUrl;
  // resolveUrl() is called only for a non-empty address. Without one the image gets an empty URL
  // along with the name, or 我 when there is no name either.
  if (s.profile() && !s.profile()->avatarUrl.empty()) avatarUrl = client_.resolveUrl(s.profile()->avatarUrl);
  KvImageOpts io;
  io.circle = true;
  auto* image = make<KvImage>(avatarUrl, name.empty() ? "我" : name, 56, io);
  image->set_size_request(56, 56);
  auto* overlay = make<Gtk::Overlay>();
  overlay->add(*image);
  auto* camera = make<kit_bits::Framed>(*make<KvIcon>("photo_camera", 12, KvRole::page),
                                        kit_bits::Framed::Look{KvInk(KvRole::accent), std::nullopt, 1, 1, 9.5, false});
  camera->set_size_request(19, 19);
  camera->set_halign(Gtk::ALIGN_END);
  camera->set_valign(Gtk::ALIGN_END);
  camera->get_style_context()->add_class("avatar-camera");
  overlay->add_overlay(*camera);
  overlay->set_overlay_pass_through(*camera, true);  // the avatar's tap goes through the badge
  auto* avatar = kit_bits::tap(*overlay, [this] { detach(pickAvatar()); }, "profile-avatar");
  avatar->set_valign(Gtk::ALIGN_CENTER);

  auto* line = page_kit::row(8);
  auto* nameLabel = label(name, 21, KvRole::ink, 600);
  nameLabel->oneLine();
  nameLabel->get_style_context()->add_class("profile-name");
  line->pack_start(*nameLabel, false, true);
  if (s.profile() && s.profile()->identityVerified) {
    KvChipOpts co;
    co.dense = true;
    // The outline colour is read from the palette once, at build time, so a theme change reaches
    // it only through redrawAll().
    co.outlineColor = kv_style::paletteOf(*this).green;
    co.textColor = KvInk(KvRole::green);
    auto* chip = make<KvChip>("已实名", co);
    chip->set_valign(Gtk::ALIGN_CENTER);
    chip->get_style_context()->add_class("profile-verified");
    line->pack_start(*chip, false, false);
  }
  auto* words = page_kit::column(4);
  words->set_valign(Gtk::ALIGN_CENTER);
  words->pack_start(*line, false, false);
  auto* second = label(s.secondLine(), 13, KvRole::secondary);
  second->get_style_context()->add_class("profile-second-line");
  words->pack_start(*second, false, false);

  auto* r = page_kit::row(12);
  r->pack_start(*avatar, false, false);
  r->pack_start(*words, true, true);
  r->pack_end(*make<KvIcon>("edit", 18, KvRole::tertiary), false, false);
  auto* body = make<KvCard>(*r, nullptr, 14);
  body->get_style_context()->add_class("profile-identity");
  return kit_bits::rowTap(*body, [this] { detach(editName()); }, "profile-identity-row");
}

// Must only be built with a loaded profile, since it is dereferenced at once; redraw() sees to
// this by testing riskTitle(). A tap leads to appealRiskFlag().
Gtk::Widget* ProfileView::riskBanner() {
  const models::UserProfile& p = *state_->profile();
  auto* r = page_kit::row(10);
  r->pack_start(*make<KvIcon>("info", 22, KvRole::red), false, false);
  auto* words = page_kit::column(4);
  words->pack_start(*label(state_->riskTitle(), 14, KvRole::ink, 700), false, false);
  // An empty risk note is replaced by a general sentence, so the banner always gives a cause above
  // the fixed line about the appeal.
  auto* sub = label((p.riskNote.empty() ? std::string("系统检测到异常") : p.riskNote) +
                        "\n下单不受影响。不认同?点这里申请平台复核",
                    12.5, KvRole::secondary);
  sub->set_line_wrap(true);
  sub->set_lines(3);
  sub->set_ellipsize(Pango::ELLIPSIZE_END);
  words->pack_start(*sub, false, false);
  r->pack_start(*words, true, true);
  auto* framed = make<kit_bits::Framed>(*r, kit_bits::Framed::Look{KvInk(KvRole::red), std::nullopt, 0.12, 1, 12, false});
  page_kit::padded(*r, 14, 12);
  return kit_bits::tap(*framed, [this] { detach(appealRiskFlag()); }, "profile-risk");
}

Gtk::Widget* ProfileView::ledgerCard() {
  auto* col = page_kit::column(8);
  auto* top = page_kit::row(0);
  top->pack_start(*make<LedgerHead>(), true, true);
  KvIconButtonOpts co;
  co.tooltip = "不再显示这张账目卡";
  auto* close = make<KvIconButton>("close", [this] { hideLedger(); }, co);
  close->set_size_request(40, 40);
  close->get_style_context()->add_class("ledger-close");
  top->pack_end(*close, false, false);
  col->pack_start(*top, false, false);
  auto* line = label("每一单的钱去了哪里,平台的账本长什么样,都查得到", 12, KvRole::secondary);
  line->set_line_wrap(true);
  col->pack_start(*line, false, false);
  auto* buttons = page_kit::row(8);
  // Gives the three buttons equal widths whatever the length of their texts.
  buttons->set_homogeneous(true);
  const PageContext ctx = ctx_;
  // The three ledger pages open without a login. Their handlers hold a copy of the context and do
  // not need the view.
  buttons->pack_start(*ledgerButton("钱去哪了", [ctx] { ctx.dest().trust.moneyFlow(ctx); }), true, true);
  buttons->pack_start(*ledgerButton("平台账本", [ctx] { ctx.dest().trust.ledger(ctx); }), true, true);
  buttons->pack_start(*ledgerButton("平台体检", [ctx] { ctx.dest().trust.checkUp(ctx); }), true, true);
  col->pack_start(*buttons, false, false);
  auto* ledger = make<KvLedgerCard>(*col, 14);
  ledger->get_style_context()->add_class("profile-ledger");
  return ledger;
}

Gtk::Widget* ProfileView::ordersCard() {
  const ProfileState& s = *state_;
  auto* head = page_kit::row(0);
  head->pack_start(*label("我的订单", 14, KvRole::ink, 600), false, false);
  auto* marks = page_kit::row(0);
  marks->get_style_context()->add_class("order-marks");
  const auto shown = s.orderMarks();
  for (const auto& [key, n] : shown) {
    // The canvas is handed the palette each time it draws, so the colour is looked up then. The
    // init-capture copies the key, which the handler needs long after the loop has ended.
    auto* square = make<KvCanvas>(8, 8, [key = key](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                    const KvColors& palette) {
      brand_paint::setColor(cr->cobj(), channels::channelColor(palette, key));
      brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 2);
      cr->fill();
    });
    square->set_valign(Gtk::ALIGN_CENTER);
    square->set_margin_start(6);
    square->set_margin_end(3);
    marks->pack_start(*square, false, false);
    auto* count = label(std::to_string(n), 11, KvRole::secondary);
    count->get_style_context()->add_class("order-mark-" + key);
    marks->pack_start(*count, false, false);
  }
  // Without marks the right side would be blank, so the words 全部订单 take their place.
  if (shown.empty()) marks->pack_start(*label("全部订单", 12, KvRole::secondary), false, false);
  // With pack_end the first widget packed sits furthest right, so the chevron comes before the
  // marks in code and after them on screen.
  head->pack_end(*chevron(), false, false);
  head->pack_end(*marks, false, false);
  auto* headTap = kit_bits::tap(*head, [this] { onOpenOrders_(OrderFilter::all, std::nullopt); }, "orders-all");
  // The row shows a title and coloured marks but mostly not where it leads, so the target is named
  // for screen readers.
  headTap->get_accessible()->set_name("全部订单");

  const std::vector<std::pair<std::string, OrderFilter>> cells = {{"account_balance_wallet", OrderFilter::pendingPayment},
                                                                  {"local_shipping", OrderFilter::active},
                                                                  {"rate_review", OrderFilter::toReview},
                                                                  {"assignment_return", OrderFilter::refund}};
  std::vector<KvIconGridItem> items;
  for (const auto& [icon, f] : cells) {
    // Refunds get a fixed 0 instead of their count. If that changes, the count must also go into
    // the print in redraw().
    const int64_t badge = f == OrderFilter::refund ? 0 : s.count(f);
    items.push_back({icon, std::string(order_filter::label(f)), badge, std::nullopt,
                     [this, f = f] { onOpenOrders_(f, std::nullopt); }});
  }
  auto* col = page_kit::column(10);
  col->pack_start(*headTap, false, false);
  col->pack_start(*make<KvIconGrid>(items, 4), false, false);
  return card(*col, "profile-orders");
}

Gtk::Widget* ProfileView::servicesCard() {
  const PageContext ctx = ctx_;
  std::vector<KvIconGridItem> items = {
      {"help_outline", "帮助中心", 0, std::nullopt, [ctx] { ctx.dest().profile.helpCenter(ctx); }},
      {"rate_review", "意见反馈", 0, std::nullopt,
       [this] { pushGuarded([](const PageContext& c) { c.dest().profile.feedback(c); }); }},
  };
  // The handler keeps the list as it was when the card was built. The print in redraw() holds the
  // same cards, so a changed list brings a new handler.
  if (!state_->miniApps().empty())
    items.push_back({"apps", "小程序", 0, std::nullopt,
                     [ctx, list = state_->miniApps()] { detach(ctx.dest().miniApps.panel(ctx, list)); }});
  auto* col = page_kit::column(0);
  col->pack_start(*make<KvIconGrid>(items, 4), false, false);
  // The ledger's three pages appear here exactly when ledgerCard() is left out, so they can always
  // be reached from one of the two places.
  if (state_->ledgerHidden()) {
    auto* divider = kvDivider();
    divider->set_margin_start(14);
    divider->set_margin_end(14);
    divider->set_margin_top(8);
    divider->set_margin_bottom(8);
    col->pack_start(*divider, false, false);
    std::vector<KvIconGridItem> moved = {
        {"pie_chart", "钱去哪了", 0, std::nullopt, [ctx] { ctx.dest().trust.moneyFlow(ctx); }},
        {"account_balance", "平台账本", 0, std::nullopt, [ctx] { ctx.dest().trust.ledger(ctx); }},
        {"monitor_heart", "平台体检", 0, std::nullopt, [ctx] { ctx.dest().trust.checkUp(ctx); }},
    };
    // Four columns for three entries keep them aligned with the grid above.
    auto* grid = make<KvIconGrid>(moved, 4);
    grid->get_style_context()->add_class("services-moved");
    col->pack_start(*grid, false, false);
  }
  return card(*col, "profile-services");
}

Gtk::Widget* ProfileView::entryList() {
  const ProfileState& s = *state_;
  const PageContext ctx = ctx_;
  std::vector<Gtk::Widget*> rows;
  auto tile = [](const std::string& title, KvEntryTileOpts o, const std::string& cls) {
    auto* t = make<KvEntryTile>(title, std::move(o));
    t->get_style_context()->add_class(cls);
    return t;
  };
  {
    // The value is read once while building and is not in the print of this part; the switch
    // follows later changes through the elderMode() listener, which calls redrawAll().
    const bool elder = app_main::elderMode()();
    auto* sw = make<KvSwitch>(elder, [ctx](bool on) { app_main::setElderMode(on, ctx.prefs()); }, false,
                              "长辈版(大字模式)");
    sw->get_style_context()->add_class("elder-switch");
    KvEntryTileOpts o;
    o.icon = "text_fields";
    o.subtitle = "放大全局字号,看得更清楚";
    o.trailing = sw;
    // A tap on the row flips the mode as it is at that moment, not the value captured when the
    // card was built.
    o.onTap = [ctx] { app_main::setElderMode(!app_main::elderMode()(), ctx.prefs()); };
    rows.push_back(tile("长辈版(大字模式)", o, "entry-elder"));
  }
  if (s.signedIn()) {
    KvEntryTileOpts o;
    o.icon = "verified";
    // Shows the score once it is held, such as "85 分 · " followed by the level, and an explanatory
    // subtitle until then.
    if (s.credit()) o.value = std::to_string(s.credit()->score) + " 分 · " + s.credit()->levelLabel;
    else o.subtitle = "每一分都指得出是哪条记录";
    o.onTap = [this] { detach(openCredit()); };
    rows.push_back(tile("我的信用分", o, "entry-credit"));
  }
  // Shared by both layouts below: identity sits beside the birthday entry when birthdayGrid()
  // holds, and has a tile of its own otherwise.
  auto openIdentity = [this] { pushGuarded([](const PageContext& c) { c.dest().profile.identity(c); }); };
  if (s.birthdayGrid()) {
    auto* col = page_kit::column(6);
    std::vector<KvIconGridItem> items = {
        {"verified_user", "实名认证", 0, std::nullopt, openIdentity},
        {"cake", "生日与推送", 0, std::nullopt, [this] { detach(editBirthdayAndPush()); }},
    };
    auto* grid = make<KvIconGrid>(items, 2);
    grid->get_style_context()->add_class("entry-identity-grid");
    col->pack_start(*grid, false, false);
    auto* note =
        label("实名后才能买酒类等受限商品;生日当天送券,营销推送可随时关掉(订单通知不受影响)。", 11, KvRole::secondary);
    note->set_line_wrap(true);
    note->set_margin_start(14);
    note->set_margin_end(14);
    note->set_margin_bottom(8);
    col->pack_start(*note, false, false);
    rows.push_back(col);
  } else {
    KvEntryTileOpts o;
    o.icon = "verified_user";
    o.subtitle = "买酒、投稿视频、公开群组前需要";
    o.onTap = openIdentity;
    rows.push_back(tile("实名认证", o, "entry-identity"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "receipt";
    o.value = "暂未开放";
    o.onTap = [this] { showInvoiceInfo(); };
    rows.push_back(tile("开发票", o, "entry-invoice"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "smart_toy";
    o.subtitle = "让助手帮你点餐、发视频;它付不了款";
    o.onTap = [ctx] { ctx.dest().profile.agentTokens(ctx); };
    rows.push_back(tile("AI 助手", o, "entry-agents"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "forum";
    o.subtitle = "用你自己的模型在论坛里说话;它的互动不进公开榜单";
    o.onTap = [ctx] { ctx.dest().profile.myAiBots(ctx); };
    rows.push_back(tile("我的 AI 机器人", o, "entry-bots"));
  }
  {
    KvEntryTileOpts o;
    o.icon = "description";
    o.onTap = [this] { account_deletion_page::showLegalSheet(*this); };
    rows.push_back(tile("用户协议与隐私政策", o, "entry-legal"));
  }
  auto* col = page_kit::column(0);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Dividers go only between rows: five rows get four.
    if (i > 0) col->pack_start(*kvDivider(), false, false);
    col->pack_start(*rows[i], false, false);
  }
  // No padding, so the dividers reach the card's edges; the note under the identity grid brings
  // its own margins for that reason.
  return card(*col, "profile-entries", nullptr, 0);
}

// Turns a plain entry definition into one that can be tapped. The channel matters only to the
// orders entry, which opens the list filtered by it.
ProfileSectionEntry ProfileView::entryFor(const profile_sections::EntryDef& def, const std::string& channel) {
  ProfileSectionEntry e{def.icon, def.title, def.subtitle, def.badge, std::nullopt, nullptr};
  if (def.amber) e.badgeColor = kv_style::paletteOf(*this).amber;
  auto guarded = [this](std::function<void(const PageContext&)> open) {
    // The inner function is copied on each tap, not moved, so the entry works again the next time.
    return [this, open = std::move(open)] { pushGuarded(open); };
  };
  // There is no default case: a new kind without a branch here would leave onTap null and the
  // entry without effect.
  switch (def.kind) {
    case Entry::orders:
      e.onTap = [this, channel] { onOpenOrders_(OrderFilter::all, channel); };
      break;
    case Entry::coupons:
      e.onTap = guarded([](const PageContext& c) { c.dest().checkoutPages.coupons(c); });
      break;
    case Entry::vouchers:
      e.onTap = guarded([](const PageContext& c) { c.dest().stays.myVouchers(c); });
      break;
    case Entry::addresses:
      e.onTap = guarded([](const PageContext& c) { c.dest().profile.addressBook(c); });
      break;
    case Entry::favorites:
      e.onTap = guarded([](const PageContext& c) { c.dest().profile.favorites(c); });
      break;
    case Entry::foodSafety:
      e.onTap = guarded([](const PageContext& c) { c.dest().stays.foodSafetyRecords(c); });
      break;
    case Entry::invoice:
      e.onTap = [this] { showInvoiceInfo(); };
      break;
    case Entry::myVideo:
      e.onTap = guarded([](const PageContext& c) { detach(c.dest().video.me(c)); });
      break;
    case Entry::myMusic:
      e.onTap = guarded([](const PageContext& c) { c.dest().music.myMusic(c); });
      break;
    case Entry::myForum:
      // The user id is read after the login step, at tap time, because the card may have been
      // built while signed out. If there is still no id, nothing opens.
      e.onTap = guarded([&client = client_](const PageContext& c) {
        if (client.userId()) c.dest().forum.openForumProfile(c, *client.userId());
      });
      break;
  }
  return e;
}

std::vector<Gtk::Widget*> ProfileView::sectionCards() {
  std::vector<Gtk::Widget*> out;
  for (const auto& def : profile_sections::sections(ChannelConfig::visible(), *state_)) {
    ProfileSection section{def.title, def.glyph, def.key, {}, nullptr, def.browseLabel};
    for (const auto& e : def.entries) section.entries.push_back(entryFor(e, def.key));
    // A browsing section whose key names no known channel keeps a null onBrowse, and its page then
    // has no button. The channel is copied into the handler so that it does not depend on the
    // pointer.
    if (def.browses)
      if (const KvChannel* c = channels::channelOf(def.key))
        section.onBrowse = [this, channel = *c] { onOpenChannel_(channel); };
    auto* body = make<ProfileSectionCard>(ctx_, std::move(section));
    out.push_back(card(*body, "profile-section"));
  }
  return out;
}

// ---------------------------------------------------------------- actions

Task<void> ProfileView::editName() {
  const WeakGuard alive = life_.guard();
  // A text kept from a failed save comes first, then the loaded name, then an empty string. The
  // text lives in a shared string because it is read after the dialog, and with it the field, has
  // closed.
  auto typed = std::make_shared<std::string>(nameDraft_ ? *nameDraft_ : state_->profile() ? state_->profile()->name : "");
  auto* field = make<KvField>("昵称");
  field->setLimit(50, true);
  field->set_text(*typed);
  field->signal_changed().connect([field, typed] { *typed = field->get_text(); });
  field->get_style_context()->add_class("name-field");
  auto* content = page_kit::column(0);
  content->pack_start(*field, false, false);
  content->show_all();
  Task<std::optional<bool>> asked = ctx_.ask("修改昵称", *content, "取消", "保存");
  const std::optional<bool> saved = co_await std::move(asked);
  // Only an explicit true goes on: 取消 gives false, a dismissed dialog gives an empty optional, and
  // both differ from true.
  if (!alive || saved != true) co_return;
  const std::string name = profile_state::trimmed(*typed);
  // A name that is empty after trimming sends nothing and leaves the old one in place.
  if (name.empty()) co_return;
  ApiClient::ProfileChanges changes;
  changes.name = name;
  try {
    Task<models::UserProfile> sent = client_.updateMe(changes);
    co_await std::move(sent);
  } catch (...) {
    if (!alive) co_return;
    // Keeps the text as typed, untrimmed, so the next opening of the dialog starts from it. It is
    // a member of the view, hence the guard test before it.
    nameDraft_ = *typed;
    ctx_.snack(api_errors::messageOf(std::current_exception(), "保存失败"));
    co_return;
  }
  if (!alive) co_return;
  // After a success the draft must go, or the next dialog would offer it instead of the reloaded
  // name.
  nameDraft_.reset();
  detach(state_->load());
}

Task<void> ProfileView::pickAvatar() {
  const WeakGuard alive = life_.guard();
  std::optional<std::string> url;
  try {
    Task<std::optional<std::string>> up = evidence_photo::pickAndUpload(
        ctx_, client_, "avatar", 512, 85, nullptr, std::string("用于选取头像图片并上传。\n拒绝不影响其他功能。"));
    url = co_await std::move(up);
    // No URL means nothing was picked. The guard is tested in the same step because client_ is
    // reached through the view on the following lines.
    if (!url || !alive) co_return;
    ApiClient::ProfileChanges changes;
    changes.avatarUrl = *url;
    // The upload alone does not change the profile; the avatar is set by this second request. A
    // failure of either one ends in the same message.
    Task<models::UserProfile> sent = client_.updateMe(changes);
    co_await std::move(sent);
  } catch (...) {
    if (alive) ctx_.snack(api_errors::messageOf(std::current_exception(), "上传失败"));
    co_return;
  }
  if (alive) detach(state_->load());
}

Task<void> ProfileView::appealRiskFlag() {
  const WeakGuard alive = life_.guard();
  if (!state_->profile()) co_return;
  // The id is copied before the dialog opens, so a reload during the wait cannot change which
  // action the appeal refers to.
  const int64_t id = state_->profile()->riskActionId;
  // Zero or a negative id means there is no action to appeal, so the user is told so and not asked
  // for a reason.
  if (id <= 0) {
    ctx_.snack("没有正在生效的限制", 4000);
    co_return;
  }
  Task<std::optional<std::string>> ask = appeal_prompt::askAppealReason(
      ctx_, "例如:这台设备是家里共用的,不是我在多开账号", "平台会重新复核这次限制。认定不成立的话当场解除,权益恢复。",
      "申请复核账号限制");
  const std::optional<std::string> reason = co_await std::move(ask);
  if (!reason || !alive) co_return;
  try {
    Task<ApiClient::Json> sent = client_.submitAppeal(*reason, id, "risk_flag");
    co_await std::move(sent);
  } catch (...) {
    if (alive) ctx_.snack(api_errors::messageOf(std::current_exception(), "提交失败"));
    co_return;
  }
  if (alive) ctx_.snack("已提交复核,平台处理后通知你", 4000);
}

// Uses the loaded profile, or fetches one when the state has none, since the save sends both
// values and needs real ones to start from. If that fetch fails, no dialog appears.
Task<void> ProfileView::editBirthdayAndPush() {
  const WeakGuard alive = life_.guard();
  std::optional<models::UserProfile> profile = state_->profile();
  if (!profile) {
    try {
      Task<models::UserProfile> fetched = client_.me();
      profile = co_await std::move(fetched);
    } catch (...) {
      co_return;
    }
  }
  if (!alive) co_return;
  auto draft = std::make_shared<Draft>(Draft{profile->birthday, profile->marketingPush, false});
  auto* field = make<KvField>("生日(MM-DD,选填)");
  field->set_text(draft->birthday);
  field->signal_changed().connect([field, draft] { draft->birthday = field->get_text(); });
  field->get_style_context()->add_class("birthday-field");
  auto* content = page_kit::column(8);
  content->pack_start(*label("生日(MM-DD,选填)", 12, KvRole::secondary), false, false);
  content->pack_start(*field, false, false);
  content->pack_start(*label("只收集月日,生日当天送券", 11, KvRole::secondary), false, false);
  // The dialog's own value until 保存: the switch shows its taps.
  auto* sw = make<KvSwitch>(draft->push, [draft](bool on) { draft->push = on; }, false, "接收营销推送",
                            KvSwitch::Shows::taps);
  sw->get_style_context()->add_class("push-switch");
  KvEntryTileOpts o;
  o.subtitle = "生日/优惠/收藏店上新;订单通知不受影响";
  o.trailing = sw;
  content->pack_start(*make<KvEntryTile>("接收营销推送", o), false, false);

  // The buttons, the dialog and saveBirthday() hold copies that refer to one result; closing it
  // through one of them ends the wait below.
  Returns<bool> result;
  auto* cancel = kvButton("取消", "text", [result] { result.close(false); });
  // This button does not close the dialog itself. saveBirthday() does so once the server has
  // accepted the change.
  auto* ok = kvButton("保存", "filled", [&client = client_, ctx = ctx_, draft, result, alive] {
    detach(saveBirthday(client, ctx, draft, result, alive));
  });
  ok->get_style_context()->add_class("birthday-save");
  auto* title = label("生日与营销推送", 18, KvRole::ink, 600);
  auto* dialog = make<KvDialog>(title, *content, std::vector<Gtk::Widget*>{cancel, ok});
  dialog->show_all();
  Task<std::optional<bool>> shown = ctx_.overlay().showDialog(dialog, result);
  co_await std::move(shown);
  // The answer is not looked at, so the state is reloaded after 取消 as well.
  if (alive) detach(state_->load());
}

// Waits until the credit page is done, then fetches the score again for the entry list.
Task<void> ProfileView::openCredit() {
  const WeakGuard alive = life_.guard();
  Task<void> shown = ctx_.dest().profile.credit(ctx_);
  co_await std::move(shown);
  if (!alive) co_return;
  // The local copy keeps the state alive through the last wait, even if the view is destroyed
  // during it.
  auto s = state_;
  co_await s->refreshCredit();
}

void ProfileView::showInvoiceInfo() {
  // The lambda captures nothing and takes its values as parameters. Captures live in the closure
  // object, which is gone when this method returns, while parameters are kept in the coroutine's
  // frame.
  auto run = [](PageContext ctx, WeakGuard alive) -> Task<void> {
    Returns<bool> result;
    auto* contact = kvButton("联系客服", "text", [result] { result.close(true); });
    contact->get_style_context()->add_class("invoice-contact");
    auto* know = kvButton("我知道了", "filled", [result] { result.close(false); });
    auto* body = make<KvLabel>(
        "电子发票功能将在接入微信支付后开放。\n\n现阶段如需发票,请直接联系商家或平台客服,我们会协助你完成开票。",
        brand::kvSans(14, {KvRole::ink, 400, 1.6}));
    body->set_line_wrap(true);
    body->set_xalign(0);
    body->set_size_request(280, -1);
    auto* dialog = make<KvDialog>(label("开发票", 18, KvRole::ink, 600), *body, std::vector<Gtk::Widget*>{contact, know});
    dialog->show_all();
    Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, result);
    const std::optional<bool> chose = co_await std::move(shown);
    // Only 联系客服 gives true; 我知道了 gives false and a dismissed dialog gives no value, and both stop
    // here.
    if (chose != true || !alive) co_return;
    // The support page goes through the login step like other guarded pages and receives the
    // opening text as its second argument.
    Task<void> open = guardedOpen(ctx, alive, [](const PageContext& c) { c.dest().afterSale.support(c, "我需要开发票,订单号:"); });
    co_await std::move(open);
  };
  detach(run(ctx_, life_.guard()));
}

// Nothing is moved by hand: once ledgerHidden() holds, redraw() leaves out the ledger part, and
// the changed print makes servicesCard() add the three pages. The message tells the user where
// they went.
void ProfileView::hideLedger() {
  state_->hideLedger();
  ctx_.snack("已收起。钱去哪了 / 平台账本 / 平台体检 已移到本页下方的设置里", 4000);
}
