/*
 * Shows one chat's scheduled messages as rows with a menu each. The page owns no data: it starts
 * ScheduledState's load(), and every `changed` from the state schedules redraw(), which builds the
 * whole content again from the state's items and error. Menu entries call act() on the state,
 * whose reload comes back through the same signal.
 */
#include "app/chat/pages/pickers/scheduled_page.h"

#include <gtkmm.h>

#include "app/chat/pages/common/page_snack.h"
#include "app/chat/pages/common/retry_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace scheduled_page {

ScheduledPage::ScheduledPage(const PageContext& ctx, int64_t chatId)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        // The bar has to exist before the base class is built, so the options are put together
        // inside the initialiser.
        KvPageOpts o;
        o.appBar = page_kit::backBar("定时消息");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<ScheduledState>(chatId)) {
  get_style_context()->add_class("kv-scheduled-page");
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // Draws the spinner, since neither items nor error is set yet; load() then runs detached and
  // reports through `changed`.
  redraw();
  detach(state_->load());
}

// A load() or act() still waiting holds the state alive beyond the page; unmounting makes it stop
// once its call returns.
ScheduledPage::~ScheduledPage() { state_->unmount(); }

void ScheduledPage::redraw() {
  const ScheduledState& s = *state_;
  Gtk::Widget* content = nullptr;
  // The order of the cases matters: an error takes over the page only while no list has ever
  // arrived. After a failed reload items is still set, so the old rows stay.
  if (!s.items && !s.error) {
    content = page_kit::spinner();
  } else if (!s.items) {
    content = retryView(state_);
  } else if (s.items->empty()) {
    auto* empty = kit_bits::text("没有定时消息。\n在输入框里长按发送键,选「定时发送」。", 14, KvRole::secondary);
    empty->set_justify(Gtk::JUSTIFY_CENTER);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->get_style_context()->add_class("kv-scheduled-empty");
    content = empty;
  } else {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    bool first = true;
    for (const chat::Json& item : *s.items) {
      if (!first) list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
      first = false;
      const int64_t id = chat::lenient::_int(chat::lenient::at(item, "id"));
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->get_style_context()->add_class("kv-scheduled-row");
      row->set_margin_start(16);
      row->set_margin_end(8);
      row->set_margin_top(10);
      row->set_margin_bottom(10);
      row->pack_start(*Gtk::make_managed<KvIcon>("schedule_send", 22, KvRole::secondary, true), Gtk::PACK_SHRINK);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->set_valign(Gtk::ALIGN_CENTER);
      auto* title = kit_bits::text(titleOf(item), 15, KvRole::ink, 400, 2);
      title->get_style_context()->add_class("kv-scheduled-title");
      title->set_halign(Gtk::ALIGN_START);
      texts->pack_start(*title, Gtk::PACK_SHRINK);
      auto* when = kit_bits::text(subtitleOf(item), 12, KvRole::secondary, 400, 1);
      when->set_halign(Gtk::ALIGN_START);
      texts->pack_start(*when, Gtk::PACK_SHRINK);
      row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
      auto* menu = Gtk::make_managed<Gtk::Menu>();
      auto entry = [&](const std::string& label, const std::string& value) {
        auto* i = Gtk::make_managed<Gtk::MenuItem>(label);
        // The handler holds the state weakly, so a menu does not keep it alive, and it copies id
        // and value because `item` and the arguments are gone by the time of a tap.
        std::weak_ptr<ScheduledState> weak = state_;
        i->signal_activate().connect([weak, id, value] {
          if (auto st = weak.lock()) detach(st->act(id, value));
        });
        // `value` is both the action for act() and the class suffix: "now" gives
        // "kv-scheduled-now".
        i->get_style_context()->add_class("kv-scheduled-" + value);
        menu->append(*i);
      };
      entry("立即发送", "now");
      entry("删除", "delete");
      // A menu pops up in a window of its own, which the column's show_all() below does not reach.
      menu->show_all();
      auto* more = Gtk::make_managed<Gtk::MenuButton>();
      more->set_popup(*menu);
      more->set_relief(Gtk::RELIEF_NONE);
      more->set_valign(Gtk::ALIGN_CENTER);
      more->add(*Gtk::make_managed<KvIcon>("more_vert", 20, KvRole::secondary));
      more->get_style_context()->add_class("kv-scheduled-menu");
      row->pack_start(*more, Gtk::PACK_SHRINK);
      list->pack_start(*row, Gtk::PACK_SHRINK);
    }
    content = page_kit::scroller(*list);
  }
  page_kit::replace(*column_, content);
  column_->show_all();
}

Task<void> open(const PageContext& ctx, int64_t chatId) {
  return ctx.push(Gtk::make_managed<ScheduledPage>(ctx, chatId), "/chat/scheduled");
}

}  // namespace scheduled_page
