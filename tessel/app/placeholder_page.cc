#include "app/placeholder_page.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace placeholder_page {

Gtk::Widget* tab(const std::string& label) {
  auto* empty = Gtk::make_managed<KvEmpty>(label);
  empty->get_style_context()->add_class("kv-placeholder");
  empty->show_all();
  return empty;
}

KvPageScaffold* page(const std::string& name) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(name);
  auto* page = Gtk::make_managed<KvPageScaffold>(*tab(name), o);
  page->get_style_context()->add_class("kv-placeholder-page");
  page->show_all();
  return page;
}

}  // namespace placeholder_page
