/*
 * Takes a share from the sheet to the card's count. The link is built first, carryOut performs the
 * chosen action, and only an action that succeeded is reported, after which the server's count is
 * written to the shared card. A watch on the starting widget is consulted after the sheet and
 * after sign-in, so a page that has gone ends the flow there.
 */
#include "app/video/widgets/share.h"

#include "app/destinations.h"
#include "app/session.h"
#include "runtime/clipboard.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_config.h"
#include "shared/client/api_client.h"
#include "shared/client/url_build.h"
#include "shared/common/share_sheet.h"

namespace share {

namespace {

// What the choice did: true when a share happened and may be reported.
Task<bool> carryOut(PageContext ctx, const WidgetWatch& watch, std::string choice, std::string vid, std::string title,
                    std::string link) {
  if (choice == "chat") {
    // Sign-in may take the viewer away, so the widget is checked again before the chats open.
    const bool in = co_await session::ensureLoggedIn(ctx);
    if (!in || !watch.shown()) co_return false;
    Task<int> sending = ctx.dest().chat.shareCardToChat(ctx, vid, "video");
    // Zero means the card reached no chat, which shareVideo must not report.
    co_return co_await std::move(sending) > 0;
  }
  if (choice == "forum") {
    const Destinations::Json card = {{"type", "video"}, {"id", vid}};
    // An empty result from the composer counts as not shared.
    Task<std::optional<Destinations::Json>> composing = ctx.dest().forum.openCompose(ctx, card);
    co_return (co_await std::move(composing)).has_value();
  }
  if (choice == "link") {
    clipboard::setText(link);
    if (watch.shown()) ctx.snack("链接已复制", 4000);
    co_return true;
  }
  // No system share sheet on this desktop: the text goes to the clipboard.
  clipboard::setText(title + " " + link);
  if (watch.shown()) ctx.snack("已复制");
  co_return true;
}

}  // namespace

std::optional<std::string> videoLink(const std::string& vid) {
  try {
    return api_config::webOrigin() + "/v/" + url_build::segment(vid);
  } catch (const url_build::BadSegment&) {
    return std::nullopt;
  }
}

std::vector<std::string> shareChoices() { return common::shareChoices(); }

Task<void> shareVideo(PageContext ctx, Gtk::Widget& context, video::VideoApi api, std::shared_ptr<video::VideoCard> card) {
  const WidgetWatch watch(context);
  const std::optional<std::string> link = videoLink(card->vid);
  // An id that yields no link ends the flow before the sheet appears.
  if (!link) co_return;
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(context, card->title, common::shareRows());
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!choice || !watch.shown()) co_return;
  Task<bool> doing = carryOut(ctx, watch, *choice, card->vid, card->title, *link);
  if (!co_await std::move(doing)) co_return;
  // Only a signed-in share is counted; its failure is nobody's business.
  if (!ctx.api().signedIn()) co_return;
  try {
    Task<video::Json> reporting = api.share(card->vid, *choice);
    const video::Json reply = co_await std::move(reporting);
    // The present count is the fallback when the reply's "shares" cannot be read.
    card->shares = chat::lenient::_int(chat::lenient::at(reply, "shares"), card->shares);
  } catch (const ApiException&) {
  }
}

}  // namespace share
