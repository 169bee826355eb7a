#include "shared/service/account_deletion_page.h"

#include <gtkmm.h>

#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/start/legal.h"

namespace account_deletion_page {

namespace {

using Open = Task<void> (*)(Gtk::Widget&);

// A row titled in the brand blue: closes the sheet, then opens its text from the opener.
Gtk::Widget* row(const std::string& title, const std::string& icon, const std::string& cls, Open open,
                 std::shared_ptr<WidgetWatch> opener) {
  auto* r = page_kit::row(12);
  r->set_margin_start(18);
  r->set_margin_end(18);
  r->set_margin_top(14);
  r->set_margin_bottom(14);
  r->pack_start(*page_kit::make<KvIcon>(icon, 20, KvRole::blue), false, false);
  auto* l = page_kit::make<KvLabel>(title, brand::kvSans(15, {KvRole::blue, 500, {}}));
  l->set_xalign(0);
  r->pack_start(*l, true, true);
  auto* tap = page_kit::make<KvTap>();
  tap->add(*r);
  tap->get_style_context()->add_class(cls);
  tap->setOnTap([tap, open, opener] {
    overlay::Host::close(*tap);
    if (Gtk::Widget* from = opener->shown()) detach(open(*from));
  });
  return tap;
}

}  // namespace

void showLegalSheet(Gtk::Widget& context) {
  auto opener = std::make_shared<WidgetWatch>(context);
  auto builder = [opener]() -> Gtk::Widget* {
    auto* col = page_kit::column(0);
    col->get_style_context()->add_class("legal-sheet");
    col->set_margin_bottom(12);
    col->pack_start(*row("《用户协议》", "article", "legal-terms", &LegalPage::showTerms, opener), false, false);
    col->pack_start(*row("《隐私政策》", "privacy_tip", "legal-privacy", &LegalPage::showPrivacy, opener), false, false);
    col->show_all();
    return col;
  };
  detach(responsive::kvShowSheet(context, builder));
}

}  // namespace account_deletion_page
