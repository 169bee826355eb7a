/*
 * Turns a share into outbox entries: each path becomes an attachment, and the user picks the chats
 * to send to. Sending keeps a fixed order of sign-in, the check that chat is running, the choice
 * of chats, and only then the file reads, so a share given up early reads no file. The same
 * attachments are then queued for each chosen chat, one after another.
 */
#include "app/profile/share_receiver.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "app/destinations.h"
#include "runtime/text.h"
#include "runtime/widget_watch.h"
#include "runtime/navigator.h"
#include "shared/kit/page_context.h"

ShareReceiver& ShareReceiver::instance() {
  static ShareReceiver receiver;
  return receiver;
}

namespace share_receiver {

namespace {

struct Size {
  int64_t width = 0, height = 0;
};

// Any decoding failure leaves 0 × 0.
Size decodedSize(const ApiClient::Bytes& bytes) {
  // The close runs even after a failed write, since GdkPixbuf expects it before the last unref.
  // The pixbuf belongs to the loader, so its size is copied out first.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Size out;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (written && closed) {
    if (GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader)) {
      out.width = gdk_pixbuf_get_width(pix);
      out.height = gdk_pixbuf_get_height(pix);
    }
  }
  g_object_unref(loader);
  return out;
}

// The file's size in bytes, 0 when it cannot be read.
int64_t sizeOf(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  int64_t size = 0;
  if (info) {
    size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  g_object_unref(file);
  return size;
}

std::optional<ApiClient::Bytes> bytesOf(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  ApiClient::Bytes out(reinterpret_cast<const uint8_t*>(contents), reinterpret_cast<const uint8_t*>(contents) + length);
  g_free(contents);
  return out;
}

Gtk::Widget& screenOf(const PageContext& ctx) {
  if (Gtk::Widget* page = ctx.navigator().currentPage()) return *page;
  return ctx.navigator();
}

}  // namespace

std::vector<chat::LocalAttachment> _attachmentsFrom(const std::vector<std::string>& paths) {
  static const text::Regex kSeparators("[\\\\/]");
  static const text::Regex kPhotoName("\\.(jpg|jpeg|png|webp|gif|heic)$");
  std::vector<chat::LocalAttachment> out;
  for (const std::string& path : paths) {
    chat::LocalAttachment a;
    a.path = path;
    a.size = sizeOf(path);
    std::optional<ApiClient::Bytes> bytes;
    // A file over the limit is not read: it keeps 0 × 0, and only its name can make it a photo,
    // then without bytes. An unreadable file has size 0, passes this test and ends the same way
    // through bytesOf.
    if (a.size <= kReadLimit) bytes = bytesOf(path);
    if (bytes) {
      const Size s = decodedSize(*bytes);
      a.width = s.width;
      a.height = s.height;
    }
    const std::vector<text::Match> cuts = kSeparators.findAll(path);
    // The name starts after the last slash or backslash. In "/tmp/a/cat.PNG" the last match ends
    // at 7, which leaves "cat.PNG"; lowercased below, it counts as a photo even when decoding
    // failed.
    a.name = cuts.empty() ? path : path.substr(cuts.back().groups[0].end8);
    const bool photo = a.width >= 1 || kPhotoName.contains(text::lower(a.name));
    a.kind = photo ? "photo" : "file";
    if (photo) a.bytes = std::move(bytes);
    out.push_back(std::move(a));
  }
  return out;
}

Task<int> sendIncomingShare(PageContext ctx, IncomingShare share) {
  const std::string caption = text::trim(share.text);
  // An empty share asks nothing and sends nothing.
  if (caption.empty() && share.paths.empty()) co_return 0;
  Destinations& d = ctx.dest();
  // Watches the screen across the awaits: leaving it during sign-in ends the share with 0, while
  // after the pick queuing goes on and only the closing message is dropped.
  WidgetWatch watch(screenOf(ctx));
  Task<bool> signingIn = d.account.ensureSignedIn(ctx);
  if (!co_await signingIn || !watch.shown()) co_return 0;
  if (!d.chat.running(ctx)) {
    ctx.snack("消息模块还没准备好,稍后再试", 4000);
    co_return 0;
  }
  Task<std::optional<std::vector<int64_t>>> picking = d.chatAdmin.pickForwardTargets(ctx, "分享到");
  const std::optional<std::vector<int64_t>> picked = co_await picking;
  if (!picked || picked->empty()) co_return 0;
  const std::vector<chat::LocalAttachment> files = _attachmentsFrom(share.paths);
  for (int64_t chatId : *picked) {
    // Without files the caption cannot be empty here, because a share with neither has already
    // returned.
    if (files.empty()) {
      Task<void> queued = d.chat.queueText(ctx, chatId, caption);
      co_await queued;
    } else {
      Task<void> queued = d.chat.queueFiles(ctx, chatId, files, caption);
      co_await queued;
    }
  }
  const int n = static_cast<int>(picked->size());
  if (watch.shown()) ctx.snack(n == 1 ? "已分享" : "已分享到 " + std::to_string(n) + " 个会话");
  co_return n;
}

}  // namespace share_receiver
