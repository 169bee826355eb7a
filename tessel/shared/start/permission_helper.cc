/*
 * Puts the app's own rationale in front of a device permission and remembers a yes per kind. A
 * request first looks in the preferences, then checks that the asking screen still shows, then
 * awaits the dialog through the Asker, and stores only agreement. A call chains this for the
 * microphone and, with video, the camera.
 */
#include "shared/start/permission_helper.h"

#include "runtime/prefs.h"

namespace permission_helper {

// These names end the stored keys, so changing one makes the app ask again for that kind; location
// and riderLocation are agreed to separately.
const char* nameOf(AppPermissionKind kind) {
  switch (kind) {
    case AppPermissionKind::location: return "location";
    case AppPermissionKind::riderLocation: return "riderLocation";
    case AppPermissionKind::camera: return "camera";
    case AppPermissionKind::microphone: return "microphone";
    case AppPermissionKind::photos: return "photos";
    case AppPermissionKind::bluetooth: return "bluetooth";
    case AppPermissionKind::notification: return "notification";
  }
  return "unknown";
}

std::string prefKey(AppPermissionKind kind) { return std::string("perm_rationale_v1_") + nameOf(kind); }

PermissionCopy copyOf(AppPermissionKind kind) {
  switch (kind) {
    case AppPermissionKind::location:
      return {"需要使用定位权限", "用于展示附近商家、计算配送费。\n拒绝后将展示演示区域内容,你仍可手动选择收货地址。"};
    case AppPermissionKind::riderLocation:
      return {"需要使用定位权限",
              "上线期间持续获取位置(包括后台和锁屏时),用于抢单大厅按距离排序、配送轨迹展示与配送费计算;下线后停止。\n"
              "拒绝后无法接单配送。"};
    case AppPermissionKind::camera:
      return {"需要使用相机权限", "用于拍摄照片并上传。\n拒绝不影响其他功能。"};
    case AppPermissionKind::microphone:
      return {"需要使用麦克风权限", "用于在聊天里录语音消息、打语音或视频电话。\n拒绝不影响其他功能。"};
    case AppPermissionKind::photos:
      return {"需要访问相册", "用于选取图片并上传。\n拒绝不影响其他功能。"};
    case AppPermissionKind::bluetooth:
      return {"需要使用蓝牙权限", "用于连接蓝牙小票打印机,打印订单小票。\n拒绝不影响其他功能。"};
    case AppPermissionKind::notification:
      return {"需要开启通知", "用于接收新订单与订单状态提醒。\n拒绝后无法收到提醒,可在 App 内查看。"};
  }
  return {};
}

}  // namespace permission_helper

Task<bool> PermissionRationale::ensure(Asker asker, AppPermissionKind kind, std::optional<std::string> reason) {
  const std::string key = permission_helper::prefKey(kind);
  if (prefs::instance().getBool(key).value_or(false)) co_return true;
  // Comes after the stored answer, so an earlier yes returns true even when the screen has gone.
  if (!asker.mounted()) co_return false;
  PermissionCopy copy = permission_helper::copyOf(kind);
  if (reason) copy.reason = *reason;
  const bool yes = co_await asker.show(std::move(copy));
  if (!yes) co_return false;
  prefs::instance().setBool(key, true);
  co_return true;
}

Task<bool> PermissionRationale::ensureCall(Asker asker, bool video) {
  // A microphone yes stays stored when the camera is then refused: the next video call asks for
  // the camera alone.
  if (!co_await ensure(asker, AppPermissionKind::microphone)) co_return false;
  if (video && asker.mounted()) {
    std::optional<std::string> reason = "用于视频通话时让对方看到你。\n拒绝的话可以只开语音。";
    co_return co_await ensure(asker, AppPermissionKind::camera, std::move(reason));
  }
  // Reached for a voice call, or when the screen went after the microphone answer; ensure can say
  // yes without a screen, hence this check.
  co_return asker.mounted();
}

bool PermissionRationale::agreed() {
  return prefs::instance().getBool(permission_helper::prefKey(AppPermissionKind::microphone)).value_or(false);
}
