/*
 * Builds the sheet that explains the 5% fee in kvShowSheet's callback and awaits that call.
 */
#include "app/trust/trust_placeholders.h"

#include "app/trust/trust_widgets.h"
#include "shared/kit/responsive.h"

namespace five_percent {

Task<void> showFivePercentSheet(Gtk::Widget& context) {
  co_await responsive::kvShowSheet(context, [] {
    auto* box = trust_widgets::column(10);
    box->set_border_width(20);
    box->pack_start(*trust_widgets::text("我们为什么收 5%,以及这 5% 去了哪", 18, KvRole::ink, 600), false, false);
    box->pack_start(*trust_widgets::plain("商家侧只收不超过 5% 的服务费,配送费和小费全部归骑手。这 5% 用来付服务器与带宽、客服与售后赔付池和支付通道手续费。"),
                    false, false);
    box->show_all();
    // The cast fixes the callback's return type as Gtk::Widget*, which would otherwise be deduced
    // from box.
    return static_cast<Gtk::Widget*>(box);
  });
}

}  // namespace five_percent
