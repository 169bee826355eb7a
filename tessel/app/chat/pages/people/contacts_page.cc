/*
 * Two pages drawn from state objects that hold no widgets. Each connects its state's changed
 * signal to an idle redraw, and redraw reads the state and swaps widgets to match. ContactsPage
 * switches between a spinner, a retry view, an empty view and the list; AddContactPage keeps its
 * input for life and refills the slots around it. The state is held by shared_ptr and unmounted in
 * the destructor, because a request can still be running when its page goes. Closing the add page
 * from the contacts reloads them.
 */
#include "app/chat/pages/people/contacts_page.h"

#include "app/chat/chat_actions/links.h"
#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/settings/chat_settings_state.h"
#include "app/chat/pages/people/my_card_page.h"
#include "app/chat/pages/common/page_snack.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/common/retry_view.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace contacts_page {

namespace {

using kit_bits::text;

// Shared by both pages, so that they keep the same content width of at most 720.
KvPageOpts opts(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 720;
  return o;
}

// A tinted frame gets a fill and no outline, a plain one a hairline and no fill. The class goes on
// the frame itself, while the returned widget is the padding around it.
Gtk::Widget* framed(Gtk::Widget& child, bool tinted, const std::string& cls) {
  kit_bits::Framed::Look look;
  if (tinted) look.fill = KvInk{KvRole::accentSoft};
  else look.line = KvInk{KvRole::hairline};
  look.radius = 12;
  auto* box = Gtk::make_managed<kit_bits::Framed>(child, look);
  box->get_style_context()->add_class(cls);
  return page_kit::padded(*box, 16, 6);
}

Gtk::Widget* centred(Gtk::Widget& w) {
  w.set_halign(Gtk::ALIGN_CENTER);
  return &w;
}

}  // namespace

// ---------------------------------------------------------------- the contacts

Gtk::Widget* ContactsPage::barFor(ContactsPage* self) {
  // Runs before the page is constructed, since its result is an argument of the base constructor.
  // self may therefore only be stored here; it is first used when the button is clicked.
  KvIconButtonOpts o;
  o.tooltip = "添加联系人";
  auto* add = Gtk::make_managed<KvIconButton>("person_add", [self] { self->openAdd(); }, o);
  add->get_style_context()->add_class("kv-contacts-add");
  return page_kit::backBar("联系人", {add});
}

// Delegates so that one bar widget reaches both the base class options and bar_, where redraw
// later finds the title to update.
ContactsPage::ContactsPage(const PageContext& ctx) : ContactsPage(ctx, barFor(this)) {}

ContactsPage::ContactsPage(const PageContext& ctx, Gtk::Widget* bar)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), opts(bar)),
      ctx_(ctx),
      state_(std::make_shared<ContactsState>()),
      bar_(bar) {
  get_style_context()->add_class("kv-contacts-page");
  column_ = static_cast<Gtk::Box*>(&body());
  // Changes go through the idle redraw, while the direct call below gives the page its spinner
  // before the first answer is there.
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(state_->load());
}

// A running load holds its own shared_ptr and can outlive the page. Unmounting marks the state as
// abandoned, which is also what openAdd tests before it reloads.
ContactsPage::~ContactsPage() { state_->unmount(); }

void ContactsPage::openAdd() {
  // State, guard and context are passed to the coroutine as parameters, which are copied into its
  // frame. Lambda captures would die with the temporary closure at the end of this statement,
  // while the coroutine is still waiting for the add page to close.
  auto state = state_;
  WeakGuard guard = life_.guard();
  detach([](PageContext ctx, std::shared_ptr<ContactsState> s, WeakGuard g) -> Task<void> {
    Task<void> shown = openAddContact(ctx);
    co_await shown;
    // Both the page and its state must still be there; if the contacts page went away while the
    // add page was open, nothing is reloaded.
    if (g && s->mounted()) co_await s->load();
  }(ctx_, state, guard));
}

