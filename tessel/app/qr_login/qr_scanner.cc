/*
 * Keeps one replaceable scanner factory; while it is empty, open() returns null, since calling an
 * empty std::function would throw.
 */
#include "app/qr_login/qr_scanner.h"

namespace qr_scanner {

namespace {
std::function<std::unique_ptr<Scanner>()>& factory() {
  static std::function<std::unique_ptr<Scanner>()> f;
  return f;
}
}  // namespace

std::unique_ptr<Scanner> open() { return factory() ? factory()() : nullptr; }

#ifdef KV_TEST_HOOKS
void setFactoryForTests(std::function<std::unique_ptr<Scanner>()> f) { factory() = std::move(f); }
#endif

}  // namespace qr_scanner
