/*
 * Draws the token page and runs its dialogs. The constructor builds the fixed parts once, and
 * redraw() refills only list_ from the state, at first directly and later when the state emits
 * changed. Buttons start detached coroutines that can outlive the page, so these keep their own
 * shared_ptr to the state and ask mounted() before they touch the page again. Issuing runs from
 * askIssue() through the state's issue() to showOnce() and then a reload, with draft_ carrying the
 * choices over a failed attempt.
 */
#include "app/agent_tokens/agent_tokens_page.h"

#include "runtime/clipboard.h"
#include "runtime/url_launcher.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/lenient.h"

using kit_bits::text;
using page_kit::make;
using namespace agent_tokens;

namespace {

constexpr const char* kIntro1 =
    "签发令牌时勾它能做哪几件事:「点餐」能找店、比价、把单创建到「待支付」为止;「发视频」能把视频投成稿件、提交审核。\n";
// Kept apart from its neighbours because the constructor wraps just this part in a bold span.
constexpr const char* kIntro2 = "付款那一下在你手里";
constexpr const char* kIntro3 =
    " —— 不管勾了哪几项,助手都没有支付能力,这是平台在服务端拦住的,不是靠它自觉。\n\n同样做不到:退款、改地址、动地址簿、提申诉、提现。\n"
    "所以就算这串令牌泄露了,对方最多替你创建一张 15 分钟后自动关闭的待付单;勾了「发视频」的,还能以你的名义投稿,但要平台的人审过才发得出去,也删不了你的稿。";
constexpr const char* kConfigHelp =
    "贴进电脑上助手的 MCP 配置里,把 /绝对路径/server.py 换成 server.py 在你电脑上的位置(从开源仓库单独下载那一个文件就行)。步骤见这一页的「操作说明」。";

// The margin is set on the child itself, so the frame's fill shows as a 10 pixel border around it.
// The caller's widget is changed by this and should not be given a margin of its own.
Gtk::Widget* boxed(Gtk::Widget& child, double radius) {
  child.property_margin() = 10;
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  look.radius = radius;
  return make<kit_bits::Framed>(child, look);
}

void redText(Gtk::Widget& w, const Gtk::Widget& context) {
  auto css = Gtk::CssProvider::create();
  // The colour is written into the CSS as a fixed value when this runs. card() calls it again for
  // each new button, so a redraw picks up the palette of that moment.
  css->load_from_data("button, button label { color: " + kv_style::paletteOf(context).red.css() + "; }");
  // One step above the application priority, so that this rule wins over the application's own
  // button colours.
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Widget* chips(const std::vector<std::string>& labels, std::optional<KvColor> outline) {
  auto* wrap = make<KvWrapBox>(6);
  for (const auto& l : labels) wrap->add(*make<KvChip>(l, KvChipOpts{.outlineColor = outline, .dense = true}));
  return wrap;
}

std::string nameOf(const Json& token) { return lenient::textOr(token, "name"); }

}  // namespace

AgentTokensPage::AgentTokensPage(const PageContext& ctx)
    : KvPageScaffold(*page_kit::column(), KvPageOpts{.appBar = page_kit::backBar("AI 助手")}),
      ctx_(ctx),
      state_(std::make_shared<AgentTokensState>(ctx.api())) {
  get_style_context()->add_class("agent-tokens-page");
  auto* content = page_kit::column(14);
  page_kit::padded(*content, 16, 16);
  // What an assistant cannot do, above everything.
  auto* info = page_kit::column(6);
  info->pack_start(*text("助手花不掉你的钱", 14, KvRole::ink, 700), false, false);
  auto* intro = text("", 12, KvRole::secondary);
  intro->setStyle(brand::kvSans(12, {KvRole::secondary, 400, 1.7}));
  // The three texts are escaped because the result is parsed as Pango markup, where a bare "&" or
  // "<" would break the whole label.
  const std::string markup = Glib::Markup::escape_text(kIntro1) + "<span weight=\"600\" foreground=\"" +
                             kv_style::paletteOf(*content).ink.css() + "\">" + Glib::Markup::escape_text(kIntro2) +
                             "</span>" + Glib::Markup::escape_text(kIntro3);
  intro->set_markup(markup);
  info->pack_start(*intro, false, false);
  content->pack_start(*boxed(*info, 10), false, false);
  list_ = page_kit::column(10);
  content->pack_start(*list_, false, false);
  auto* guide = make<KvEntryTile>("操作说明", KvEntryTileOpts{.icon = "menu_book",
                                                           .subtitle = "怎么把令牌接进你的助手(在浏览器里打开)",
                                                           .onTap = [this] { detach(openGuide()); }});
  guide->get_style_context()->add_class("agent-guide");
  content->pack_start(*make<KvEntryGroup>(std::vector<Gtk::Widget*>{guide}), false, false);
  pull_ = pullScrolledBody(static_cast<Gtk::Box&>(body()), *content, [this] { detach(reload()); });
  // The signal only schedules a redraw. The handler captures this bare, as the redraw belongs to
  // the page.
  state_->changed.connect([this] { redraw_.schedule(); });
  // Captures a copy of ctx, since the constructor's reference may be gone by the time a message
  // comes.
  state_->snack.connect([ctx](const std::string& m) { ctx.snack(m, 4000); });
  // Nothing is loaded yet, so this first pass puts up the spinner before the request starts.
  redraw();
  detach(state_->load());
}

// Coroutines still waiting keep the state alive through their own pointers. After this call they
// find mounted() false and leave without touching the destroyed page.
AgentTokensPage::~AgentTokensPage() { state_->unmount(); }

Task<void> AgentTokensPage::reload() {
  Task<void> load = reloadUnderPull(state_, pull_);
  co_await std::move(load);
}

// A revoked token keeps its card but gets a paler name, outlined chips and no revoke button.
Gtk::Widget* AgentTokensPage::card(const Json& token) {
  const bool gone = revoked(token);
  auto* r = page_kit::row(10);
  auto* words = page_kit::column(6);
  auto* name = text(nameOf(token), 15, gone ? KvRole::tertiary : KvRole::ink, 600, 1);
  words->pack_start(*name, false, false);
  words->pack_start(*chips(scopeLabelsOf(token), gone ? std::optional<KvColor>(kv_style::paletteOf(*r).secondary) : std::nullopt),
                    false, false);
  auto* usage = text(usageLine(token), 12, KvRole::secondary, 400, 1);
  usage->get_style_context()->add_class("agent-token-usage");
  words->pack_start(*usage, false, false);
  r->pack_start(*words, true, true);
  if (!gone) {
    // The handler copies the token, because the parameter refers into the state's list, which a
    // later load() replaces.
    auto* revoke = kvButton("吊销", "text", [this, token] { detach(this->revoke(token)); });
    revoke->get_style_context()->add_class("agent-token-revoke");
    redText(*revoke, *r);
    revoke->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*revoke, false, false);
  }
  auto* c = make<KvCard>(*r);
  c->get_style_context()->add_class("agent-token-card");
  // Gives each card a widget name made from its id: id 7 becomes "agent-token-7".
  c->set_name("agent-token-" + std::to_string(lenient::integerOr(token, "id")));
  return c;
}

