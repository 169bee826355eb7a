// The friendly empty page with a brand illustration, and the pulsing
// placeholder list shown while a list loads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shared/kit/kv_style.h"

class EmptyState : public Gtk::Box {
 public:
  // `icon` is a Material icon name; `outlined` picks the outlined set.
  EmptyState(const std::string& icon, const std::string& message,
             std::optional<std::string> actionLabel = {}, std::function<void()> action = nullptr,
             bool outlined = false);
};

class SkeletonList : public Gtk::Box {
 public:
  explicit SkeletonList(int rows);
  ~SkeletonList() override;
  double pulse() const { return opacity_; }

 private:
  void sync();
  bool tick();
  guint tickId_ = 0;
  int64_t startUs_ = 0;
  double opacity_ = 0.35;
};
