/*
 * Logs each file-selection call, then either queues it or answers it through reply. release uses
 * the same path, so held and immediate calls give the same results, and a test may pick cancel or
 * writeFailed before releasing.
 */
#include "support/file_selector.h"

#include <glib.h>

#include <fstream>

#include "shared/service/evidence_photo.h"

namespace file_selector {

StandIn::StandIn(kvembed::Messenger& plugins, std::string saveDir) : saveDir_(std::move(saveDir)) {
  plugins.setMethodHandler(evidence_photo::kFileSelectorChannel,
                           [this](const std::string& method, const kvembed::json& args, kvembed::MethodResult r) {
                             calls.push_back(method + " " + args.dump());
                             if (answer == Answer::hold) {
                               held_.push_back({method, args, std::move(r)});
                               return;
                             }
                             reply(method, args, std::move(r));
                           });
}

void StandIn::release() {
  auto held = std::move(held_);
  held_.clear();
  // Leaving hold makes later calls answer at once.
  if (answer == Answer::hold) answer = Answer::normal;
  for (auto& h : held) reply(h.method, h.args, std::move(h.result));
}

void StandIn::reply(const std::string& method, const kvembed::json& args, kvembed::MethodResult r) {
  // A cancel applies to pickers and saves alike, whereas writeFailed below is reached only by
  // saveFile.
  if (answer == Answer::cancel) return r.success(nullptr);
  if (method != "saveFile") return r.success(picked);
  if (answer == Answer::writeFailed) return r.error("write_failed", "没有写入权限");
  const std::string path = saveDir_ + "/" + args.value("suggestedName", std::string("file"));
  std::ofstream out(path, std::ios::binary);
  if (args.contains("bytesBase64")) {
    // The decoded length comes back in n because the bytes may contain zeros; the buffer belongs
    // to the caller.
    gsize n = 0;
    guchar* bytes = g_base64_decode(args["bytesBase64"].get<std::string>().c_str(), &n);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    g_free(bytes);
  }
  savedPath = path;
  r.success(path);
}

}  // namespace file_selector