// Empties list_ and builds it again from the state. An error comes first, above whatever list is
// held, because a failed reload does not discard the tokens loaded before.
void AgentTokensPage::redraw() {
  kvClear(*list_);
  const AgentTokensState& s = *state_;
  if (!s.error().empty()) {
    auto* e = text(s.error(), 13, KvRole::red);
    e->get_style_context()->add_class("agent-tokens-error");
    list_->pack_start(*e, false, false);
  }
  // No list at all means that no load has succeeded yet, which is different from a loaded list
  // with nothing in it. The early return also holds back the issue button.
  if (!s.tokens()) {
    list_->pack_start(*page_kit::spinner(), false, false);
    list_->show_all();
    return;
  }
  if (s.tokens()->empty()) {
    auto* none = text("还没有接入任何助手", 13, KvRole::tertiary);
    none->set_halign(Gtk::ALIGN_CENTER);
    list_->pack_start(*none, false, false);
  }
  for (const Json& t : *s.tokens()) list_->pack_start(*card(t), false, false);
  auto* issue = kvButton("+ 签发一个新令牌", "outlined", [this] { detach(create()); });
  issue->get_style_context()->add_class("agent-token-issue");
  list_->pack_start(*issue, false, false);
  // The activity button is offered only when the account has at least one token, revoked ones
  // included.
  if (!s.tokens()->empty()) {
    auto* activity = kvButton("看看助手做过什么", "text", [this] { detach(showActivity()); });
    activity->get_style_context()->add_class("agent-activity");
    activity->set_halign(Gtk::ALIGN_START);
    list_->pack_start(*activity, false, false);
  }
  // GTK 3 widgets start hidden, so the rows just added need this to appear.
  list_->show_all();
}

