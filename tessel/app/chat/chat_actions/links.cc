/*
 * Opens links to the service's own host as screens inside the app. openAppLink() checks the host,
 * then offers the link to the module handlers, the video route and the chat routes in that order;
 * the first to accept it ends the search, and false leaves the link to the caller. An invite link
 * goes on to openInvite(), which shows the preview sheet and joins only after the button was
 * pressed. API errors from the chat routes are shown to the user and count as handled.
 */
#include "app/chat/chat_actions/links.h"

#include <gtkmm.h>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace links {

namespace {

KvLabel* line(const std::string& text, double size, KvRole role, std::optional<int> weight = std::nullopt) {
  auto* label = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {role, weight, {}}));
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_xalign(0.5);
  label->set_halign(Gtk::ALIGN_CENTER);
  return label;
}

Gtk::Widget* inviteSheet(const InviteSheet& s, Returns<bool> result) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->property_margin() = 18;
  box->get_style_context()->add_class("kv-invite-sheet");
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(s.title, s.photo, 72);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* title = line(s.title, 16, KvRole::ink, 600);
  title->set_margin_top(10);
  box->pack_start(*title, Gtk::PACK_SHRINK);
  box->pack_start(*line(s.members, 13, KvRole::secondary), Gtk::PACK_SHRINK);
  if (!s.about.empty()) {
    auto* about = line(s.about, 14, KvRole::ink);
    about->set_margin_top(8);
    box->pack_start(*about, Gtk::PACK_SHRINK);
  }
  if (!s.approvalNote.empty()) {
    auto* note = line(s.approvalNote, 12, KvRole::secondary);
    note->set_margin_top(8);
    box->pack_start(*note, Gtk::PACK_SHRINK);
  }
  auto* join = kvButton(s.button, "filled", [result] { result.close(true); });
  join->set_margin_top(16);
  box->pack_start(*join, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

// The chat routes: usernames, their messages, invites and user cards. False for a path
// they do not know.
Task<bool> openChatRoute(PageContext ctx, std::vector<std::string> segs) {
  // This copy of the pointer keeps the API object alive through the waits below.
  auto api = chat::ChatStore::instance().api;
  const std::string& first = segs[0];
  if (first.size() > 1 && first[0] == '@') {
    const std::string username = first.substr(1);
    // A path of @name/57 asks for message 57, while @name alone or @name/abc has no number and
    // opens the profile.
    const auto seq = segs.size() > 1 ? parseInteger(segs[1]) : std::nullopt;
    if (!seq) {
      co_await ctx.dest().profile.openUsername(ctx, username);
      co_return true;
    }
    const chat::Json answer = co_await api->resolve(username);
    if (chat::lenient::_str(chat::lenient::at(answer, "type")) == "chat") {
      const int64_t chatId = chat::lenient::_int(chat::lenient::at(chat::lenient::at(answer, "chat"), "id"));
      co_await chat_page::openChat(ctx, chatId, *seq);
    } else {
      // The name does not belong to a chat, so the message number has no use and is ignored.
      co_await ctx.dest().profile.openUsername(ctx, username);
    }
    co_return true;
  }
  if (first == "join" && segs.size() > 1) {
    co_await openInvite(ctx, segs[1]);
    co_return true;
  }
  if (first == "u" && segs.size() > 1) {
    const chat::ChatUser user = co_await api->resolvePublicId(segs[1]);
    co_await ctx.dest().profile.openUserProfile(ctx, user.id, false);
    co_return true;
  }
  co_return false;
}

}  // namespace

Task<bool> openAppLink(PageContext ctx, std::string uri) {
  const auto link = parseLink(uri);
  if (!link || !isServiceHost(link->host)) co_return false;
  const auto segs = pathSegments(link->path);
  if (!segs || segs->empty()) co_return false;

  // Loops over a copy of the list, because a handler can suspend here and a change to the
  // registered list meanwhile would invalidate the iteration.
  for (Handler handler : std::vector<Handler>(moduleHandlers())) {
    const bool handled = co_await handler(ctx, uri);
    if (handled) co_return true;
  }

  if ((*segs)[0] == "v" && segs->size() > 1 && isVideoId((*segs)[1])) {
    std::optional<int> part;
    if (const auto p = queryParam(link->query, "p")) {
      // Links count parts from 1 and the app from 0, so p=3 becomes 2. With p=0, a non-number or a
      // value beyond INT32_MAX the part stays unset and the video still opens.
      if (const auto n = parseInteger(*p); n && *n >= 1 && *n <= INT32_MAX) part = static_cast<int>(*n - 1);
    }
    co_await ctx.dest().video.openVideo(ctx, (*segs)[1], part, std::nullopt, std::nullopt);
    co_return true;
  }

  if (chat::ChatStore::instance().api == nullptr) co_return false;
  try {
    // The co_await has to stand inside the try: returning the task unawaited would let its
    // exceptions pass this handler. Errors from the module handlers and the video route are not
    // caught here.
    co_return co_await openChatRoute(ctx, *segs);
  } catch (const ApiException& e) {
    ctx.snack(e.message);
    co_return true;
  }
}

Task<void> openInvite(PageContext ctx, std::string code) {
  auto& store = chat::ChatStore::instance();
  auto api = store.api;
  if (api == nullptr) co_return;
  const chat::Json preview = co_await api->invitePreview(code);
  const InviteSheet sheet = inviteSheetOf(preview);
  // A member skips the sheet and goes straight to the chat.
  if (sheet.isMember) {
    co_await chat_page::openChat(ctx, sheet.chatId);
    co_return;
  }
  Returns<bool> result;
  auto shown = responsive::kvShowSheet<bool>(ctx.overlay(), result, [sheet, result] { return inviteSheet(sheet, result); });
  const std::optional<bool> join = co_await shown;
  // A sheet closed without an answer gives no value, which also differs from true.
  if (join != true) co_return;
  const chat::Json answer = co_await api->join(code);
  // The request still waits for approval, so there is no chat to open yet.
  if (chat::lenient::_str(chat::lenient::at(answer, "status")) == "requested") {
    ctx.snack("申请已发出,管理员同意后会通知你");
    co_return;
  }
  // The store is refreshed before the chat opens, so that it can already know the chat just
  // joined.
  co_await store.refresh();
  co_await chat_page::openChat(ctx, sheet.chatId);
}

}  // namespace links
