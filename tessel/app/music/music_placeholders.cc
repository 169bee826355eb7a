/*
 * Passes one title twice to the shared empty-page builder and tags the result for styling.
 */
#include "app/music/music_placeholders.h"

#include <gtkmm.h>

#include "shared/kit/page_kit.h"

namespace music_placeholders {

Gtk::Widget* page(const std::string& title) {
  auto* p = page_kit::emptyPage(title, title);
  p->get_style_context()->add_class("music-placeholder-page");
  return p;
}

}  // namespace music_placeholders
