// A page state's messages shown as the page's snackbar, each replacing the one shown.
#pragma once

#include <functional>
#include <string>

#include "runtime/overlay.h"
#include "shared/kit/page_context.h"

inline std::function<void(const std::string&)> replacingSnack(const PageContext& ctx) {
  return [ctx](const std::string& text) {
    ctx.overlay().hideCurrentSnackbar();
    ctx.snack(text);
  };
}
