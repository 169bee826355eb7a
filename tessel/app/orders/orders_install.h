// Old callers (checkout, feed, the home's orders hook) that hold only a client: a page
// context on the window's roots with a table of its own. Goes after the merge.
#pragma once

class ApiClient;
class PageContext;

namespace orders_install {
PageContext oldCallerContext(ApiClient& client);
}  // namespace orders_install
