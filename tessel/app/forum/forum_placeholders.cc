/*
 * Builds the kit's empty page with the title used for both texts, plus a style class of its own.
 */
#include "app/forum/forum_placeholders.h"

#include <gtkmm.h>

#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace forum_placeholders {

Gtk::Widget* page(const std::string& title) {
  auto* p = page_kit::emptyPage(title, title);
  p->get_style_context()->add_class("forum-placeholder-page");
  return p;
}

}  // namespace forum_placeholders
