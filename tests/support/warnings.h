// The program's g_warning lines while a watch lives, for tests that expect a failure to
// be logged (the task log: a throw out of a detached task or a callback) or none at all.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

class WarningWatch {
 public:
  // Keeps the warnings that contain `text` (every warning when it is empty).
  explicit WarningWatch(std::string text = "") : text_(std::move(text)) {
    id_ = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, &WarningWatch::onWarning, this);
  }
  ~WarningWatch() { g_log_remove_handler(nullptr, id_); }
  WarningWatch(const WarningWatch&) = delete;
  WarningWatch& operator=(const WarningWatch&) = delete;

  int count() const { return static_cast<int>(seen_.size()); }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  static void onWarning(const gchar*, GLogLevelFlags, const gchar* msg, gpointer self) {
    auto* w = static_cast<WarningWatch*>(self);
    if (std::string_view(msg).find(w->text_) != std::string_view::npos) w->seen_.emplace_back(msg);
  }
  std::string text_;
  std::vector<std::string> seen_;
  guint id_ = 0;
};
