/*
 * Shows the user's support tickets and runs the flows that start from that page: the FAQ sheet,
 * the ticket form and account deletion. _load fills tickets_ or error_ and schedules redraw, which
 * rebuilds the page's content from those two fields. Sheets and dialogs answer through a
 * Returns<bool> whose result the coroutine awaits. Because the page can be destroyed during a
 * wait, the coroutines hold a WeakGuard and test it before they touch members. The draft and the
 * contact are stored in the page, so a failed send keeps what was typed.
 */
#include "shared/service/support_page.h"

#include <cstdio>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/ui_bits.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"
#include "shared/start/push_service.h"

using namespace page_kit;

namespace {

// A failure's text for the page: the server's message, else one of ours.
std::string messageOfCurrent() { return api_errors::messageOf(std::current_exception(), api_errors::kOther); }

KvLabel* label(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = kit_bits::text(s, size, ink, weight);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Breaks inside a word when it must, so a long unbroken string cannot force the page wider.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

// Trims blanks (ASCII and ideographic) around a text.
std::string trimmed(const std::string& s) {
  // Tells whether a blank starts at byte i and sets len to its size, 1 for ASCII or 3 for U+3000
  // in UTF-8. At the end of the string compare sees an empty rest and does not match, which ends
  // the loop on a text of blanks only.
  auto blank = [&](size_t i, size_t& len) {
    if (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) return len = 1, true;
    if (s.compare(i, 3, "\u3000") == 0) return len = 3, true;
    return false;
  };
  size_t a = 0, len = 0;
  while (blank(a, len)) a += len;
  size_t b = s.size();
  // The bound b > a keeps the end from passing the start, and b >= a + 3 keeps the three-byte
  // compare within what is left. Two blanks, "hi" and one blank give a = 2 and b = 4, so "hi" is
  // returned.
  while (b > a) {
    if (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\n' || s[b - 1] == '\r') --b;
    else if (b >= a + 3 && s.compare(b - 3, 3, "\u3000") == 0) b -= 3;
    else break;
  }
  return s.substr(a, b - a);
}

size_t characters(const std::string& s) {
  size_t n = 0;
  // Skips UTF-8 continuation bytes, whose top two bits are 10, and so counts code points: "你好" is
  // 6 bytes but 2 characters.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string SupportPage::_fmt(const std::string& iso) {
  const auto t = iso_time::parse(iso);
  if (!t) return "";
  const auto l = iso_time::local(*t);
  char buf[32];
  // Only the month goes unpadded: 7 March, five past nine, reads "3-07 09:05".
  std::snprintf(buf, sizeof buf, "%d-%02d %02d:%02d", l.month, l.day, l.hour, l.minute);
  return buf;
}

SupportPage::Status SupportPage::statusOf(const std::string& status) {
  if (status == "open") return {"等待回复", KvRole::amber};
  if (status == "replied") return {"已回复", KvRole::green};
  if (status == "closed") return {"已关闭", KvRole::tertiary};
  // A state this client does not know yet: one Chinese word, never the wire value.
  return {"处理中", KvRole::tertiary};
}

namespace {

KvPageOpts supportOpts(std::function<void()> onDelete, std::function<void()> onHelp) {
  auto* menu = make<Gtk::Menu>();
  auto* item = make<Gtk::MenuItem>();
  item->add(*kit_bits::text("注销账号", 14, KvRole::red));
  item->get_style_context()->add_class("support-delete");
  item->signal_activate().connect(std::move(onDelete));
  menu->append(*item);
  // The menu is a popup and no child of the page, so the page's own show_all does not reach its
  // items.
  menu->show_all();
  auto* more = make<Gtk::MenuButton>();
  more->set_popup(*menu);
  more->add(*make<KvIcon>("more_vert", 20));
  more->set_relief(Gtk::RELIEF_NONE);
  more->get_style_context()->add_class("support-menu");
  auto* inside = row(6);
  inside->pack_start(*make<KvIcon>("help_outline", 20, KvRole::onPrimary), false, false);
  inside->pack_start(*kit_bits::text("我要咨询", 14.5, KvRole::onPrimary, 600, 1), false, false);
  auto* fab = kvButton("我要咨询", "filled", std::move(onHelp));
  // A GTK button holds a single child, so the label kvButton made has to go before the row of icon
  // and text can be added.
  if (fab->get_child()) fab->remove();
  fab->add(*inside);
  fab->get_style_context()->add_class("support-fab");
  fab->show_all();
  KvPageOpts o;
  o.appBar = backBar("联系平台客服", {more});
  o.fab = fab;
  return o;
}

}  // namespace

// The two button callbacks capture this before the members exist; they run on a tap, when
// construction is over. The first redraw finds neither tickets nor an error and shows the skeleton
// until _load answers.
SupportPage::SupportPage(const PageContext& ctx, std::string prefill, SupportPageApp app)
    : KvPageScaffold(*column(), supportOpts([this] { detach(_deleteAccount()); }, [this] { detach(_openHelp()); })),
      ctx_(ctx),
      prefill_(std::move(prefill)),
      app_(std::move(app)) {
  get_style_context()->add_class("support-page");
  holder_ = column(0);
  static_cast<Gtk::Box&>(body()).pack_start(*holder_, true, true);
  body().show_all();
  redraw();
  detach(_load());
  // A given prefill opens the form at once, but from an idle callback, because the page is still
  // under construction here and not yet placed where a sheet could open over it. The guard covers
  // a page closed before the callback runs.
  if (!prefill_.empty())
    Glib::signal_idle().connect_once([this, alive = life_.guard()] {
      if (alive) detach(_openSubmitSheet());
    });
}

SupportPage::~SupportPage() = default;

Task<void> SupportPage::_load() {
  WeakGuard alive = life_.guard();
  try {
    Task<std::vector<models::Ticket>> call = ctx_.api().myTickets();
    auto list = co_await std::move(call);
    if (!alive) co_return;
    tickets_ = std::move(list);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (!alive) co_return;
    // redraw tests error_ first, so a failed refresh covers a list already loaded. tickets_ keeps
    // its old value, and the retry shows it again while the new load runs.
    error_ = messageOfCurrent();
  }
  redraw_.schedule();
}

void SupportPage::redraw() {
  kvClear(*holder_);
  // The old indicator belongs to the tree just cleared. Without the reset, a refresh that ends
  // later would use a dangling pointer in the branches that build no new one.
  pull_ = nullptr;
  auto reload = [this]() -> Task<void> { return _load(); };
  if (error_) {
    holder_->pack_start(*make<EmptyState>("cloud_off", *error_, std::string("重试"), [this] {
      error_.reset();
      redraw_.schedule();
      detach(_load());
    }), true, true);
  } else if (!tickets_) {
    auto* sk = make<SkeletonList>(4);
    sk->get_style_context()->add_class("support-skeleton");
    holder_->pack_start(*sk, true, true);
  } else if (tickets_->empty()) {
    auto* empty = make<EmptyState>("support_agent", "有任何问题都可以找平台\n我们承诺账目透明、有问必答");
    auto* r = make<KvRefreshableEmpty>(reload, *empty);
    r->get_style_context()->add_class("support-empty");
    holder_->pack_start(*r, true, true);
  } else {
    auto* col = column(10);
    padded(*col, 16, 12);
    col->set_margin_bottom(88);  // the floating button never covers the last card
    for (const auto& t : *tickets_) col->pack_start(*ticketCard(t), false, false);
    auto* sc = scroller(*col);
    pull_ = make<KvPullRefresh>(*sc, [this] {
      // The page and the guard are parameters, not captures: a coroutine copies its parameters
      // into its frame, while captures would stay in the temporary lambda object, which is gone
      // after the first suspension.
      detach([](SupportPage* p, WeakGuard alive) -> Task<void> {
        co_await p->_load();
        // pull_ is read from the page again after the wait, because a redraw during the load may
        // have replaced or cleared it.
        if (alive && p->pull_) p->pull_->setRefreshing(false);
      }(this, life_.guard()));
    });
    holder_->pack_start(*pull_, false, false);
    holder_->pack_start(*sc, true, true);
  }
  holder_->show_all();
}

Gtk::Widget* SupportPage::ticketCard(const models::Ticket& t) {
  auto* col = column(0);
  auto* top = row(8);
  const Status st = statusOf(t.status);
  // The status in its colour on a 12 % tint of it.
  auto* word = kit_bits::text(st.text, 12, st.color, 500, 1);
  padded(*word, 8, 2);
  kit_bits::Framed::Look tint;
  tint.fill = st.color;
  tint.fillOpacity = 0.12;
  tint.radius = 6;
  auto* chip = make<kit_bits::Framed>(*word, tint);
  chip->set_valign(Gtk::ALIGN_CENTER);
  chip->get_style_context()->add_class("ticket-status");
  top->pack_start(*chip, false, false);
  auto* when = kit_bits::text(_fmt(t.createdAt), 12, KvRole::tertiary);
  when->get_style_context()->add_class("ticket-time");
  top->pack_end(*when, false, false);
  col->pack_start(*top, false, false);
  auto* content = label(t.content, 14, KvRole::ink);
  content->set_margin_top(10);
  col->pack_start(*content, false, false);
  if (!t.reply.empty()) {
    auto* box = column(4);
    box->pack_start(*label("平台回复", 12, KvRole::accent, 600), false, false);
    box->pack_start(*label(t.reply, 13, KvRole::ink), false, false);
    // The time is tested apart from the text, so a reply without one still shows.
    if (t.repliedAt) {
      auto* at = label(_fmt(*t.repliedAt), 11, KvRole::tertiary);
      at->get_style_context()->add_class("ticket-reply-time");
      box->pack_start(*at, false, false);
    }
    padded(*box, 12, 10);
    kit_bits::Framed::Look fill;
    fill.fill = KvRole::raised;
    fill.radius = 8;
    auto* framed = make<kit_bits::Framed>(*box, fill);
    framed->set_margin_top(10);
    framed->get_style_context()->add_class("ticket-reply");
    col->pack_start(*framed, false, false);
  }
  auto* card = make<KvCard>(*col);
  card->get_style_context()->add_class("ticket-card");
  return card;
}

Task<void> SupportPage::_openHelp() {
  // One FAQ sheet at a time: a second tap while it loads or shows does nothing.
  if (helpOpen_) co_return;
  helpOpen_ = true;
  WeakGuard alive = life_.guard();
  // Clears the flag on every way out, early returns and exceptions included; a missed reset would
  // leave the help button dead. The flag also stays set while a ticket form opened from the FAQ is
  // up, since that form is awaited before this coroutine ends.
  struct Done {
    SupportPage* page;
    WeakGuard alive;
    ~Done() {
      if (alive) page->helpOpen_ = false;
    }
  } done{this, alive};
  std::vector<nlohmann::ordered_json> faq;
  try {
    Task<std::vector<nlohmann::ordered_json>> call = ctx_.api().supportFaq();
    faq = co_await std::move(call);
  } catch (...) {
    faq.clear();  // the sheet opens without questions
  }
  if (!alive) co_return;
  Returns<bool> toTicket;
  auto builder = [faq, toTicket]() -> Gtk::Widget* {
    auto* col = column(8);
    padded(*col, 16, 16);
    col->get_style_context()->add_class("support-faq");
    auto* title = kit_bits::text("常见问题", 17, KvRole::ink, 600);
    title->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*title, false, false);
    auto* note = kit_bits::text("大部分问题这里能直接解决,省去等待人工", 12, KvRole::secondary);
    note->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*note, false, false);
    for (const auto& item : faq) {
      auto* ex = make<Gtk::Expander>();
      ex->set_label_widget(*label(lenient::textOr(item, "q"), 14, KvRole::ink));
      ex->add(*label(lenient::textOr(item, "a"), 13, KvRole::secondary));
      ex->get_style_context()->add_class("support-faq-row");
      col->pack_start(*ex, false, false);
    }
    auto* b = kvButton("问题没解决,联系人工客服", "outlined", [toTicket] { toTicket.close(true); });
    b->get_style_context()->add_class("support-faq-ticket");
    col->pack_start(*b, false, false);
    col->show_all();
    return scroller(*col);
  };
  Task<std::optional<bool>> sheet =
      responsive::kvShowSheet<bool>(*this, toTicket, builder, overlay::SheetHeight{0.7, 0.4, 0.9});
  const std::optional<bool> go = co_await std::move(sheet);
  // An answer without a value counts as no, so only the button at the foot of the sheet leads on
  // to the form.
  if (go.value_or(false) && alive) co_await _openSubmitSheet();
}

Task<void> SupportPage::_openSubmitSheet() {
  WeakGuard alive = life_.guard();
  // Shared strings, because the form's callbacks write to them as the user types and the coroutine
  // reads them after the sheet has closed, when the widgets may be gone.
  auto content = std::make_shared<std::string>(prefill_);
  auto contact = std::make_shared<std::string>(contact_);
  Returns<bool> done;
  auto builder = [content, contact, done]() -> Gtk::Widget* {
    auto* col = column(12);
    padded(*col, 16, 16);
    col->get_style_context()->add_class("ticket-sheet");
    auto* title = kit_bits::text("提交工单", 17, KvRole::ink, 600);
    title->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*title, false, false);
    KvTextAreaOpts o;
    o.lines = 4;
    o.maxChars = 500;
    o.counter = true;
    auto* area = make<KvTextArea>("请描述你遇到的问题(至少 4 个字)", o);
    area->setText(*content);
    area->changed.connect([content](const std::string& t) { *content = t; });
    area->get_style_context()->add_class("ticket-content");
    col->pack_start(*area, false, false);
    auto* field = make<KvField>("联系方式(选填,默认用注册手机号)");
    field->setLimit(50, false);
    field->set_text(*contact);
    field->signal_changed().connect([field, contact] { *contact = field->get_text(); });
    field->get_style_context()->add_class("ticket-contact");
    col->pack_start(*field, false, false);
    auto* submit = kvButton("提交", "filled", [done] { done.close(true); });
    submit->get_style_context()->add_class("ticket-submit");
    col->pack_start(*submit, false, false);
    col->show_all();
    // Focus is asked for from an idle callback, because the area is not yet on screen while the
    // builder runs.
    Glib::signal_idle().connect_once([area] { area->view().grab_focus(); });
    return col;
  };
  Task<std::optional<bool>> sheet = responsive::kvShowSheet<bool>(*this, done, builder);
  const std::optional<bool> ok = co_await std::move(sheet);
  // Only a submit gets past this line, so text typed into a dismissed form is not carried over to
  // the next one.
  if (!ok.value_or(false) || !alive) co_return;
  PageContext ctx = ctx_;
  // Kept until the send succeeds: the next sheet opens with it.
  prefill_ = *content;
  contact_ = *contact;
  const std::string text = trimmed(*content);
  // Counted after trimming and in characters, not bytes: "你好吗" between blanks is 3 and is refused,
  // though it takes 9 bytes. The untrimmed draft is already stored, so the form reopens with it.
  if (characters(text) < 4) {
    ctx.snack("问题描述至少 4 个字", 4000);
    co_return;
  }
  try {
    Task<models::Ticket> sent = ctx.api().submitTicket(text, trimmed(*contact));
    co_await std::move(sent);
  } catch (const Cancelled&) {
    // A cancelled call is no failure to report, so no message is shown and the draft stays.
    co_return;
  } catch (...) {
    if (alive) ctx.snack(messageOfCurrent(), 4000);
    co_return;
  }
  if (!alive) co_return;
  // The send has succeeded, so the draft may go. The new ticket shows up through the reload below,
  // not by a local insert.
  prefill_.clear();
  contact_.clear();
  ctx.snack("已提交,平台会尽快回复", 4000);
  co_await _load();
}

