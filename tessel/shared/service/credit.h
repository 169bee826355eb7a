// The merchant's and rider's credit on an order: when it may show, the chip that shows
// it and the dialog that explains how the score is made. 我的信用分: the user's own
// record, its rules and the appeal of a deduction.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/idle_redraw.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/client/loadable.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/models/order_models.h"

class ApiClient;

namespace credit {

// "顾客", "商家", "骑手"; empty for any other role key.
std::string roleLabel(const std::string& role);
bool creditVisible(const models::Order& order, const std::string& role);
bool merchantCreditVisible(const models::Order& order);
bool riderCreditVisible(const models::Order& order);

// The chip's text, "<角色>信用 <score> · <level>"; empty when the chip is not shown.
std::string chipLabel(const models::Order& order, const std::string& role);

// The parts of the explanation, read from a `/transparency/credit` reply.
struct Explanation {
  std::string opening;  // the 顾客 entry's `what`, or empty
  std::string formula;
  std::optional<std::string> levelRule;
  std::vector<std::string> neverUsedFor;
  static Explanation of(const nlohmann::ordered_json& reply);
};

// Opens the explanation dialog for `role`; ends when it closes.
Task<void> showCreditExplain(Gtk::Widget& context, ApiClient& api, std::string role);

}  // namespace credit

// The chip of one party's credit; takes no space when it may not show.
class CreditChip : public Gtk::Box {
 public:
  CreditChip(const models::Order& order, ApiClient& api, std::string role);

 private:
  ApiClient& api_;
  std::string role_;
};

class MerchantCreditChip : public CreditChip {
 public:
  MerchantCreditChip(const models::Order& order, ApiClient& api) : CreditChip(order, api, "merchant") {}
};

class RiderCreditChip : public CreditChip {
 public:
  RiderCreditChip(const models::Order& order, ApiClient& api) : CreditChip(order, api, "rider") {}
};

class KvPullRefresh;
namespace lazy_list {
class LazyList;
}

class CreditPage : public KvPageScaffold {
 public:
  using Json = nlohmann::ordered_json;
  explicit CreditPage(const PageContext& ctx);
  ~CreditPage() override;

  // "2026-03-05" of an ISO-8601 time in local time; empty when it does not parse.
  static std::string _day(const Json& v);
  // The text form; of 7 or more characters only the last 6.
  static std::string _tail(const Json& v);
  // A value printed as is: texts themselves, numbers in their shortest form, null empty.
  static std::string printed(const Json& v);
  // "A ≥ 90 · B 75–89" of the rules' levels, highest first.
  static std::string levelsLine(const Json& levels);
  // The deduction card's meta line.
  static std::string metaLine(const Json& deduction);
  // The dialog's hint for a role key.
  static std::string hintFor(const std::string& role);

  // A new request for the record; ends when it has finished.
  Task<void> _reload();
  Task<void> _appeal(std::string role, Json deduction);
  Task<std::optional<std::string>> _askReason(std::string role, Json appeal, std::string typed = "");

 private:
  struct State : ScreenState {
    Loadable<Json> record;
  };
  // One row of the shown record.
  struct Block {
    enum Kind { header, plus, minus, deduction, excluded, rules } kind;
    size_t index = 0;  // the deduction's
  };
  void redraw();
  void pulled();
  // The pull row over `content`, as the page's body.
  void place(KvPullRefresh* pull, Gtk::Widget* content);
  void showRecord(std::shared_ptr<const Json> record);
  Gtk::Widget* block(size_t i);
  Gtk::Widget* _header(const Json& r);
  Gtk::Widget* _plusCard(const Json& r);
  // The deductions' heading, with the empty card when there are none.
  Gtk::Widget* _minusCard(const Json& r);
  Gtk::Widget* _deductionCard(const std::string& role, const Json& d);
  Gtk::Widget* _excluded(const Json& r);
  Gtk::Widget* _rules(const Json& rules);

  PageContext ctx_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  KvPullRefresh* pull_ = nullptr;
  lazy_list::LazyList* list_ = nullptr;
  std::shared_ptr<const Json> shown_;  // the record the list's rows read
  std::vector<Block> blocks_;
  bool showsOutcome_ = false;
  // A reason typed for a deduction whose appeal did not go out, by record: its dialog
  // opens with it again.
  std::map<std::string, std::string> reasons_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace credit {
// Pushes the credit page; ends when it closes.
Task<void> openCreditPage(const PageContext& ctx);
}  // namespace credit
