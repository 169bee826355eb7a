/*
 * Builds the administration screens of a group or channel: lists of admins, invite links, join
 * requests and banned people, and forms for rights, permissions and the chat's profile. The lists
 * are ListPages, which draw the rows of a shared ListState and pass changes through it. The forms
 * keep a draft that their controls write into, then either send it through patchAndClose or leave
 * it in a shared Result that the opener reads once the page is gone. Pages can close while a
 * request runs, so coroutines hold a guard or a weak pointer and check it before touching the
 * page.
 */
#include "app/chat/pages/admin/chat_admin.h"

#include <memory>

#include "app/chat/pages/admin/chat_admin_state.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/clipboard.h"
#include "runtime/idle_redraw.h"
#include "runtime/kv_clock.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/text.h"
#include "runtime/weak_guard.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/kit/wrap_box.h"
#include "shared/service/evidence_photo.h"

namespace chat_admin {

namespace L = chat::lenient;

namespace {

Gtk::Box* vbox(int spacing = 0) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

// A page of these screens: a back bar with actions over a body, at most 720 wide.
class AdminPage : public KvPageScaffold {
 public:
  // The actions go both into the back bar and into actions_, so that a page can reach its own
  // button later through action().
  AdminPage(const std::string& title, std::vector<Gtk::Widget*> actions, const std::string& cls, Gtk::Widget* fab = nullptr)
      : AdminPage(vbox(), actions, page_kit::backBar(title, actions), cls, fab) {}
  // The body's content replaced.
  void setContent(Gtk::Widget* w) { page_kit::replace(*holder_, w, true); }
  Gtk::Widget& bar() const { return *bar_; }
  // Index in the order the actions were passed; an index past the end throws.
  Gtk::Widget* action(size_t i) const { return actions_.at(i); }

 protected:
  // Hands out the guards that coroutines test before they use a raw page pointer; they turn false
  // once the page is gone.
  LifeToken life_;

 private:
  AdminPage(Gtk::Box* holder, std::vector<Gtk::Widget*> actions, Gtk::Widget* bar, const std::string& cls, Gtk::Widget* fab)
      : KvPageScaffold(*holder, opts(bar, fab)), actions_(std::move(actions)), bar_(bar), holder_(holder) {
    get_style_context()->add_class(cls);
    holder_->show();
  }
  static KvPageOpts opts(Gtk::Widget* bar, Gtk::Widget* fab) {
    KvPageOpts o;
    o.appBar = bar;
    o.maxWidth = 720;
    o.fab = fab;
    return o;
  }
  std::vector<Gtk::Widget*> actions_;
  // Plain pointers to widgets inside this page, valid for as long as the page is.
  Gtk::Widget* bar_;
  Gtk::Box* holder_;
};

Gtk::Widget* textAction(const std::string& label, const std::string& cls, std::function<void()> onTap) {
  auto* b = kvButton(label, "text", std::move(onTap));
  b->get_style_context()->add_class(cls);
  return b;
}

// A switch of a draft the page keeps through `onChange`: it shows each tap at once.
KvSwitch* selfSwitch(bool value, std::function<void(bool)> onChange, const std::string& label) {
  return Gtk::make_managed<KvSwitch>(value, std::move(onChange), false, label, KvSwitch::Shows::taps);
}

Gtk::Widget* switchRow(const std::string& title, std::optional<std::string> subtitle, bool value, bool enabled,
                       std::function<void(bool)> onChange, const std::string& cls) {
  auto* sw = selfSwitch(value, std::move(onChange), title);
  // Turns off the switch alone, so a locked setting still shows its value and label.
  sw->set_sensitive(enabled);
  auto* row = Gtk::make_managed<KvListTile>(title, KvListTileOpts{.subtitle = std::move(subtitle), .trailing = sw});
  row->get_style_context()->add_class(cls);
  return row;
}

// One row for a person, shared by the admin, request, banned and picker lists. An empty onTap
// gives a row that does not react; trailing may be null.
Gtk::Widget* personRow(const chat::ChatUser& u, std::optional<std::string> subtitle, Gtk::Widget* trailing,
                       std::function<void()> onTap, const std::string& cls) {
  auto* row = Gtk::make_managed<KvListTile>(u.displayName(), KvListTileOpts{
      .leading = Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 40), .subtitle = std::move(subtitle),
      .trailing = trailing, .onTap = std::move(onTap)});
  row->get_style_context()->add_class(cls);
  return row;
}

Gtk::Widget* centred(const std::string& text, const std::string& cls) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(14, {KvRole::secondary}));
  l->set_valign(Gtk::ALIGN_CENTER);
  l->set_vexpand(true);
  l->get_style_context()->add_class(cls);
  return l;
}

Gtk::Widget* scrolled(Gtk::Box* col) {
  // GTK 3 widgets start hidden, so the column is shown before it is wrapped and the scroller after
  // it.
  col->show_all();
  auto* s = page_kit::scroller(*col);
  s->show_all();
  return s;
}

// A list page over a ListState: spinner until loaded, then `draw`'s content.
template <class Row>
class ListPage : public AdminPage {
 public:
  using State = ListState<Row>;
  using Draw = std::function<Gtk::Widget*(ListPage&, const std::vector<Row>&)>;
  ListPage(const PageContext& ctx, const std::string& title, const std::string& cls, typename State::Loader loader, Draw draw,
           Gtk::Widget* fab = nullptr)
      : AdminPage(title, {}, cls, fab), ctx(ctx), state(State::create(std::move(loader))), draw_(std::move(draw)) {
    // Drawn later from idle, so a tap handler inside a row is not running while its own row is
    // being replaced.
    state->changed.connect([this] { redraw_.schedule(); });
    // this-> is needed: the plain name would mean the constructor's parameter, which the lambda
    // does not capture.
    state->failed.connect([this](const std::string& m) { this->ctx.snack(m); });
    // Draws the spinner first, since no rows are there yet; the load then reports through changed
    // or failed.
    redraw();
    detach(state->load());
  }
  // A running task may hold the state longer than the page lives, so the page signs off from it
  // here.
  ~ListPage() override { state->unmount(); }
  // Missing rows mean still loading and give the spinner. An empty list is passed to draw, which
  // decides what to show for it.
  void redraw() { setContent(state->rows() ? draw_(*this, *state->rows()) : page_kit::spinner()); }
  // Runs a change of the list, then the reload.
  void run(typename State::Change change) { detach(state->change(std::move(change))); }