// Builds one row on demand for the lazy list. It reads the current contacts, so they must be
// loaded and i must be below their count; redraw keeps the row count equal to the vector's size.
Gtk::Widget* ContactsPage::row(size_t i) {
  const chat::ChatUser& u = (*state_->contacts)[i];
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->set_margin_start(16);
  line->set_margin_end(16);
  line->set_margin_top(10);
  line->set_margin_bottom(10);
  const bool online = u.lastSeen.online;
  line->pack_start(*Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 44, online), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*text(u.displayName(), 15, KvRole::ink, 500, 1), Gtk::PACK_SHRINK);
  texts->pack_start(*text(u.lastSeen.label(), 12, online ? KvRole::accent : KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->pack_start(*line, Gtk::PACK_SHRINK);
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  // The handlers take copies of the id and context. u refers into the contacts vector, which a
  // reload replaces, so capturing it would leave a dangling reference in rows still on screen.
  const int64_t id = u.id;
  PageContext ctx = ctx_;
  auto* tap = kit_bits::tap(*col, [ctx, id] { detach(chat_page::openPrivateWith(ctx, id)); }, "kv-contact-row");
  gestures::onLongPress(*tap, [ctx, id] { detach(user_profile_page::openUserProfile(ctx, id)); });
  tap->show_all();
  return tap;
}

// Picks one of four views from the state. list_ and pull_ are non-null only while the list is
// shown, and that is how the last two branches tell building the list from updating it.
void ContactsPage::redraw() {
  const ContactsState& s = *state_;
  page_kit::titleOf(*bar_)->setText(contactsTitle(s.contacts));
  // Holds until the first successful load. A later failure keeps the old contacts, so it does not
  // bring the retry view back over a list already shown.
  if (!s.contacts) {
    list_ = nullptr;
    pull_ = nullptr;
    page_kit::replace(*column_, s.error ? retryView(state_) : page_kit::spinner());
  } else if (s.contacts->empty()) {
    // Cleared before the content is replaced, so that a later non-empty answer builds a new list
    // instead of updating widgets that were taken off the page.
    list_ = nullptr;
    pull_ = nullptr;
    auto state = state_;
    auto* empty = Gtk::make_managed<KvEmpty>("还没有联系人\n用对方的Corvane号、手机号或名片二维码添加", BrandArt::bowl,
                                             std::string("添加联系人"), [this] { openAdd(); });
    empty->get_style_context()->add_class("kv-contacts-empty");
    page_kit::replace(*column_, Gtk::make_managed<KvRefreshableEmpty>([state] { return state->load(); }, *empty));
  } else if (!list_) {
    list_ = Gtk::make_managed<lazy_list::LazyList>(s.contacts->size(), [this](size_t i) { return row(i); }, 65);
    auto state = state_;
    pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [state] { detach(state->load()); });
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*pull_, Gtk::PACK_SHRINK);
    box->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
    page_kit::replace(*column_, box);
  } else {
    // The existing list is kept and given the new count; for example, 12 contacts becoming 13
    // after an add changes the count and not the widget.
    list_->setRowCount(s.contacts->size());
    // Ends the pull indicator. A failed reload also arrives here, because contacts is still set
    // and changed is emitted on failure too.
    pull_->setRefreshing(false);
  }
  column_->show_all();
}

// ---------------------------------------------------------------- adding

