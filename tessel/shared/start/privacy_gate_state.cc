/*
 * Compares the stored version string with the current one, announces the outcome through changed,
 * then runs onAgreed at most once, whichever of check and agree gets there first.
 */
#include "shared/start/privacy_gate_state.h"

#include <glib.h>

#include "runtime/prefs.h"

namespace privacy_gate {
// Nothing stored and any other version both compare unequal, so both ask.
bool agreedIn(const prefs::Store& store) { return store.getString(kPrefKey) == std::optional<std::string>(kPolicyVersion); }
}  // namespace privacy_gate

PrivacyGateState::PrivacyGateState(prefs::Store& store, std::function<void()> onAgreed)
    : store_(store), onAgreed_(std::move(onAgreed)) {}

void PrivacyGateState::check() {
  if (!mounted() || loaded_) return;
  loaded_ = true;
  agreed_ = privacy_gate::agreedIn(store_);
  changed.emit();
  if (agreed_ && !told_) {
    told_ = true;
    if (onAgreed_) onAgreed_();
  }
}

void PrivacyGateState::agree() {
  if (!store_.setString(privacy_gate::kPrefKey, privacy_gate::kPolicyVersion))
    g_warning("the consent could not be stored; the next launch asks again");
  if (mounted()) {
    agreed_ = true;
    changed.emit();
  }
  // Runs even when the gate was unmounted before the answer came.
  if (!told_) {
    told_ = true;
    if (onAgreed_) onAgreed_();
  }
}