  PageContext ctx;
  // Shared, so a coroutine can keep a weak pointer and find out after an await whether the page is
  // still there.
  std::shared_ptr<State> state;

 private:
  Draw draw_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// A page whose result its opener reads once it closes.
template <class T>
using Result = std::shared_ptr<std::optional<T>>;

}  // namespace

// ---- administrators

void openAdmins(const PageContext& ctx, int64_t chatId) {
  using Page = ListPage<chat::ChatMember>;
  // Builds the whole list again on each change. The chat is looked up anew each time, so row taps
  // and subtitles follow the current rights.
  auto draw = [chatId](Page& page, const std::vector<chat::ChatMember>& rows) -> Gtk::Widget* {
    auto* col = vbox();
    const chat::ChatPtr c = heldChat(chatId);
    for (const chat::ChatMember& entry : rows) {
      const chat::ChatUser& u = entry.user;
      std::function<void()> onTap;
      // Rows that may not be edited keep an empty onTap and do not react.
      if (adminRowTaps(c.get(), entry)) {
        onTap = [&page, chatId, entry] {
          PageContext ctx = page.ctx;
          std::weak_ptr<Page::State> weak = page.state;
          // Held weakly, as this page may be closed while the rights page lies over it.
          detach([](PageContext ctx, std::weak_ptr<Page::State> weak, int64_t chatId, chat::ChatMember entry) -> Task<void> {
            // The lambda captures nothing and takes its values as parameters: those are copied
            // into the coroutine's frame, while captures would end with the closure. The chat is
            // looked up again because it may be gone since the row was drawn.
            const chat::ChatPtr c = heldChat(chatId);
            if (!c) co_return;
            Task<std::optional<RightsChoice>> editing = editRights(ctx, c, entry);
            const std::optional<RightsChoice> choice = co_await editing;
            auto s = weak.lock();
            // No choice means the rights page was closed without saving; no state means the list
            // is gone. Either way nothing is sent.
            if (!choice || !s) co_return;
            chat::MemberChange change = memberChange(choice, std::nullopt);
            const int64_t userId = entry.user.id;
            // This coroutine reads its captures from the closure, not from its own frame, so the
            // closure has to stay alive until the task ends.
            Task<void> sent = s->change([chatId, userId, change](chat::ChatApi& api) -> Task<void> {
              Task<Json> call = api.memberAction(chatId, userId, "promote", change);
              co_await call;
            });
            co_await sent;
          }(ctx, weak, chatId, entry));
        };
      }
      col->pack_start(*personRow(u, adminSubtitle(c.get(), entry), nullptr, onTap, "chat-admin-row"), Gtk::PACK_SHRINK);
    }
    auto* foot = Gtk::make_managed<KvLabel>("在成员列表里点一个人,可以把他设为管理员。管理员只能授予自己拥有的权限。",
                                            brand::kvSans(12, {KvRole::secondary}));
    foot->set_line_wrap(true);
    foot->set_xalign(0);
    // A wrapping label needs a width to start from, or it may ask for a very narrow or very wide
    // one.
    foot->set_size_request(300, -1);
    foot->set_margin_start(18);
    foot->set_margin_end(18);
    foot->set_margin_top(12);
    col->pack_start(*foot, Gtk::PACK_SHRINK);
    return scrolled(col);
  };
  Page::State::Loader load = [chatId](chat::ChatApi& api) { return api.memberRows(chatId, "", "admins"); };
  detach(ctx.push(Gtk::make_managed<Page>(ctx, "管理员", "chat-admins-page", load, draw)));
}

namespace {

// Edits one person's rights and title as a draft and sends nothing itself: the result goes to
// editRights, whose caller makes the request.
class RightsPage : public AdminPage {
 public:
  RightsPage(const chat::ChatInfo& c, const chat::ChatMember& entry, Result<RightsChoice> out)
      : AdminPage(entry.user.displayName() + " 的权限", {textAction("保存", "chat-rights-save", [this] { save(); })}, "chat-rights-page"),
        out_(std::move(out)), rights_(initialRights(c.type, entry)) {
    auto* col = vbox();
    for (const Right& r : rightsFor(c.type)) {
      const std::string key = r.key;
      // Each right listed for the chat type needs a boolean in rights_: a missing key would become
      // null, and get<bool> throws on that. Rights the viewer may not change are locked but stay
      // in the draft with their value.
      col->pack_start(*switchRow(r.label, std::nullopt, rights_[key].get<bool>(), rightEditable(c.my, key),
                                 [this, key](bool on) { rights_[key] = on; }, std::string("chat-right-") + key),
                      Gtk::PACK_SHRINK);
    }
    title_ = Gtk::make_managed<KvField>("显示在他名字旁边,比如「值班」");
    title_->setLimit(16, true);
    title_->set_text(entry.title);
    title_->get_style_context()->add_class("chat-rights-title");
    auto* label = Gtk::make_managed<KvLabel>("头衔(可选)", brand::kvSans(13, {KvRole::secondary}));
    label->set_xalign(0);
    auto* field = vbox(4);
    field->set_margin_start(18);
    field->set_margin_end(18);
    field->set_margin_top(12);
    field->pack_start(*label, Gtk::PACK_SHRINK);
    field->pack_start(*title_, Gtk::PACK_SHRINK);
    col->pack_start(*field, Gtk::PACK_SHRINK);
    setContent(scrolled(col));
  }

 private:
  // Fills the result before closing the page, because the opener wakes on the close and reads it
  // straight away. The title is trimmed, so one of spaces only becomes empty.
  void save() {
    *out_ = RightsChoice{rights_, text::trim(title_->get_text().raw())};
    if (auto* nav = navigator::of(*this)) nav->removeRoute(*this);
  }
  Result<RightsChoice> out_;
  Json rights_;
  KvField* title_;
};

}  // namespace

