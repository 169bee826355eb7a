/*
 * Builds a valueless slot: slot and task share one core, already attached, whose end completes the
 * task.
 */
#include "runtime/result_slot.h"

namespace {
struct BareCore : result_slot::Core {
  Completer<void> done;
  void finish() override { done.complete(); }
};
}  // namespace

std::pair<ResultSlot, Task<void>> ResultSlot::bare() {
  auto core = std::make_shared<BareCore>();
  core->attached = true;
  return {ResultSlot(core), core->done.task()};
}
