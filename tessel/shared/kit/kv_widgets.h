// The money-split rows of an order, the owner of a dialog's controllers, and
// the one money formatter (declared in kv_format.h, usable without GTK).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tween.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_style.h"

struct KvFlowItem {
  std::string label{};
  int64_t cents = 0;
  double share = 0;  // of the order total, 0..1
  std::string note{};
  bool amber = false;
  std::function<void()> action{};
};

class KvMoneyFlow : public Gtk::Box {
 public:
  KvMoneyFlow(std::vector<KvFlowItem> rows, std::string actionLabel);
  ~KvMoneyFlow() override;
  // The shown fill of row i (0..1 of the bar).
  double barFill(size_t i) const;
  bool shareShown(size_t i) const;

 private:
  struct Row;
  void start();
  std::vector<KvFlowItem> items_;
  std::vector<std::unique_ptr<Row>> rows_;
  Tween tween_;
  bool started_ = false;
  double elapsedMs_ = 0;
};

// Owns what a dialog's builder made (text controllers and the like) and releases
// them, once and in order, when it leaves the screen.
class KvDisposeWith : public Gtk::Box {
 public:
  KvDisposeWith(std::vector<std::function<void()>> disposers, Gtk::Widget& child);
  ~KvDisposeWith() override;

 private:
  const std::vector<std::function<void()>> disposers_;
};