// Shows the rights page and waits until it closes. Gives nothing when the user goes back without
// saving. The chat must not be null; it and the entry are taken by value, so they last across the
// wait.
Task<std::optional<RightsChoice>> editRights(PageContext ctx, chat::ChatPtr chat, chat::ChatMember entry) {
  auto out = std::make_shared<std::optional<RightsChoice>>();
  Task<void> shown = ctx.push(Gtk::make_managed<RightsPage>(*chat, entry, out));
  co_await shown;
  co_return *out;
}

// ---- permissions

namespace {

// PATCHes the chat, stores the reply and closes `page` while it lives; the refusal, if any.
Task<std::optional<ApiException>> patchAndClose(Gtk::Widget* page, WeakGuard guard, int64_t chatId, Json body) {
  // The api is kept for the whole call and also marks the session the request belongs to. Without
  // one nothing is sent, the page stays open and no refusal is reported.
  std::shared_ptr<chat::ChatApi> api = storeApi();
  if (!api) co_return std::nullopt;
  try {
    Task<chat::ChatPtr> call = api->patchChat(chatId, std::move(body));
    chat::ChatPtr fresh = co_await call;
    // The reply is stored only if the store still has the same api; after a change of session it
    // would belong to the earlier one.
    if (chat::ChatStore::instance().api == api) chat::ChatStore::instance().putChat(fresh);
    // page is a raw pointer, so the guard is asked first: the user may have gone back during the
    // request.
    if (guard)
      if (auto* nav = navigator::of(*page)) nav->removeRoute(*page);
  } catch (const ApiException& e) {
    co_return e;
  }
  co_return std::nullopt;
}

// Keeps all switches in the draft s_ and sends them together on save. Which rows appear depends on
// the chat type: member permissions, slow mode and joining for groups, signatures for channels,
// the last two for both.
class PermissionsPage : public AdminPage {
 public:
  PermissionsPage(const PageContext& ctx, int64_t chatId)
      : AdminPage("成员权限", {textAction("保存", "chat-perms-save", [this] { save(); })}, "chat-perms-page"),
        ctx_(ctx), chatId_(chatId) {
    const chat::ChatPtr c = heldChat(chatId);
    // If the chat is not held, type_ stays empty: the group and channel rows are left out and the
    // rest show the defaults.
    if (c) {
      s_ = Settings::from(c->settings);
      type_ = c->type;
    }
    redraw();
  }

 private:
  // Rebuilds the page from s_. Since each switch writes its tap into s_ at once, earlier changes
  // survive the rebuild that a slow-mode chip causes.
  void redraw() {
    auto* col = vbox();
    if (type_ == "group") {
      auto* head = Gtk::make_managed<KvLabel>("成员可以", brand::kvSans(13, {KvRole::accent, 600}));
      head->set_xalign(0);
      head->set_margin_start(18);
      head->set_margin_top(12);
      col->pack_start(*head, Gtk::PACK_SHRINK);
      for (const Perm& p : memberPerms()) {
        const std::string key = p.key;
        // s_.perms must hold a boolean for each listed permission, as get<bool> throws on a
        // missing one.
        col->pack_start(*switchRow(p.label, std::nullopt, s_.perms[key].get<bool>(), true,
                                   [this, key](bool on) { s_.perms[key] = on; }, "chat-perm-" + key),
                        Gtk::PACK_SHRINK);
      }
      col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
      auto* slow = Gtk::make_managed<KvListTile>("慢速模式", KvListTileOpts{.subtitle = slowSubtitle(s_.slow)});
      slow->get_style_context()->add_class("chat-perms-slow");
      col->pack_start(*slow, Gtk::PACK_SHRINK);
      auto* chips = Gtk::make_managed<KvWrapBox>(8);
      chips->set_margin_start(18);
      chips->set_margin_end(18);
      for (int v : slowChoices()) {
        // The chosen chip and the subtitle above both depend on this value, so the page is drawn
        // again. That waits for idle, as the tapped chip is itself replaced.
        auto* chip = Gtk::make_managed<KvChip>(slowChipLabel(v), KvChipOpts{.selected = v == s_.slow, .onTap = [this, v] {
          s_.slow = v;
          redraw_.schedule();
        }});
        chip->get_style_context()->add_class("chat-slow-" + std::to_string(v));
        chips->pack_start(*chip, false, false);
      }
      col->pack_start(*chips, Gtk::PACK_SHRINK);
      col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
      col->pack_start(*switchRow("入群要审批", std::string("通过链接进来的人要管理员同意"), s_.joinByRequest, true,
                                 [this](bool on) { s_.joinByRequest = on; }, "chat-perms-join"),
                      Gtk::PACK_SHRINK);
      col->pack_start(*switchRow("新成员能看到之前的消息", std::nullopt, s_.history, true, [this](bool on) { s_.history = on; },
                                 "chat-perms-history"),
                      Gtk::PACK_SHRINK);
    }
    if (type_ == "channel")
      col->pack_start(*switchRow("帖子署名", std::string("帖子下面显示是哪位管理员发的"), s_.signatures, true,
                                 [this](bool on) { s_.signatures = on; }, "chat-perms-signatures"),
                      Gtk::PACK_SHRINK);
    col->pack_start(*switchRow("禁止转发和保存", std::string("成员不能把消息转出去、不能复制"), s_.isProtected, true,
                               [this](bool on) { s_.isProtected = on; }, "chat-perms-protected"),
                    Gtk::PACK_SHRINK);
    col->pack_start(*switchRow("允许表情回应", std::nullopt, s_.reactions, true, [this](bool on) { s_.reactions = on; },
                               "chat-perms-reactions"),
                    Gtk::PACK_SHRINK);
    setContent(scrolled(col));
  }

