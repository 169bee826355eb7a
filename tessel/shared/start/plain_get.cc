/*
 * Fetches one URL over a shared libsoup session, with the message kept alive across the await.
 */
#include "shared/start/plain_get.h"

#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>

#include "shared/client/soup_io.h"

namespace plain_get {

namespace {
struct MessageUnref {
  void operator()(SoupMessage* m) const { g_object_unref(m); }
};
}  // namespace

Task<Reply> get(std::string url, kv_clock::Duration limit) {
  // Created by the first call and kept for the life of the process.
  static SoupSession* session = soup_io::newSession();
  std::unique_ptr<SoupMessage, MessageUnref> msg(soup_message_new("GET", url.c_str()));
  if (!msg) throw std::runtime_error("not a usable URL");
  const soup_io::Reply reply = co_await soup_io::exchange(session, msg.get(), limit, limit);
  co_return Reply{reply.status, reply.body};
}

Task<std::optional<std::string>> body(std::string url, kv_clock::Duration limit) {
  const Reply reply = co_await get(std::move(url), limit);
  // Other statuses, 204 and 304 included, give none; a transport failure still throws through.
  if (reply.status != 200) co_return std::nullopt;
  co_return reply.body;
}

}  // namespace plain_get
