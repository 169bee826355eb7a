// 导出我的数据: the server's export job as the page sees it, the 2 s poll while it runs,
// and the texts the page shows from the status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <sigc++/connection.h>

#include "app/chat/models.h"
#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace export_page {

using chat::Json;

class ExportState : public ScreenState {
 public:
  ExportState();
  ~ExportState() override;

  std::optional<Json> status;  // none until the first successful load
  std::optional<std::string> error;
  bool starting = false;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  Task<void> _load();
  // The POST is not tied to the page: once sent it finishes even if the page closes.
  Task<void> _start();
  // Opens the archive link in the browser; false when nothing was opened.
  Task<bool> _download(std::string url);
  // Stops the poll and the event subscription; the server's job runs on.
  void close();

  bool polling() const { return poll_.active(); }
  std::string state() const;
  bool hasLast() const;
  // The time before which no new export may start, while it is still ahead.
  std::optional<kv_clock::WallTime> coolDownUntil() const;

 private:
  void arm();
  timer::Handle poll_;
  sigc::connection events_;
};

std::string _size(int64_t bytes);
// "正在打包:<progress>。可以先离开这一页,做好了会通知你。"
std::string runningText(const Json& status);
// "<month> 月 <day> 日 <HH>:<mm> 之后可以再导出" in local time.
std::string coolDownNote(kv_clock::WallTime t);
// Size and counts of the last export, joined with " · ".
std::string lastSubtitle(const Json& last);

}  // namespace export_page