  // Every tap sends: no busy state.
  void save() {
    // The body is made at the tap, so switches moved while the request runs do not change what was
    // sent.
    Json body = s_.body();
    detach(send(this, life_.guard(), ctx_, chatId_, std::move(body)));
  }
  // Static, with the page passed as a plain pointer beside its guard, so nothing reads the page
  // through this after it has closed. On success patchAndClose removes the page; a refusal leaves
  // it open with the draft intact.
  static Task<void> send(PermissionsPage* page, WeakGuard guard, PageContext ctx, int64_t chatId, Json body) {
    Task<std::optional<ApiException>> sent = patchAndClose(page, guard, chatId, std::move(body));
    const std::optional<ApiException> refused = co_await sent;
    if (refused && guard) ctx.snack(refused->message);
  }

  PageContext ctx_;
  int64_t chatId_;
  std::string type_;
  Settings s_ = Settings::from(Json::object());
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace

void openPermissions(const PageContext& ctx, int64_t chatId) {
  detach(ctx.push(Gtk::make_managed<PermissionsPage>(ctx, chatId)));
}

// ---- invite links, join requests, the banned

namespace {

// Writes the picked row's index into chosen, held by reference: it must outlive the combo box and
// index the same list of choices.
Gtk::Widget* dropDown(const std::vector<InviteChoice>& choices, size_t& chosen, const std::string& cls) {
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  for (const InviteChoice& c : choices) combo->append(c.label);
  combo->set_active(static_cast<int>(chosen));
  // GTK reports -1 when no row is active; that becomes 0, the first choice, instead of a huge
  // index.
  combo->signal_changed().connect([combo, &chosen] { chosen = static_cast<size_t>(std::max(0, combo->get_active_row_number())); });
  combo->get_style_context()->add_class(cls);
  return combo;
}

// What the dialog's controls write into. expiry and limit are positions in inviteExpiries() and
// inviteLimits(), not times or counts, so 0 is the first entry of each.
struct NewInviteForm {
  size_t expiry = 0, limit = 0;
  bool approval = false;
  std::string nameText;  // kept as typed: the field goes with the dialog
};

using InvitesPage = ListPage<Json>;

// Asks for the settings of a new link in a dialog, then creates it through the list's state. The
// state is held weakly because the page may close while the dialog is open.
Task<void> createInvite(PageContext ctx, std::weak_ptr<InvitesPage::State> weak, int64_t chatId) {
  // Shared between this coroutine and the control handlers, so the values can still be read after
  // the dialog has closed.
  auto form = std::make_shared<NewInviteForm>();
  auto* col = vbox(10);
  auto labelled = [&](const std::string& label, Gtk::Widget* w) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(*Gtk::make_managed<KvLabel>(label, brand::kvSans(14, {KvRole::ink})), Gtk::PACK_SHRINK);
    row->pack_end(*w, Gtk::PACK_SHRINK);
    col->pack_start(*row, Gtk::PACK_SHRINK);
  };
  labelled("有效期", dropDown(inviteExpiries(), form->expiry, "chat-invite-expiry"));
  labelled("可用次数", dropDown(inviteLimits(), form->limit, "chat-invite-limit"));
  auto* sw = selfSwitch(false, [form](bool on) { form->approval = on; }, "要管理员审批");
  sw->get_style_context()->add_class("chat-invite-approval");
  labelled("要管理员审批", sw);
  auto* name = Gtk::make_managed<KvField>("名称(可选)");
  name->setLimit(32, true);
  name->get_style_context()->add_class("chat-invite-name");
  // The text is copied at each keystroke, as the field may be gone by the time the answer arrives.
  name->signal_changed().connect([name, form] { form->nameText = name->get_text().raw(); });
  col->pack_start(*name, Gtk::PACK_SHRINK);
  col->show_all();
  Returns<bool> result;
  auto* title = Gtk::make_managed<KvLabel>("新建邀请链接", brand::kvSans(18, {KvRole::ink, 600}));
  title->set_xalign(0);
  // Both buttons close the same result, one with false and one with true; showDialog hands that
  // value back.
  auto* dialog = Gtk::make_managed<KvDialog>(title, *col, std::vector<Gtk::Widget*>{
      kvButton("取消", "text", [result] { result.close(false); }), kvButton("创建", "filled", [result] { result.close(true); })}, true);
  dialog->get_style_context()->add_class("chat-invite-dialog");
  dialog->show_all();
  const overlay::DialogOptions o;
  Task<std::optional<bool>> asking = ctx.overlay().showDialog(dialog, result, o);
  const std::optional<bool> yes = co_await asking;
  auto s = weak.lock();
  // Stops on cancel and also when the dialog gives no answer, since an empty optional is not equal
  // to true.
  if (yes != true || !s) co_return;
  // The clock is read after the confirmation, so time spent in the dialog does not shorten the
  // link's life.
  const NewInvite n = newInviteAt(form->nameText, form->expiry, form->limit, form->approval, kv_clock::now());
  Task<void> sent = s->change([chatId, n](chat::ChatApi& api) -> Task<void> {
    Task<Json> call = api.createInvite(chatId, n.requiresApproval, n.expiry, n.title, n.usageLimit);
    co_await call;
  });
  co_await sent;
}

// One link with its state and menu. A revoked link is struck through, drawn in a paler colour and
// has no menu, so it cannot be copied or revoked again from here.
Gtk::Widget* inviteRow(InvitesPage& page, int64_t chatId, const Json& link) {
  const bool revoked = L::flag(L::at(link, "revoked"));
  const std::string url = L::_str(L::at(link, "url"));
  auto* title = Gtk::make_managed<KvLabel>(url, brand::kvSans(15, {revoked ? KvRole::tertiary : KvRole::ink}));
  title->oneLine();
  title->set_xalign(0);
  if (revoked) {
    auto attrs = Pango::AttrList();
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(strike);
    title->set_attributes(attrs);
    title->get_style_context()->add_class("chat-invite-struck");
  }
  auto* sub = Gtk::make_managed<KvLabel>(inviteSubtitle(link), brand::kvSans(12, {KvRole::secondary}));
  sub->set_xalign(0);
  sub->get_style_context()->add_class("chat-invite-subtitle");
  auto* texts = vbox(2);
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->set_margin_start(18);
  line->set_margin_end(8);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  line->pack_start(*Gtk::make_managed<KvIcon>(revoked ? "link_off" : "link", 22, revoked ? KvRole::tertiary : KvRole::accent),
                   Gtk::PACK_SHRINK);
  line->pack_start(*texts, true, true);
  if (!revoked) {
    const std::string code = L::_str(L::at(link, "code"));
    const bool primary = L::flag(L::at(link, "is_primary"));
    auto* menu = Gtk::make_managed<Gtk::Menu>();
    auto item = [&](const std::string& label, std::function<void()> fn, const std::string& cls) {
      auto* i = Gtk::make_managed<Gtk::MenuItem>(label);
      i->signal_activate().connect(std::move(fn));
      i->get_style_context()->add_class(cls);
      menu->append(*i);
    };
    // The handlers get their own copies of the context and the url, so they do not depend on link,
    // which is only borrowed for this call.
    PageContext ctx = page.ctx;
    item("复制", [ctx, url] { clipboard::setText(url); ctx.snack("已复制"); }, "chat-invite-copy");
    // No share sheet on this desktop: sharing copies.
    item("分享", [ctx, url] { clipboard::setText(url); ctx.snack("已复制"); }, "chat-invite-share");
    // Both labels run the same revokeInvite call; for the primary link the wording says that a new
    // one takes its place.
    item(primary ? "换一个新链接" : "作废", [&page, chatId, code] {
      page.run([chatId, code](chat::ChatApi& api) { return api.revokeInvite(chatId, code); });
    }, "chat-invite-revoke");
    menu->show_all();
    auto* more = Gtk::make_managed<Gtk::MenuButton>();
    more->set_popup(*menu);
    more->set_relief(Gtk::RELIEF_NONE);
    more->add(*Gtk::make_managed<KvIcon>("more_vert", 20, KvRole::secondary));
    more->get_style_context()->add_class("chat-invite-menu");
    line->pack_start(*more, Gtk::PACK_SHRINK);
  }
  auto* box = vbox();
  box->get_style_context()->add_class("chat-invite-row");
  box->pack_start(*line, Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

void openInviteLinks(const PageContext& ctx, int64_t chatId) {
  // The url and code are copied out of each row while drawing, so the menus keep no reference into
  // the list.
  auto draw = [chatId](InvitesPage& page, const std::vector<Json>& rows) -> Gtk::Widget* {
    auto* col = vbox();
    for (const Json& link : rows) col->pack_start(*inviteRow(page, chatId, link), Gtk::PACK_SHRINK);
    return scrolled(col);
  };
  InvitesPage::State::Loader load = [chatId](chat::ChatApi& api) { return api.invites(chatId); };
  // The button is made before the page, which takes it in its constructor, so its handler can only
  // be set afterwards.
  auto* fab = Gtk::make_managed<KvIconButton>("add_link", nullptr, KvIconButtonOpts{.tooltip = "新建邀请链接", .color = KvRole::accent, .size = 26});
  fab->get_style_context()->add_class("chat-invite-new");
  auto* page = Gtk::make_managed<InvitesPage>(ctx, "邀请链接", "chat-invites-page", load, draw, fab);
  // The raw page pointer is fine here because the button lives inside that page. createInvite gets
  // a weak pointer to the state and does not keep the list alive.
  fab->setOnTap([page, chatId] { detach(createInvite(page->ctx, page->state, chatId)); });
  detach(ctx.push(page));
}

void openJoinRequests(const PageContext& ctx, int64_t chatId) {
  using Page = ListPage<chat::JoinRequest>;
  auto draw = [chatId](Page& page, const std::vector<chat::JoinRequest>& rows) -> Gtk::Widget* {
    // Reached only after loading, so an empty list really means there are no requests.
    if (rows.empty()) return centred("没有待处理的申请", "chat-requests-empty");
    auto* col = vbox();
    for (const chat::JoinRequest& r : rows) {
      const chat::ChatUser& u = r.user;
      const std::string& about = r.about;
      const int64_t userId = u.id;
      // Both buttons share this through copies. It captures the user's id and not the row, which
      // is replaced when the list is drawn again.
      auto decide = [&page, chatId, userId](bool approve) {
        page.run([chatId, userId, approve](chat::ChatApi& api) { return api.decideJoin(chatId, userId, approve); });
      };
      auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      auto* no = Gtk::make_managed<KvIconButton>("close", [decide] { decide(false); }, KvIconButtonOpts{.tooltip = "拒绝", .color = KvRole::red});
      no->get_style_context()->add_class("chat-request-reject");
      auto* yes = Gtk::make_managed<KvIconButton>("check", [decide] { decide(true); }, KvIconButtonOpts{.tooltip = "通过", .color = KvRole::green});
      yes->get_style_context()->add_class("chat-request-approve");
      buttons->pack_start(*no, Gtk::PACK_SHRINK);
      buttons->pack_start(*yes, Gtk::PACK_SHRINK);
      // Without a text from the applicant the row gets no subtitle, rather than an empty line.
      col->pack_start(*personRow(u, about.empty() ? std::nullopt : std::optional(about), buttons, nullptr, "chat-request-row"),
                      Gtk::PACK_SHRINK);
    }
    return scrolled(col);
  };
  Page::State::Loader load = [chatId](chat::ChatApi& api) { return api.joinRequests(chatId); };
  detach(ctx.push(Gtk::make_managed<Page>(ctx, "入群申请", "chat-requests-page", load, draw)));
}

void openBanned(const PageContext& ctx, int64_t chatId) {
  using Page = ListPage<chat::ChatMember>;
  // Lists banned people, each with a button that lifts the ban through the page's state, which
  // then loads the list again.
  auto draw = [chatId](Page& page, const std::vector<chat::ChatMember>& rows) -> Gtk::Widget* {
    if (rows.empty()) return centred("没有封禁的人", "chat-banned-empty");
    auto* col = vbox();
    for (const chat::ChatMember& r : rows) {
      const chat::ChatUser& u = r.user;
      const int64_t userId = u.id;
      auto* unban = textAction("解封", "chat-unban", [&page, chatId, userId] {
        // A coroutine with captures: the ids are read from the closure, which has to last until
        // the call is done.
        page.run([chatId, userId](chat::ChatApi& api) -> Task<void> {
          Task<Json> call = api.memberAction(chatId, userId, "unban");
          co_await call;
        });
      });
      col->pack_start(*personRow(u, std::nullopt, unban, nullptr, "chat-banned-row"), Gtk::PACK_SHRINK);
    }
    return scrolled(col);
  };
  Page::State::Loader load = [chatId](chat::ChatApi& api) { return api.memberRows(chatId, "", "banned"); };
  detach(ctx.push(Gtk::make_managed<Page>(ctx, "已封禁", "chat-banned-page", load, draw)));
}

// ---- restriction dialog

Task<std::optional<Restriction>> pickRestriction(PageContext ctx, Gtk::Widget& context) {
  // Set up before the wait: context is a plain reference and may be destroyed while the dialog is
  // open, so afterwards only the watch is asked.
  WidgetWatch watch(context);
  auto perms = std::make_shared<Json>(restrictionDefaults());
  // A position in restrictionDurations(), so the second entry is preselected; that list needs at
  // least two.
  auto choice = std::make_shared<size_t>(1);
  auto* col = vbox();
  for (const Perm& p : memberPerms()) {
    auto* check = Gtk::make_managed<Gtk::CheckButton>(std::string("可以") + p.label);
    // The box is set before its handler is connected, so filling in the default does not count as
    // a tap. The key must be present in the defaults, as get<bool> throws on null.
    check->set_active((*perms)[p.key].get<bool>());
    const std::string key = p.key;
    check->signal_toggled().connect([check, perms, key] { (*perms)[key] = check->get_active(); });
    check->get_style_context()->add_class("chat-restrict-" + key);
    col->pack_start(*check, Gtk::PACK_SHRINK);
  }
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  Gtk::RadioButton::Group group;
  const auto& durations = restrictionDurations();
  for (size_t i = 0; i < durations.size(); ++i) {
    auto* radio = Gtk::make_managed<Gtk::RadioButton>(group, durations[i].label);
    // The first radio of a group starts active; setting the second one turns it off. Its handler
    // then runs but writes nothing, and *choice stays 1.
    radio->set_active(i == *choice);
    radio->signal_toggled().connect([radio, choice, i] {
      // A change of radio fires twice, for the one switched off and the one switched on. Only the
      // active one may write its index.
      if (radio->get_active()) *choice = i;
    });
    radio->get_style_context()->add_class("chat-restrict-duration-" + std::to_string(i));
    col->pack_start(*radio, Gtk::PACK_SHRINK);
  }
  col->show_all();
  Returns<bool> result;
  auto* title = Gtk::make_managed<KvLabel>("限制发言", brand::kvSans(18, {KvRole::ink, 600}));
  title->set_xalign(0);
  auto* dialog = Gtk::make_managed<KvDialog>(title, *col, std::vector<Gtk::Widget*>{
      kvButton("取消", "text", [result] { result.close(false); }), kvButton("限制", "filled", [result] { result.close(true); })}, true);
  dialog->get_style_context()->add_class("chat-restrict-dialog");
  dialog->show_all();
  const overlay::DialogOptions o;
  Task<std::optional<bool>> asking = ctx.overlay().showDialog(dialog, result, o);
  const std::optional<bool> yes = co_await asking;
  if (yes != true || !watch.shown()) co_return std::nullopt;
  // The chosen duration is counted from the confirmation, not from the opening of the dialog.
  co_return restrictionAt(*perms, *choice, kv_clock::now());
}

// ---- the multi-select picker

namespace {

// Lets the user pick several people. people_ is what was loaded, shown_ what passes the search,
// selected_ the picked ids. The selection does not depend on the filter: someone picked stays
// picked when a new search hides their row.
class ContactsMultiPage : public AdminPage {
 public:
  ContactsMultiPage(const std::string& title, std::vector<int64_t> leaveOut, Result<std::vector<int64_t>> out)
      : AdminPage(title, {textAction("确定", "chat-pick-ok", [this] { confirm(); })}, "chat-pick-page"),
        title_(title), leaveOut_(std::move(leaveOut)), out_(std::move(out)), ok_(action(0)) {
    search_ = Gtk::make_managed<KvField>("搜索", true);
    search_->set_icon_from_icon_name("edit-find-symbolic");
    search_->get_style_context()->add_class("chat-pick-search");
    // Typing rebuilds only list_. The search field sits outside it, so it keeps its focus and
    // cursor.
    search_->signal_changed().connect([this] {
      query_ = text::trim(search_->get_text().raw());
      redraw_.schedule();
    });
    auto* col = vbox();
    col->pack_start(*page_kit::padded(*search_, 18, 8), Gtk::PACK_SHRINK);
    list_ = vbox();
    col->pack_start(*list_, true, true);
    col->show_all();
    setContent(col);
    // Draws the spinner, as people_ is still empty, before the load starts.
    redraw();
    detach(load(this, life_.guard(), leaveOut_));
  }
  const std::vector<int64_t>& selected() const { return selected_; }

 private:
  // Fetches the contacts and joins them with people from the held chats. Contacts are optional:
  // without an api, or when the call fails, the list is made from the chats alone.
  static Task<void> load(ContactsMultiPage* page, WeakGuard guard, std::vector<int64_t> leaveOut) {
    std::vector<chat::ChatUser> contacts;
    if (std::shared_ptr<chat::ChatApi> api = storeApi()) {
      try {
        Task<std::vector<chat::ChatUser>> call = api->contacts();
        contacts = co_await call;
      } catch (...) {
      }
    }
    // First use of page after the await, so the guard must be asked before it.
    if (!guard) co_return;
    page->people_ = pickablePeople(contacts, chat::ChatStore::instance().sortedChats(), leaveOut);
    page->redraw_.schedule();
  }

  void drawTitle() {
    // The title carries the number picked, so it is built anew from title_ each time; the confirm
    // button works only with at least one person.
    page_kit::titleOf(bar())->setText(pickerTitle(title_, selected_.size()));
    ok_->set_sensitive(!selected_.empty());
  }
  void redraw() {
    drawTitle();
    // The old list is about to be replaced, so the pointer is cleared first and no tap can update
    // a row in it.
    lazy_ = nullptr;
    // No value means still loading; an empty vector means loaded with nobody to pick, which is
    // handled below.
    if (!people_) {
      page_kit::replace(*list_, page_kit::spinner());
      return;
    }
    shown_.clear();
    for (const auto& u : *people_)
      if (passesFilter(u, query_)) shown_.push_back(u);
    if (shown_.empty()) {
      page_kit::replace(*list_, centred("没有可选的人。先加联系人,或者用邀请链接", "chat-pick-empty"));
      return;
    }
    // Rows are made on demand and look up shown_ by index, so shown_ may change only here, where
    // the list is rebuilt with it.
    auto* lazy = Gtk::make_managed<lazy_list::LazyList>(shown_.size(), [this](size_t i) -> Gtk::Widget* {
      const chat::ChatUser& u = shown_[i];
      const bool on = std::find(selected_.begin(), selected_.end(), u.id) != selected_.end();
      auto* mark = Gtk::make_managed<KvIcon>(on ? "check_circle" : "radio_button_unchecked", 22,
                                             on ? KvRole::accent : KvRole::tertiary);
      const int64_t id = u.id;
      // Only the tapped row changes: the list keeps its place.
      return personRow(u, u.lastSeen.label(), mark, [this, id, i] {
        toggleSelected(selected_, id);
        drawTitle();
        if (lazy_) lazy_->updateRow(i);
      }, on ? "chat-pick-row-on" : "chat-pick-row");
    });
    lazy_ = lazy;
    page_kit::replace(*list_, lazy);
    list_->show_all();
  }

  void confirm() {
    // Keeps the rule that a result, when there is one, has at least one id.
    if (selected_.empty()) return;
    *out_ = selected_;
    if (auto* nav = navigator::of(*this)) nav->removeRoute(*this);
  }

  std::string title_;
  std::vector<int64_t> leaveOut_;
  Result<std::vector<int64_t>> out_;
  Gtk::Widget* ok_;
  KvField* search_;
  Gtk::Box* list_;
  lazy_list::LazyList* lazy_ = nullptr;
  std::string query_;
  // Empty until the load is done, which is how redraw tells loading from having nobody to show.
  std::optional<std::vector<chat::ChatUser>> people_;
  std::vector<chat::ChatUser> shown_;
  std::vector<int64_t> selected_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace

// Shows the picker and waits for it to close. The result is the picked ids, or nothing when the
// user goes back without confirming.
Task<std::optional<std::vector<int64_t>>> pickContactsMulti(PageContext ctx, std::string title, std::vector<int64_t> leaveOut) {
  auto out = std::make_shared<std::optional<std::vector<int64_t>>>();
  Task<void> shown = ctx.push(Gtk::make_managed<ContactsMultiPage>(title, std::move(leaveOut), out));
  co_await shown;
  co_return *out;
}

// ---- editing the chat

namespace {

// Edits name, description, photo and public link. The text fields hold what is typed until save
// copies it into the draft e_; the photo and the public switch write into e_ directly.
class EditChatPage : public AdminPage {
 public:
  EditChatPage(const PageContext& ctx, int64_t chatId, const chat::ChatInfo& c)
      : AdminPage(c.isChannel() ? "编辑频道" : "编辑群", {textAction("保存", "chat-edit-save", [this] { save(); })},
                  "chat-edit-page"),
        ctx_(ctx), chatId_(chatId), channel_(c.isChannel()), save_(action(0)) {
    e_.title = c.title;
    e_.about = c.about;
    e_.username = c.username.value_or("");
    // A chat counts as public exactly when it has a username.
    e_.isPublic = c.username.has_value();
    e_.photo = c.photo;
    auto* col = vbox(10);
    avatarSlot_ = vbox();
    col->pack_start(*avatarSlot_, Gtk::PACK_SHRINK);
    auto field = [&](const std::string& label, Gtk::Widget& w) {
      auto* l = Gtk::make_managed<KvLabel>(label, brand::kvSans(13, {KvRole::secondary}));
      l->set_xalign(0);
      auto* f = vbox(4);
      f->set_margin_start(18);
      f->set_margin_end(18);
      f->pack_start(*l, Gtk::PACK_SHRINK);
      f->pack_start(w, Gtk::PACK_SHRINK);
      col->pack_start(*f, Gtk::PACK_SHRINK);
    };
    title_ = Gtk::make_managed<KvField>("");
    title_->setLimit(128, true);
    title_->set_text(e_.title);
    title_->get_style_context()->add_class("chat-edit-title");
    // Connected after the text is set, so filling the field does not draw the avatar early. Later
    // each edit redraws it, since the avatar is made from the name as well as the photo.
    title_->signal_changed().connect([this] { drawAvatar(); });
    field("名称", *title_);
    about_ = Gtk::make_managed<KvTextArea>("", KvTextAreaOpts{.lines = 1, .maxLines = 3, .maxChars = 255, .counter = true});
    about_->setText(e_.about);
    about_->get_style_context()->add_class("chat-edit-about");
    field("简介", *about_);
    publicSlot_ = vbox();
    col->pack_start(*publicSlot_, Gtk::PACK_SHRINK);
    username_ = Gtk::make_managed<KvField>("");
    username_->set_text(e_.username);
    username_->get_style_context()->add_class("chat-edit-username");
    auto* prefix = Gtk::make_managed<KvLabel>(publicLinkPrefix(), brand::kvSans(14, {KvRole::secondary}));
    linkRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    linkRow_->pack_start(*prefix, Gtk::PACK_SHRINK);
    linkRow_->pack_start(*username_, true, true);
    auto* linkField = vbox(4);
    linkField->set_margin_start(18);
    linkField->set_margin_end(18);
    auto* linkLabel = Gtk::make_managed<KvLabel>("链接", brand::kvSans(13, {KvRole::secondary}));
    linkLabel->set_xalign(0);
    linkField->pack_start(*linkLabel, Gtk::PACK_SHRINK);
    linkField->pack_start(*linkRow_, Gtk::PACK_SHRINK);
    linkField_ = linkField;
    col->pack_start(*linkField, Gtk::PACK_SHRINK);
    setContent(scrolled(col));
    drawAvatar();
    // Must come after scrolled(), whose show_all would make the link field of a private chat
    // visible again.
    drawPublic();
  }
 private:
  // Builds the avatar anew from the typed name and the draft photo. It reads title_, so that field
  // has to exist before the first call.
  void drawAvatar() {
    kvClear(*avatarSlot_);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*Gtk::make_managed<chat::ChatAvatar>(title_->get_text().raw(), e_.photo, 88));
    auto* badge = Gtk::make_managed<KvIcon>("photo_camera", 18, KvRole::accent);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_END);
    overlay->add_overlay(*badge);
    // A decorative overlay child takes no input: the tap reaches the avatar's button.
    overlay->set_overlay_pass_through(*badge, true);
    auto* tap = Gtk::make_managed<KvTap>([this] {
      // A tap during an upload or a save is ignored, so two photos are not uploaded at once.
      if (!busy_) detach(pickPhoto(this, life_.guard()));
    });
    tap->add(*overlay);
    tap->set_halign(Gtk::ALIGN_CENTER);
    tap->get_style_context()->add_class("chat-edit-avatar");
    avatarSlot_->pack_start(*tap, Gtk::PACK_SHRINK);
    avatarSlot_->show_all();
  }
  void drawPublic() {
    kvClear(*publicSlot_);
    publicSlot_->pack_start(*switchRow(channel_ ? "公开频道" : "公开群", std::string("公开后任何人都能搜到、用链接加入(要先完成实名认证)"),
                                       e_.isPublic, true, [this](bool on) {
                                         // Only shows or hides the link field; the typed username
                                         // stays and returns when the switch is turned on again.
                                         e_.isPublic = on;
                                         linkField_->set_visible(on);
                                       }, "chat-edit-public"),
                            Gtk::PACK_SHRINK);
    publicSlot_->show_all();
    linkField_->show_all();
    // show_all has just shown the field, so its real visibility is set last.
    linkField_->set_visible(e_.isPublic);
  }
  // Covers the photo upload and the save. Saving during an upload would send the old photo, so the
  // button is off and save() checks busy_ as well.
  void setBusy(bool b) {
    busy_ = b;
    save_->set_sensitive(!b);
  }

  // Picks an image and uploads it at once, but only its url goes into the draft: the chat changes
  // when the user saves.
  static Task<void> pickPhoto(EditChatPage* self, WeakGuard guard) {
    Task<std::optional<std::string>> picking = evidence_photo::pickImage(self->ctx_);
    const std::optional<std::string> path = co_await picking;
    // Nothing was picked, or the page closed while the picker was open; busy has not been set yet,
    // so there is nothing to undo.
    if (!path || !guard) co_return;
    self->setBusy(true);
    try {
      Task<std::string> upload = uploadChatPhoto(*path);
      std::string url = co_await upload;
      if (guard) {
        self->e_.photo = std::move(url);
        self->drawAvatar();
      }
    } catch (const ApiException& e) {
      // A refused upload leaves the earlier photo in the draft.
      if (guard) self->ctx_.snack(e.message);
    }
    if (guard) self->setBusy(false);
  }

  void save() {
    if (busy_) return;
    e_.title = title_->get_text().raw();
    e_.about = about_->text();
    e_.username = username_->get_text().raw();
    const chat::ChatPtr held = heldChat(chatId_);
    // The photo the chat holds now is passed beside the draft, read at the save and not when the
    // page opened. If the chat is no longer held, an empty string stands in for it.
    Json body = editBody(e_, held ? held->photo : "");
    setBusy(true);
    detach(send(this, life_.guard(), ctx_, chatId_, std::move(body)));
  }
  // Sends the draft; patchAndClose closes the page on success. After a refusal the page stays, so
  // the user can correct the fields and save again.
  static Task<void> send(EditChatPage* self, WeakGuard guard, PageContext ctx, int64_t chatId, Json body) {
    Task<std::optional<ApiException>> sent = patchAndClose(self, guard, chatId, std::move(body));
    const std::optional<ApiException> refused = co_await sent;
    if (refused && guard) {
      // Going public can be refused for lack of identity verification. That message stays on
      // screen with a button leading there, while other refusals show as a plain snack.
      if (needsIdentity(refused->message)) {
        overlay::SnackOptions o;
        o.persist = true;
        o.actionLabel = "去认证";
        // Captures its own copy of ctx, because the bar may be tapped long after this coroutine
        // has ended.
        o.onAction = [ctx] { ctx.dest().profile.identity(ctx); };
        ctx.overlay().showSnackbar(refused->message, std::move(o));
      } else {
        ctx.snack(refused->message);
      }
    }
    // Asked again, since the page may be gone by now, either closed on success or left by the
    // user.
    if (guard) self->setBusy(false);
  }

  PageContext ctx_;
  int64_t chatId_;
  bool channel_;
  Edit e_;
  bool busy_ = false;
  Gtk::Widget* save_;
  Gtk::Box* avatarSlot_;
  Gtk::Box* publicSlot_;
  Gtk::Box* linkRow_;
  Gtk::Widget* linkField_;
  KvField* title_;
  KvTextArea* about_;
  KvField* username_;
};

}  // namespace

void openEditChat(const PageContext& ctx, int64_t chatId) {
  const chat::ChatPtr c = heldChat(chatId);
  // The form is filled from the held chat, so without one no page opens. The page copies what it
  // needs and keeps no reference to it.
  if (!c) return;
  detach(ctx.push(Gtk::make_managed<EditChatPage>(ctx, chatId, *c)));
}

}  // namespace chat_admin
