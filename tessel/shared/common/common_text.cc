/*
 * Turns a wall time into local clock and date labels, and an exception into text to show.
 */
#include "shared/common/common_text.h"

#include <glib.h>

#include "shared/client/api_errors.h"
#include "shared/models/iso_time.h"

namespace common {

std::string vHm(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  char buf[16];
  g_snprintf(buf, sizeof buf, "%02d:%02d", l.hour, l.minute);
  return buf;
}

std::string vDateTime(kv_clock::WallTime t) {
  const iso_time::Local l = iso_time::local(t);
  std::string out = std::to_string(l.month) + "月" + std::to_string(l.day) + "日 " + vHm(t);
  // Both years are read in local time, so the prefix follows the local New Year, not UTC's.
  if (l.year != iso_time::local(kv_clock::now()).year) out.insert(0, std::to_string(l.year) + "年");
  return out;
}

std::string videoErrorText(std::exception_ptr error) { return api_errors::messageOf(error, "出了点问题,请稍后再试"); }

}  // namespace common
