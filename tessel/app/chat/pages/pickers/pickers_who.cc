// The who sheets, the scheduling picker and the poll composer's opener.
#include <gtkmm.h>

#include <chrono>
#include <memory>

#include "app/chat/api.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/pickers/poll_page.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/store.h"
#include "runtime/kv_clock.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/client/url_build.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/date_time_dialog.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace pickers {

namespace {

Gtk::Widget* whoList(const std::string& title, const std::vector<PersonRow>& rows, Returns<int64_t> tapped) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("kv-people-sheet");
  auto* heading = kit_bits::text(title, 16, KvRole::ink, 600);
  heading->set_margin_start(18);
  heading->set_margin_top(14);
  heading->set_margin_bottom(8);
  col->pack_start(*heading, Gtk::PACK_SHRINK);
  // An empty list still produces a sheet, with the heading and this line; the loop below then adds
  // nothing.
  if (rows.empty()) {
    auto* none = kit_bits::text("还没有人", 14, KvRole::secondary);
    none->set_margin_start(18);
    none->set_margin_bottom(18);
    col->pack_start(*none, Gtk::PACK_SHRINK);
  }
  for (const PersonRow& r : rows) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_margin_start(18);
    line->set_margin_end(18);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    line->pack_start(*Gtk::make_managed<chat::ChatAvatar>(r.user.displayName(), r.user.avatar, 40), Gtk::PACK_SHRINK);
    auto* name = kit_bits::text(r.user.displayName(), 15, KvRole::ink, 400, 1);
    name->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    auto* trailing = kit_bits::text(r.text, 14, KvRole::secondary, 400, 1);
    trailing->set_valign(Gtk::ALIGN_CENTER);
    trailing->get_style_context()->add_class("kv-people-trailing");
    line->pack_start(*trailing, Gtk::PACK_SHRINK);
    // The user id is copied into the handler, because `r` only refers into the rows passed in and
    // the tap comes after the loop. Closing the slot with it ends the sheet's await in
    // _peopleSheet().
    col->pack_start(*kit_bits::tap(*line, [tapped, id = r.user.id] { tapped.close(id); }, "kv-people-row"),
                    Gtk::PACK_SHRINK);
  }
  return col;
}

// Throws instead of returning null, so callers can chain on the result, and a null api reaches the
// user through the same handlers as a failed request.
std::shared_ptr<chat::ChatApi> whoApi() {
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) throw ApiException(0, "聊天还没连上");
  return api;
}

// Being a coroutine matters here: an exception from whoApi() or the request surfaces where the
// task is awaited, inside the try of _peopleSheet(). A plain function would throw in
// showReactors() already, outside any handler.
Task<std::vector<PersonRow>> reactorsOf(int64_t chatId, int64_t seq) {
  Task<std::vector<chat::Json>> call = whoApi()->reactors(chatId, seq);
  co_return reactorRows(co_await call);
}

Task<std::vector<PersonRow>> readersOf(int64_t chatId, int64_t seq) {
  Task<std::vector<chat::Json>> call = whoApi()->readers(chatId, seq);
  co_return readerRows(co_await call);
}

}  // namespace

