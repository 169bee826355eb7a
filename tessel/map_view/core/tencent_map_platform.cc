/*
 * Binds the abstract platform to its channel implementation, so that callers need only the
 * interface.
 */
#include "map_view/core/tencent_map_platform.h"

#include "map_view/core/method_channel_tencent_map.h"

namespace map_view {

TencentMapPlatform& TencentMapPlatform::instance() {
  static MethodChannelTencentMap platform;
  return platform;
}

}  // namespace map_view
