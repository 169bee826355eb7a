#include "shared/service/credit.h"

#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"
#include "shared/models/lenient.h"

using namespace page_kit;
using namespace kit_bits;
using Json = nlohmann::ordered_json;

namespace credit {

namespace {

const std::optional<models::CreditBrief>* recordOf(const models::Order& o, const std::string& role) {
  if (role == "customer") return &o.customerCredit;
  if (role == "merchant") return &o.merchantCredit;
  if (role == "rider") return &o.riderCredit;
  return nullptr;
}

const char* const kClosing = "完整的公式在Corvane透明中心「信用分怎么算」。";

}  // namespace

std::string roleLabel(const std::string& role) {
  if (role == "customer") return "顾客";
  if (role == "merchant") return "商家";
  if (role == "rider") return "骑手";
  return "";
}

bool creditVisible(const models::Order& o, const std::string& role) {
  const auto* record = recordOf(o, role);
  if (record == nullptr || !record->has_value()) return false;
  using S = models::OrderStatus;
  if (o.status < S::accepted || o.status > S::completed) return false;
  if (role == "merchant") return !o.isErrand();
  if (role == "rider") return o.riderId.has_value();
  return true;
}

bool merchantCreditVisible(const models::Order& o) { return creditVisible(o, "merchant"); }
bool riderCreditVisible(const models::Order& o) { return creditVisible(o, "rider"); }

std::string chipLabel(const models::Order& o, const std::string& role) {
  if (!creditVisible(o, role)) return "";
  const models::CreditBrief& c = **recordOf(o, role);
  return roleLabel(role) + "信用 " + std::to_string(c.score) + " · " + c.levelLabel;
}

Explanation Explanation::of(const Json& reply) {
  Explanation e;
  for (const Json& v : lenient::list(reply, "visibility")) {
    if (lenient::text(v, "who") != std::optional<std::string>("顾客")) continue;
    e.opening = lenient::textOr(v, "what");
    break;
  }
  e.formula = lenient::textOr(reply, "formula");
  e.levelRule = lenient::text(reply, "level_rule");
  for (const Json& n : lenient::list(reply, "never_used_for"))
    if (n.is_string()) e.neverUsedFor.push_back(n.get<std::string>());
  return e;
}

namespace {

// Wrapped text inside a dialog is measured at the wrong width unless given one.
void fitWidth(KvLabel& l) {
  l.set_line_wrap(true);
  l.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l.set_size_request(240, -1);
}

// The dialog's body: a reply arriving after the dialog closed is dropped.
class ExplainBody : public Gtk::Box {
 public:
  ExplainBody() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}
  LifeToken life;
};

Gtk::Widget* explanationBody(const Explanation& e) {
  auto* col = column(0);
  auto add = [col](Gtk::Widget* w, int gap) {
    w->set_margin_top(gap);
    col->pack_start(*w, false, false);
  };
  auto para = [](const std::string& s, double size, KvInk ink) {
    KvLabel* l = text(s, size, ink);
    l->set_xalign(0);
    fitWidth(*l);
    return l;
  };
  if (!e.opening.empty()) add(para(e.opening, 13, KvRole::ink), 0);
  add(para(e.formula, 12, KvRole::secondary), e.opening.empty() ? 0 : 8);
  if (e.levelRule) add(para(*e.levelRule, 12, KvRole::secondary), 4);
  for (size_t i = 0; i < e.neverUsedFor.size(); ++i)
    add(para("· " + e.neverUsedFor[i], 12, KvRole::secondary), i == 0 ? 10 : 0);
  add(para(kClosing, 12, KvRole::secondary), 6);
  return col;
}

}  // namespace

Task<void> showCreditExplain(Gtk::Widget& context, ApiClient& api, std::string role) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return;
  // The one request both title and body wait on, started before anything shows.
  Task<Json> spec = api.creditSpec(role);
  auto* title = text(roleLabel(role) + "信用分", 17, KvRole::ink, 600);
  auto* body = make<ExplainBody>();
  auto* box = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_size_request(-1, 48);
  auto* spin = make<Gtk::Spinner>();
  spin->start();
  spin->set_halign(Gtk::ALIGN_CENTER);
  spin->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*spin, true, true);
  body->pack_start(*box, false, false);
  Returns<bool> closed;
  auto* ok = kvButton("知道了", "text", [closed] { closed.close(true); });
  auto* dialog = make<KvDialog>(title, *body, std::vector<Gtk::Widget*>{ok}, true);
  dialog->get_style_context()->add_class("credit-explain");
  dialog->show_all();
  detach([](Task<Json> call, Gtk::Box* body, KvLabel* title, WeakGuard alive) -> Task<void> {
    std::optional<Json> reply;
    try {
      reply = co_await call;
    } catch (...) {
    }
    if (!alive) co_return;
    Gtk::Widget* shown;
    if (!reply) {
      KvLabel* l = text("说明没加载出来。" + std::string(kClosing), 13, KvRole::ink);
      fitWidth(*l);
      l->set_xalign(0);
      shown = l;
    } else {
      if (auto t = lenient::text(*reply, "title")) title->set_text(*t);
      shown = explanationBody(Explanation::of(*reply));
    }
    replace(*body, shown, false);
    body->show_all();
  }(std::move(spec), body, title, body->life.guard()));
  const overlay::DialogOptions o;
  Task<std::optional<bool>> shownDialog = host->showDialog(dialog, closed, o);
  co_await shownDialog;
}

}  // namespace credit

CreditChip::CreditChip(const models::Order& order, ApiClient& api, std::string role)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), api_(api), role_(std::move(role)) {
  const std::string label = credit::chipLabel(order, role_);
  set_no_show_all(label.empty());
  if (label.empty()) return;
  KvChipOpts o;
  o.dense = true;
  o.textColor = KvRole::secondary;
  o.onTap = [this] { detach(credit::showCreditExplain(*this, api_, role_)); };
  auto* chip = make<KvChip>(label, o);
  chip->get_style_context()->add_class("credit-chip");
  chip->get_accessible()->set_name(label + ",点开看这个分怎么来的");
  pack_start(*chip, false, false);
  show_all();
}
