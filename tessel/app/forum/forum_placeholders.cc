#include "app/forum/forum_placeholders.h"

#include <gtkmm.h>

#include "app/forum/report.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace forum_placeholders {

Gtk::Widget* page(const std::string& title) {
  auto* p = page_kit::emptyPage(title, title);
  p->get_style_context()->add_class("forum-placeholder-page");
  return p;
}

}  // namespace forum_placeholders

// Until the report and appeal screens land: their titled page.
namespace report {

Task<void> reportForumPost(PageContext ctx, std::string pid) {
  (void)pid;
  co_await ctx.push(forum_placeholders::page("举报"));
}

Task<void> appealForumPost(PageContext ctx, std::string pid) {
  (void)pid;
  co_await ctx.push(forum_placeholders::page("申诉"));
}

}  // namespace report
