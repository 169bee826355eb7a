/*
 * Runs two dialog flows as coroutines: choosing a reason for a report, with a note for one of
 * them, and typing an appeal. Each holds a WidgetWatch on its starting widget and asks it again
 * after each dialog, because the widget can go while the coroutine is suspended. Only then is the
 * API called, and its outcome is shown as a toast.
 */
#include "app/forum/report.h"

#include <vector>

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/pages/choice_sheet.h"
#include "app/session.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/common/common.h"
#include "shared/kit/page_context.h"

namespace report {

namespace {

// Asks the watch at the moment of showing, so a reply that arrives after the widget has left the
// screen produces no toast.
void snackIfShown(const WidgetWatch& watch, const std::string& text) {
  if (Gtk::Widget* w = watch.shown()) common::vToast(*w, text);
}

}  // namespace

Task<void> reportForumPost(PageContext ctx, Gtk::Widget& context, std::string pid) {
  const WidgetWatch watch(context);
  Task<bool> signing = session::ensureLoggedIn(ctx);
  // Stops both on a refused sign-in and on a widget that went away during it; watch.shown() is
  // dereferenced just below.
  if (!co_await std::move(signing) || !watch.shown()) co_return;
  std::vector<forum::SheetRow> rows;
  for (const ReportReason& r : kReportReasons) rows.push_back({r.code, r.label});
  Task<std::optional<std::string>> sheet = forum::pickFromSheet(*watch.shown(), "为什么举报?", std::move(rows), true);
  const std::optional<std::string> code = co_await std::move(sheet);
  if (!code || !watch.shown()) co_return;
  std::string note;
  // For the other reasons the note stays empty and is still passed to the API.
  if (*code == kNoteReason) {
    common::PromptOpts o;
    o.hint = "至少 5 个字";
    o.ok = "提交";
    // The server judges the note; the client sends what was typed, trimmed.
    Task<std::optional<std::string>> asking = common::vPrompt(*watch.shown(), 200, "说明一下", o);
    const std::optional<std::string> typed = co_await std::move(asking);
    if (!typed || !watch.shown()) co_return;
    note = text::trim(*typed);
  }
  try {
    Task<forum::Json> sending = nav::forumApi().report(pid, *code, note);
    // Only ApiException becomes a toast; any other exception leaves through the returned Task.
    co_await std::move(sending);
  } catch (const ApiException& e) {
    snackIfShown(watch, e.message);
    co_return;
  }
  snackIfShown(watch, "已举报,我们会尽快处理");
}

Task<void> appealForumPost(PageContext ctx, Gtk::Widget& context, std::string pid) {
  (void)ctx;  // only offered on the signed-in user's own posts: no sign-in step
  const WidgetWatch watch(context);
  common::PromptOpts o;
  o.hint = "说说为什么觉得判错了(换一个人复核,只能申诉一次)";
  o.maxLines = 4;
  o.ok = "提交";
  Task<std::optional<std::string>> asking = common::vPrompt(context, 300, "申诉", o);
  const std::optional<std::string> typed = co_await std::move(asking);
  if (!typed || !watch.shown()) co_return;
  const std::string text = text::trim(*typed);
  // Text of nothing but blanks ends the flow silently, with no request sent.
  if (text.empty()) co_return;
  try {
    Task<forum::Json> sending = nav::forumApi().appeal(pid, text);
    co_await std::move(sending);
  } catch (const ApiException& e) {
    snackIfShown(watch, e.message);
    co_return;
  }
  snackIfShown(watch, "申诉已提交,会换一个人复核");
}

Task<void> reportForumPost(PageContext ctx, std::string pid) {
  // The host is taken before ctx is moved from, since the order in which call arguments are
  // evaluated is not fixed.
  overlay::Host& host = ctx.overlay();
  return reportForumPost(std::move(ctx), host, std::move(pid));
}

Task<void> appealForumPost(PageContext ctx, std::string pid) {
  overlay::Host& host = ctx.overlay();
  return appealForumPost(std::move(ctx), host, std::move(pid));
}

}  // namespace report