// Runs one issue from the form to the reloaded list. ctx is copied into the coroutine because the
// page, and ctx_ with it, may be destroyed during a wait.
Task<void> AgentTokensPage::create() {
  std::shared_ptr<AgentTokensState> state = state_;
  const PageContext ctx = ctx_;
  Task<std::optional<IssueForm>> asking = agent_tokens_page::askIssue(ctx, draft_);
  std::optional<IssueForm> form = co_await std::move(asking);
  // Past this check the page still exists, which is what makes it possible to write draft_ below.
  // A cancelled dialog leaves the earlier draft as it was.
  if (!form || !state->mounted()) co_return;
  // Has to come before the form is moved into issue(). When the request fails, the next dialog
  // opens with this name and these ticks.
  draft_ = *form;
  Task<std::optional<Issued>> issuing = state->issue(std::move(*form));
  std::optional<Issued> issued = co_await std::move(issuing);
  if (!issued || !state->mounted()) co_return;
  // The token exists now, so the next dialog starts from the default form: no name, with "order"
  // ticked.
  draft_ = IssueForm{};
  Task<void> shown = agent_tokens_page::showOnce(ctx, std::move(*issued));
  co_await std::move(shown);
  if (!state->mounted()) co_return;
  // The reload waits until the show-once dialog has closed, so the new card appears only then.
  Task<void> reload = state->load();
  co_await std::move(reload);
}

Task<void> AgentTokensPage::revoke(Json token) {
  std::shared_ptr<AgentTokensState> state = state_;
  const PageContext ctx = ctx_;
  auto* body = text("这个助手下一次调用就会失败。已经创建但还没付款的订单不受影响 —— 它们本来也要你自己确认。", 14, KvRole::secondary);
  body->set_size_request(300, -1);
  Task<std::optional<bool>> asking = ctx.ask("吊销「" + nameOf(token) + "」?", *body, "再想想", "吊销");
  const std::optional<bool> yes = co_await std::move(asking);
  // Catches both the "再想想" button, which answers false, and a dialog closed without an answer.
  if (yes != true || !state->mounted()) co_return;
  Task<bool> call = state->revoke(lenient::integerOr(token, "id"));
  // The result is not needed: the state has already sent the toast on failure or reloaded the list
  // on success.
  co_await std::move(call);
}