Task<void> SupportPage::_deleteAccount() {
  WeakGuard alive = life_.guard();
  // Both are copied into the coroutine's frame, because the steps after the server's answer run
  // even when the page, and with it ctx_ and app_, is gone.
  PageContext ctx = ctx_;
  SupportPageApp app = app_;
  {
    Returns<bool> answer;
    auto* body = label("注销后手机号解绑、资料匿名化,无法恢复;交易记录按法律要求保留。\n\n有进行中的订单、店铺或未提现余额时无法注销,请先处理。",
                       14, KvRole::ink);
    body->set_size_request(280, -1);
    auto* no = kvButton("再想想", "text", [answer] { answer.close(false); });
    no->get_style_context()->add_class("delete-cancel");
    auto* yes = kvButton("确认注销", "text", [answer] { answer.close(true); });
    yes->get_style_context()->add_class("delete-confirm");
    // The default label gives way to a red one, as a button takes a single child.
    if (yes->get_child()) yes->remove();
    yes->add(*kit_bits::text("确认注销", 14, KvRole::red, 600));
    auto* dialog = make<KvDialog>(kit_bits::text("注销账号", 17, KvRole::ink, 600), *body, std::vector<Gtk::Widget*>{no, yes});
    dialog->get_style_context()->add_class("delete-dialog");
    dialog->show_all();
    Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, answer, overlay::DialogOptions{});
    const std::optional<bool> confirmed = co_await std::move(shown);
    if (!confirmed.value_or(false) || !alive) co_return;
  }
  try {
    Task<nlohmann::ordered_json> call = ctx.api().deleteAccount();
    co_await std::move(call);
  } catch (...) {
    // Refused or failed: the account, the session and this device's push stay as they were.
    if (alive) ctx.snack(messageOfCurrent(), 4000);
    co_return;
  }
  // The push alias goes only once the server has deleted the account.
  co_await PushService::onLogout();
  // The deleted account's credentials go before anything else, whether or not the page stays.
  co_await account_deletion_page::forgetAccount(ctx.api(), app);
  if (!alive) {
    // With the page gone there is no place for the closing notice, so the app is told of the
    // changed sign-in and is not quit from here.
    if (app.authChanged) app.authChanged();
    co_return;
  }
  Returns<bool> ok;
  auto* done = kvButton("好的", "filled", [ok] { ok.close(true); });
  done->get_style_context()->add_class("deleted-ok");
  auto* text = label("感谢使用Corvane,应用即将关闭。", 14, KvRole::ink);
  auto* notice = make<KvDialog>(kit_bits::text("已注销", 17, KvRole::ink, 600), *text, std::vector<Gtk::Widget*>{done});
  notice->get_style_context()->add_class("deleted-dialog");
  notice->show_all();
  overlay::DialogOptions o;
  // A tap outside and Escape are both switched off, so the notice waits for its button before the
  // app quits.
  o.barrierDismissible = false;
  o.escapeDismisses = false;
  Task<std::optional<bool>> shown = ctx.overlay().showDialog(notice, ok, o);
  co_await std::move(shown);
  if (app.quit) app.quit();
}

namespace support_page {
void open(const PageContext& ctx, std::string prefill, SupportPageApp app) {
  // The push runs detached: open returns without waiting for the page to close.
  detach(ctx.push(make<SupportPage>(ctx, std::move(prefill), std::move(app))));
}
}  // namespace support_page