AddContactPage::AddContactPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), opts(page_kit::backBar("添加联系人"))),
      ctx_(ctx),
      state_(std::make_shared<AddContactState>()) {
  get_style_context()->add_class("kv-add-contact-page");
  state_->changed.connect([this] { redraw_.schedule(); });
  // The state has no GTK of its own, so the page supplies the snackbar and, below, the link
  // routing. Both must be set before the user can start a lookup or an add.
  state_->message = replacingSnack(ctx_);
  PageContext c = ctx_;
  // Captures a copy of the context rather than the page, since the state that stores this function
  // can outlive the page.
  state_->openLink = [c](std::string link) { return links::openAppLink(c, std::move(link)); };

  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  col->set_margin_top(12);
  col->set_margin_bottom(24);
  auto* label = text("Corvane号或手机号", 13, KvRole::secondary);
  col->pack_start(*page_kit::padded(*label, 18, 0), Gtk::PACK_SHRINK);
  auto* inputRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  input_ = Gtk::make_managed<KvField>("比如 chef_wang 或 13800138000");
  input_->get_style_context()->add_class("kv-add-contact-input");
  // Whatever was found belongs to the old text, so an edit removes it; the signal handler leaves
  // the redraw to the state.
  input_->signal_changed().connect([this] { state_->edited(); });
  input_->signal_activate().connect([this] { submit(); });
  inputRow->pack_start(*input_, Gtk::PACK_EXPAND_WIDGET);
  // This slot, results_ and cardRow_ stay for the page's life and only their contents are rebuilt.
  // The field sits outside them, so a redraw does not disturb the typed text or the focus.
  findSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  inputRow->pack_start(*findSlot_, Gtk::PACK_SHRINK);
  col->pack_start(*page_kit::padded(*inputRow, 18, 0), Gtk::PACK_SHRINK);
  auto* explain = text("输入 11 位手机号按手机号找(每天 20 次),别的按Corvane号找;对方可以在隐私设置里关掉这两种找法。加联系人不用对方同意,只加在你这边。我们不会上传你的通讯录。",
                       12, KvRole::secondary);
  col->pack_start(*page_kit::padded(*explain, 18, 4), Gtk::PACK_SHRINK);
  results_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->pack_start(*results_, Gtk::PACK_SHRINK);
  cardRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->pack_start(*cardRow_, Gtk::PACK_SHRINK);
  page_kit::replace(static_cast<Gtk::Box&>(body()), page_kit::scroller(*col));
  // Needs all three slots to exist. It draws the search button and the card row without a
  // username, which loadMe fills in later if there is one.
  redraw();
  // Focused once the page shows: grabbed before it is in the window, the first click on the
  // field would not take the focus.
  input_->signal_map().connect([this] { input_->grab_focus(); });
  detach(state_->loadMe());
}

AddContactPage::~AddContactPage() { state_->unmount(); }

// Passes the raw text; find trims it, ignores a blank line and ignores a second request while one
// is running.
void AddContactPage::submit() { detach(state_->find(input_->get_text().raw())); }

// The card for a found user. The action below the header depends on who it is, tested in the order
// self, bot, contact, anyone else, so a bot gets the button to its profile even if it is also a
// contact.
Gtk::Widget* AddContactPage::userCard(const chat::ChatUser& u) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  col->property_margin() = 14;
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 52), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*text(u.displayName(), 14, KvRole::ink, 600, 1), Gtk::PACK_SHRINK);
  texts->pack_start(*text(u.username ? "Corvane号:@" + *u.username : "没有设Corvane号", 12, KvRole::secondary), Gtk::PACK_SHRINK);
  if (!u.bio.empty()) texts->pack_start(*text(u.bio, 12, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  head->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  head->pack_start(*Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::tertiary), Gtk::PACK_SHRINK);
  PageContext ctx = ctx_;
  const int64_t id = u.id;
  auto profile = [ctx, id] { detach(user_profile_page::openUserProfile(ctx, id)); };
  col->pack_start(*kit_bits::tap(*head, profile, "kv-found-user"), Gtk::PACK_SHRINK);
  if (u.isSelf) {
    col->pack_start(*centred(*text("这是你自己", 13, KvRole::secondary)), Gtk::PACK_SHRINK);
  } else if (u.isBot) {
    col->pack_start(*kvButton("查看机器人", "outlined", profile), Gtk::PACK_SHRINK);
  } else if (u.isContact) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->pack_start(*text("已在你的联系人里", 13, KvRole::secondary), Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(*kvButton("发消息", "filled", [ctx, id] { detach(chat_page::openPrivateWith(ctx, id)); }), Gtk::PACK_SHRINK);
    col->pack_start(*line, Gtk::PACK_SHRINK);
  } else {
    auto state = state_;
    // The handler holds the state, not the page or u. add() puts the server's reply in place of
    // the shown user, and if that is marked as a contact the next redraw shows the message button
    // here.
    auto* add = kvButton("添加到联系人", "filled", [state] { detach(state->add()); });
    add->get_style_context()->add_class("kv-add-contact-add");
    // add() emits changed as soon as it sets busy, so the rebuilt card shows the button disabled
    // while the request runs.
    add->set_sensitive(!state_->busy);
    col->pack_start(*add, Gtk::PACK_SHRINK);
  }
  return framed(*col, false, "kv-user-card");
}