// Fetches first and opens the sheet only once a reply is there. On failure no sheet opens, and the
// state has already sent the toast.
Task<void> AgentTokensPage::showActivity() {
  std::shared_ptr<AgentTokensState> state = state_;
  Task<std::optional<Json>> loading = state->activity();
  const std::optional<Json> reply = co_await std::move(loading);
  if (!reply || !state->mounted()) co_return;
  const std::vector<ActivityRow> rows = activityRows(*reply);
  const std::string note = lenient::textOr(*reply, "note");
  // The builder owns copies of the rows and the note, so it does not depend on this coroutine's
  // locals.
  Task<void> sheet = responsive::kvShowSheet(*this, [rows, note]() -> Gtk::Widget* {
    auto* col = page_kit::column(8);
    col->get_style_context()->add_class("agent-activity-sheet");
    col->property_margin() = 20;
    col->set_size_request(420, -1);
    col->pack_start(*text("助手做过什么", 17, KvRole::ink, 600, 1), false, false);
    auto* n = text(note, 12, KvRole::secondary);
    n->setStyle(brand::kvSans(12, {KvRole::secondary, 400, 1.5}));
    col->pack_start(*n, false, false);
    if (rows.empty()) col->pack_start(*text("还没有记录", 13, KvRole::secondary), false, false);
    for (const ActivityRow& a : rows) {
      auto* line = page_kit::row(8);
      line->get_style_context()->add_class("agent-activity-row");
      auto* time = text(a.time, 12, KvRole::tertiary, 400, 1);
      // A fixed width keeps the calls aligned in one column, even for a row whose time is empty.
      time->set_size_request(44, -1);
      line->pack_start(*time, false, false);
      line->pack_start(*text(a.call, 12, KvRole::ink, 400, 1), true, true);
      auto* status = text(a.status, 12, a.failed ? KvRole::red : KvRole::secondary, 400, 1);
      status->get_style_context()->add_class(a.failed ? "agent-activity-failed" : "agent-activity-ok");
      line->pack_start(*status, false, false);
      col->pack_start(*line, false, false);
    }
    // Thirty rows are taller than a dialog: they scroll inside it.
    auto* scroll = make<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The sheet is as tall as its rows until they reach the 520 pixel limit set below, and only
    // then does it scroll. Without this a short list would not get its full height.
    scroll->set_propagate_natural_height(true);
    scroll->set_max_content_height(520);
    scroll->add(*col);
    scroll->show_all();
    return scroll;
  });
  co_await std::move(sheet);
}

Task<void> AgentTokensPage::openGuide() {
  std::shared_ptr<AgentTokensState> state = state_;
  const PageContext ctx = ctx_;
  bool opened = false;
  try {
    Task<bool> launching = url_launcher::openLink(guideUrl());
    opened = co_await std::move(launching);
  } catch (...) {
    // An exception counts the same as a launcher that returned false, so both lead to the one
    // toast below.
    opened = false;
  }
  if (!opened && state->mounted()) ctx.snack(guideFailure(), 4000);
}

