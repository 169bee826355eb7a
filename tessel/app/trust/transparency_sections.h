// The bodies of the check-up page's ten sections, each built from its dataset's reply.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/trust/transparency_state.h"

namespace transparency_sections {

Gtk::Widget* body(transparency::Dataset id, const transparency::Json& data, const std::vector<std::string>& days);
// The introduction card; names the failed sections when there are any.
Gtk::Widget* intro(size_t failed);

}  // namespace transparency_sections
