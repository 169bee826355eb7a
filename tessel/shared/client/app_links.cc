/*
 * Keeps the handlers in one function-local static list, built on first use and held in
 * registration order; duplicates are found by comparing function pointers.
 */
#include "shared/client/app_links.h"

#include <algorithm>

namespace links {

namespace {
std::vector<Handler>& handlers() {
  static std::vector<Handler> list;
  return list;
}
}  // namespace

const std::vector<Handler>& moduleHandlers() { return handlers(); }

void registerAppLinkHandler(Handler handler) {
  auto& list = handlers();
  if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
}

}  // namespace links