namespace agent_tokens_page {

void open(const PageContext& ctx) { detach(ctx.push(make<AgentTokensPage>(ctx), "/me/agent-tokens")); }

namespace {

// The issue dialog's view over its form, redrawn on every tick.
struct IssueDialog {
  // Shared with the widgets' handlers, which write every change straight into it; askIssue() reads
  // the result from here after the dialog has closed.
  std::shared_ptr<IssueForm> form = std::make_shared<IssueForm>();
  // sync() uses both pointers unchecked, so askIssue() must set them before anything can call it.
  KvLabel* warning = nullptr;
  Gtk::Button* issue = nullptr;
  // The warning's line is always laid out, so the open dialog never has to grow.
  void sync() const {
    warning->set_opacity(form->canIssue() ? 0 : 1);
    issue->set_sensitive(form->canIssue());
    issue->set_opacity(form->canIssue() ? 1 : 0.45);
  }
};

}  // namespace

// Builds the dialog around a shared IssueDialog and waits for its answer. The handlers hold that
// record by shared_ptr, and the form is copied out at the end, so the caller's own draft changes
// only if the caller stores the result.
Task<std::optional<IssueForm>> askIssue(PageContext ctx, IssueForm start) {
  auto d = std::make_shared<IssueDialog>();
  *d->form = std::move(start);
  // Both buttons capture this and close the dialog through it: true for "签发", false for "取消".
  Returns<bool> answer;
  auto* col = page_kit::column(10);
  col->set_size_request(360, -1);
  auto* intro = text("起个名,用来分辨以后要吊销哪一个,比如「我的 Claude」。", 13, KvRole::secondary);
  intro->set_size_request(360, -1);
  col->pack_start(*intro, false, false);
  auto* name = make<KvField>("我的 Claude");
  name->setLimit(IssueForm::kNameLimit, true);
  name->get_style_context()->add_class("agent-issue-name");
  // Set before the handler is connected, so that filling the field does not write back into the
  // form.
  name->set_text(d->form->name);
  // Keeps the text as typed. Trimming is left to sentName(), so a reopened draft shows exactly
  // what the user entered.
  name->signal_changed().connect([d, name] { d->form->name = name->get_text(); });
  col->pack_start(*name, false, false);
  // The caption carries the warning on its line.
  auto* caption = page_kit::row(8);
  caption->pack_start(*text("它能做哪几件事", 12, KvRole::secondary), false, false);
  auto* warning = text("至少勾一项", 12, KvRole::red);
  warning->get_style_context()->add_class("agent-issue-warning");
  caption->pack_start(*warning, false, false);
  col->pack_start(*caption, false, false);
  for (const Scope& s : scopes()) {
    auto* check = make<Gtk::CheckButton>();
    // Must stay ahead of the toggled handler below: set_active() fires that signal, and sync()
    // would then use the warning and the button before they are set.
    check->set_active(d->form->ticks(s.key));
    check->get_style_context()->add_class(std::string("agent-issue-scope-") + s.key);
    auto* words = page_kit::column(2);
    words->pack_start(*text(s.label, 14, KvRole::ink, 600), false, false);
    auto* desc = text(s.description, 12, KvRole::secondary);
    // Drawn at its natural width, which is bounded: the scroller takes a label's height at
    // that width, and an unbounded one is a single long line that hides the second.
    desc->set_size_request(300, -1);
    desc->set_max_width_chars(40);
    desc->set_halign(Gtk::ALIGN_START);
    words->pack_start(*desc, false, false);
    check->add(*words);
    const std::string key = s.key;
    check->signal_toggled().connect([d, check, key] {
      d->form->tick(key, check->get_active());
      d->sync();
    });
    col->pack_start(*check, false, false);
  }
  d->warning = warning;
  auto* cancel = kvButton("取消", "text", [answer] { answer.close(false); });
  // Asks canIssue() again on the click, so that an empty choice cannot close the dialog with true,
  // whatever state the button is in.
  auto* issue = kvButton("签发", "filled", [answer, d] {
    if (d->form->canIssue()) answer.close(true);
  });
  issue->get_style_context()->add_class("agent-issue-submit");
  d->issue = issue;
  // Scrolls where the window is short (large text); every wrapped text has its width, so
  // GTK 3's scroller measures its lines right.
  auto* dialog = make<KvDialog>(text("签发一个新令牌", 17, KvRole::ink, 600, 1), *col, std::vector<Gtk::Widget*>{cancel, issue},
                                true);
  dialog->get_style_context()->add_class("agent-issue-dialog");
  dialog->show_all();
  // The first sync brings the warning and the button in line with the starting form. With the
  // default form, which has "order" ticked, the warning is invisible and the button active.
  d->sync();
  // A widget can take focus only inside a window. The idle callback waits for the main loop, which
  // gets control back only after the dialog has been handed over below.
  Glib::signal_idle().connect_once([name] { name->grab_focus(); });
  const overlay::DialogOptions o;
  Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, answer, o);
  const std::optional<bool> yes = co_await std::move(shown);
  // A dialog closed without an answer counts as "取消".
  if (yes != true) co_return std::nullopt;
  co_return *d->form;
}

