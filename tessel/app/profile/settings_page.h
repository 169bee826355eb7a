// 设置 (device switches and account actions) and 关于我们.
#pragma once

#include <string>

#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvEntryTile;
class KvSwitch;
namespace Gtk {
class Spinner;
}

namespace settings_page {
inline constexpr const char* kNotifyKey = "notify_order_push";
// "已清理图片缓存(<MB, one decimal>)".
std::string clearedText(size_t bytes);
// Sign-out: push leaves (not awaited), the session goes from memory and every store, and
// the sign-in counter moves once.
Task<void> signOut(ApiClient& client);
}  // namespace settings_page

class SettingsPage : public KvPageScaffold {
 public:
  explicit SettingsPage(const PageContext& ctx);
  bool notifyOn() const { return notify_; }
  bool checking() const { return checking_; }

 private:
  void setNotify(bool on);
  void clearCache();
  Task<void> checkUpdate();
  Task<void> signOut();

  PageContext ctx_;
  bool notify_ = true;
  bool checking_ = false;
  KvSwitch* notifySwitch_ = nullptr;
  Gtk::Widget* updateChevron_ = nullptr;
  Gtk::Spinner* updateSpinner_ = nullptr;
  KvEntryTile* updateRow_ = nullptr;
  LifeToken life_;
};

class AboutPage : public KvPageScaffold {
 public:
  explicit AboutPage(const PageContext& ctx);
};
