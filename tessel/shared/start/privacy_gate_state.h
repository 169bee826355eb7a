// Consent before anything else: the user agrees to the current version of the user
// agreement and privacy policy once per installation and again whenever the version
// changes. No start-up service runs before consent. No GTK: the gate draws it.
#pragma once

#include <functional>

#include "runtime/screen_state.h"

namespace prefs {
class Store;
}

namespace privacy_gate {
inline constexpr const char* kPrefKey = "privacy_agreed_version";
// The date at the head of both legal documents; consent counts only to this version.
inline constexpr const char* kPolicyVersion = "2026-09-15";
// Whether `store` holds consent to the current version.
bool agreedIn(const prefs::Store& store);
}  // namespace privacy_gate

class PrivacyGateState : public ScreenState {
 public:
  // `onAgreed` runs once per launch, as soon as consent is known.
  PrivacyGateState(prefs::Store& store, std::function<void()> onAgreed);

  bool loaded() const { return loaded_; }
  bool agreed() const { return agreed_; }
  // Loaded without consent: the brand page and the consent dialog.
  bool asks() const { return loaded_ && !agreed_; }

  // Reads the stored consent (the start of the gate).
  void check();
  // "同意": stores the version, lets the child in and runs onAgreed. A store that cannot
  // be written still lets this launch in; the next one asks again.
  void agree();

 private:
  prefs::Store& store_;
  std::function<void()> onAgreed_;
  bool loaded_ = false;
  bool agreed_ = false;
  bool told_ = false;
};