Task<void> showOnce(PageContext ctx, Issued issued) {
  // The secret lives in this one shared record, which the dialog's buttons hold; it is
  // wiped when the dialog has closed.
  auto secret = std::make_shared<Issued>(std::move(issued));
  const std::string config = mcpConfig(secret->token);
  auto* col = page_kit::column(10);
  col->set_size_request(420, -1);
  auto* can = page_kit::row(6);
  can->pack_start(*text("能做", 12, KvRole::secondary), false, false);
  can->pack_start(*chips(secret->labels, std::nullopt), true, true);
  col->pack_start(*can, false, false);
  auto* token = text(secret->token, 11, KvRole::ink);
  // Lets the user select and copy the token by hand as well as with the button.
  token->set_selectable(true);
  // A token is one long word, so breaking only between words would leave it on a single line.
  token->set_line_wrap_mode(Pango::WRAP_CHAR);
  token->get_style_context()->add_class("agent-once-token");
  col->pack_start(*boxed(*token, 6), false, false);
  auto* note = text(plainNote(secret->note), 12, KvRole::secondary);
  note->setStyle(brand::kvSans(12, {KvRole::secondary, 400, 1.5}));
  note->get_style_context()->add_class("agent-once-note");
  col->pack_start(*note, false, false);
  auto* head = page_kit::row(8);
  head->pack_start(*text("MCP 配置", 13, KvRole::ink, 600, 1), true, true);
  // The configuration is built again on the click, so the handler holds only the shared record and
  // no second copy of the token.
  auto* copyConfig = kvButton("复制配置", "text", [ctx, secret] {
    clipboard::setText(mcpConfig(secret->token));
    ctx.snack(std::string("已复制") + "配置", 4000);
  });
  copyConfig->get_style_context()->add_class("agent-once-copy-config");
  head->pack_start(*copyConfig, false, false);
  col->pack_start(*head, false, false);
  col->pack_start(*text(kConfigHelp, 12, KvRole::secondary), false, false);
  auto* configText = text(config, 12, KvRole::ink);
  configText->setStyle(brand::kvSans(12, {KvRole::ink, 400, 1.5}));
  {
    // Monospace on top of the sans style's size and line height.
    Pango::AttrList attrs = configText->get_attributes();
    auto family = Pango::Attribute::create_attr_family("monospace");
    attrs.insert(family);
    configText->set_attributes(attrs);
  }
  configText->set_selectable(true);
  configText->get_style_context()->add_class("agent-once-config");
  col->pack_start(*boxed(*configText, 6), false, false);
  auto* copyToken = kvButton("复制令牌", "text", [ctx, secret] {
    clipboard::setText(secret->token);
    ctx.snack(std::string("已复制") + "令牌", 4000);
  });
  copyToken->get_style_context()->add_class("agent-once-copy-token");
  // Closes the dialog through a widget inside it; no answer is passed, as showOnce() only waits
  // for the end.
  auto* saved = kvButton("我存好了", "filled", [col] { overlay::Host::close(*col); });
  saved->get_style_context()->add_class("agent-once-saved");
  auto* dialog = make<KvDialog>(text("复制这串,关掉就没了", 17, KvRole::ink, 600, 1), *col,
                                std::vector<Gtk::Widget*>{copyToken, saved}, true);
  dialog->get_style_context()->add_class("agent-once-dialog");
  dialog->show_all();
  overlay::DialogOptions o;
  // Neither a click outside nor Escape may close this dialog, because the token cannot be shown a
  // second time. That leaves "我存好了" as the button that ends it.
  o.barrierDismissible = false;
  o.escapeDismisses = false;
  Task<void> shown = ctx.overlay().showDialog(dialog, o);
  co_await std::move(shown);
  // Overwrites the characters in place: the length is unchanged, so the string needs no new
  // buffer. It has to come before clear(), after which size() is 0 and nothing would be
  // overwritten.
  secret->token.assign(secret->token.size(), '\0');
  secret->token.clear();
  secret->note.clear();
}

}  // namespace agent_tokens_page