// Takes the rows as a task and not as a finished list, so that loading and its failures are
// handled here for every caller. The sheet opens only once loading has ended, and the profile only
// after a tap has closed the sheet.
Task<void> _peopleSheet(PageContext ctx, std::string title, Task<std::vector<PersonRow>> rows) {
  Gtk::Widget& screen = _screen(ctx);
  WidgetWatch watch(screen);
  std::vector<PersonRow> people;
  try {
    people = co_await rows;
  } catch (const std::exception&) {
    _toast(ctx, watch, api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (!watch.shown()) co_return;
  Returns<int64_t> tapped;
  Gtk::Widget* content = &screen;
  // The builder owns copies of the title, the people and the slot, so building the list does not
  // depend on this function's locals. Only the page is held by pointer, and it was tested just
  // above.
  std::function<Gtk::Widget*()> builder = [content, title, people, tapped]() -> Gtk::Widget* {
    return _listSheet(*content, [title, people, tapped] { return whoList(title, people, tapped); });
  };
  Task<std::optional<int64_t>> shown = responsive::kvShowSheet(screen, tapped, builder);
  const std::optional<int64_t> userId = co_await shown;
  if (!userId || !watch.shown()) co_return;
  Task<void> profile = user_profile_page::openUserProfile(ctx, *userId);
  co_await profile;
}

Task<void> showReactors(PageContext ctx, int64_t chatId, int64_t seq) {
  Task<void> sheet = _peopleSheet(ctx, "回应", reactorsOf(chatId, seq));
  co_await sheet;
}

Task<void> showReaders(PageContext ctx, int64_t chatId, int64_t seq) {
  Task<void> sheet = _peopleSheet(ctx, "已读", readersOf(chatId, seq));
  co_await sheet;
}

// Unlike the other two lists, the rows are loaded here first, because they are made from the reply
// together with the message. Errors are therefore shown here, and a null message ends the flow
// before anything is requested.
Task<void> showPollVoters(PageContext ctx, int64_t chatId, chat::MessagePtr message) {
  if (!message) co_return;
  WidgetWatch watch(_screen(ctx));
  std::vector<PersonRow> rows;
  try {
    ApiClient& client = whoApi()->client();
    const std::string path = url_build::path({"chat", "v1", "chats", chatId, "polls", message->seq, "voters"});
    Task<chat::Json> call = client.requestJson("GET", path);
    const chat::Json reply = co_await call;
    rows = voterRows(reply, *message);
  } catch (const std::exception&) {
    _toast(ctx, watch, api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (!watch.shown()) co_return;
  // Wraps the finished rows in a task, the form _peopleSheet() expects. They are passed as a
  // parameter because a coroutine keeps its parameters in its own frame; a capture would sit in
  // this temporary lambda, which is gone once the statement ends.
  Task<void> sheet = _peopleSheet(ctx, "投票人", [](std::vector<PersonRow> r) -> Task<std::vector<PersonRow>> {
    co_return r;
  }(std::move(rows)));
  co_await sheet;
}

// The window is computed once, on entry, and the final choice is checked against that same window,
// so time spent in the two dialogs does not move the limits. Cancelling either dialog gives none
// without a message.
Task<std::optional<chat::WallTime>> pickScheduleTime(PageContext ctx) {
  const ScheduleWindow w = scheduleWindow(kv_clock::now());
  Gtk::Widget& screen = _screen(ctx);
  WidgetWatch watch(screen);
  overlay::Host* host = overlay::of(screen);
  if (!host) co_return std::nullopt;
  Task<std::optional<date_time_dialog::Day>> dating =
      date_time_dialog::askDate(*host, w.opening, w.last, w.opening, {"哪天发", "kv-schedule"});
  const std::optional<date_time_dialog::Day> day = co_await dating;
  // The page is tested before the host is used again for the time dialog, since the date dialog
  // may have outlasted it.
  if (!day || !watch.shown()) co_return std::nullopt;
  Task<std::optional<int>> timing = date_time_dialog::askTime(*host, w.preset, {"几点发", "kv-schedule"});
  const std::optional<int> minutes = co_await timing;
  if (!minutes) co_return std::nullopt;
  // The time dialog answers in minutes since midnight: 870 gives hour 870 / 60 = 14 and minute 870
  // % 60 = 30, so 14:30 on the chosen day. Only a refusal by scheduleAccepts() shows the snackbar.
  const std::optional<chat::WallTime> at = scheduleAccepts(w, date_time_dialog::at(*day, *minutes / 60, *minutes % 60));
  if (!at) _toast(ctx, watch, "要选一个以后的时间");
  co_return at;
}

Task<std::optional<chat::Json>> createPoll(PageContext ctx, bool allowPublic) {
  // Starts empty and is shared with the composer page, which may be destroyed by the time the push
  // ends. If the page leaves it unwritten, the caller gets none.
  auto out = std::make_shared<std::optional<chat::Json>>();
  Task<void> shown = ctx.push(Gtk::make_managed<PollComposerPage>(ctx, allowPublic, out), "/chat/poll");
  co_await shown;
  co_return *out;
}

}  // namespace pickers
