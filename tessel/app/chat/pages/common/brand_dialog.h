// The brand dialog the chat's pages ask their questions in.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/kit/kv_parts.h"
#include "shared/start/start_dialog.h"

namespace pickers {

// The brand dialog over the calling screen: the value an action closed it with.
template <class T>
Task<std::optional<T>> showDialog(Gtk::Widget& screen, const std::string& title, Gtk::Widget& content, Returns<T> result,
                                  std::vector<Gtk::Widget*> actions, const std::string& cls) {
  overlay::Host* host = overlay::of(screen);
  if (host == nullptr) co_return std::nullopt;
  auto* dialog = Gtk::make_managed<KvDialog>(start_dialog::title(title), content, std::move(actions));
  dialog->get_style_context()->add_class(cls);
  dialog->show_all();
  const overlay::DialogOptions options = start_dialog::options();
  auto shown = host->showDialog(dialog, result, options);
  co_return co_await shown;
}

}  // namespace pickers