Gtk::Widget* AddContactPage::chatCard(const chat::Json& c) {
  namespace L = chat::lenient;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  col->property_margin() = 14;
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const std::string title = L::_str(L::at(c, "title"));
  head->pack_start(*Gtk::make_managed<chat::ChatAvatar>(title, L::_str(L::at(c, "photo")), 52), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*text(title, 14, KvRole::ink, 600, 1), Gtk::PACK_SHRINK);
  // Any type other than "channel" is labelled a group. A channel with 1200 members gives "公开频道 ·
  // 1200 人".
  const std::string kind = L::_str(L::at(c, "type")) == "channel" ? "公开频道" : "公开群";
  texts->pack_start(*text(kind + " · " + std::to_string(L::_int(L::at(c, "member_count"))) + " 人", 12, KvRole::secondary),
                    Gtk::PACK_SHRINK);
  head->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  col->pack_start(*head, Gtk::PACK_SHRINK);
  PageContext ctx = ctx_;
  // Keeps its own copy of the JSON, because the next edit or lookup resets the one in the state.
  col->pack_start(*kvButton("查看", "filled", [ctx, c] { detach(pickers::openPublicChat(ctx, c)); }), Gtk::PACK_SHRINK);
  return framed(*col, false, "kv-chat-card");
}

void AddContactPage::redraw() {
  const AddContactState& s = *state_;
  kvClear(*findSlot_);
  // While busy the button gives way to a spinner inside an insensitive tap area, so a click cannot
  // start another lookup.
  if (s.busy) {
    auto* ring = Gtk::make_managed<Gtk::Spinner>();
    ring->set_size_request(18, 18);
    ring->start();
    auto* find = Gtk::make_managed<KvTap>();
    find->add(*ring);
    find->set_sensitive(false);
    find->set_size_request(44, 44);
    findSlot_->pack_start(*find, Gtk::PACK_SHRINK);
  } else {
    KvIconButtonOpts o;
    o.tooltip = "查找";
    findSlot_->pack_start(*Gtk::make_managed<KvIconButton>("search", [this] { submit(); }, o), Gtk::PACK_SHRINK);
  }
  // The slot was cleared above and exactly one branch has filled it, so front() exists and is the
  // current button or spinner.
  findSlot_->get_children().front()->get_style_context()->add_class("kv-add-contact-find");
  findSlot_->show_all();

  kvClear(*results_);
  // find() clears user, chat and notice before it starts, so a new result does not appear beside
  // an old one.
  if (s.user) results_->pack_start(*userCard(*s.user), Gtk::PACK_SHRINK);
  if (s.chat) results_->pack_start(*chatCard(*s.chat), Gtk::PACK_SHRINK);
  if (s.notice) {
    std::string notice = *s.notice;
    // The hint about asking for a card link is added only after a 404, where another way to reach
    // the person helps. Other notices, such as a malformed number, appear as they are.
    if (s.notFound) notice += "\n也可以请对方打开「" + chat_settings_page::chatSettingsTitle() + " → 我的名片」,把名片链接发给你。";
    auto* l = text(notice, 13, KvRole::ink);
    l->property_margin() = 12;
    results_->pack_start(*framed(*l, true, "kv-add-contact-notice"), Gtk::PACK_SHRINK);
  }
  results_->show_all();

  kvClear(*cardRow_);
  KvEntryTileOpts o;
  o.icon = "qr_code";
  // With a username the tile shows it as the value; without one, or before loadMe has answered,
  // the subtitle explains the card instead.
  if (s.myUsername) o.value = "@" + *s.myUsername;
  else o.subtitle = "二维码和链接,发给别人加你";
  PageContext ctx = ctx_;
  o.onTap = [ctx] { detach(my_card_page::open(ctx)); };
  auto* tile = Gtk::make_managed<KvEntryTile>("我的名片", o);
  tile->get_style_context()->add_class("kv-add-contact-card");
  cardRow_->pack_start(*page_kit::padded(*Gtk::make_managed<KvEntryGroup>(std::vector<Gtk::Widget*>{tile}), 16, 10),
                       Gtk::PACK_SHRINK);
  cardRow_->show_all();
}

Task<void> openContacts(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<ContactsPage>(ctx), "/chat/contacts");
}

// The returned task is what openAdd awaits to learn that this page has closed.
Task<void> openAddContact(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<AddContactPage>(ctx), "/chat/contacts/add");
}

}  // namespace contacts_page
