// The auth gate (restores the session, then builds the home, signed in or not) and the
// sign-in page (phone form with the slider check, or an alternative panel it opens on).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/kit/responsive.h"
#include "shared/start/auth_gate_state.h"
#include "shared/start/sms_login_state.h"

class ApiClient;
class AgreementRow;
class KvField;
class KvSegmented;

class AuthGate : public Gtk::Stack {
 public:
  using HomeBuilder = std::function<Gtk::Widget*(ApiClient&)>;
  AuthGate(ApiClient& client, HomeBuilder home, std::function<void()> onSessionEnded);
  ~AuthGate() override;

  AuthGateState& state() { return *state_; }
  Gtk::Widget* home() const { return home_; }

 private:
  void redraw();
  ApiClient& client_;
  std::shared_ptr<AuthGateState> state_;
  HomeBuilder build_;
  Gtk::Widget* home_ = nullptr;
};

// What the sign-in page hands an alternative panel: call onDone once it has signed in.
struct KvAltLoginHost {
  std::function<void()> onDone;
};

struct SmsLoginOptions {
  std::string prompt;     // under the brand word
  std::function<void()> onLoggedIn;
  std::function<Gtk::Widget*(KvAltLoginHost)> altBuilder;  // the alternative panel, if any
  std::string altLabel;   // the form's button back to it
};

class SmsLoginPage : public KvPageScaffold {
 public:
  SmsLoginPage(ApiClient& api, SmsLoginOptions options);
  ~SmsLoginPage() override;

  SmsLoginState& state() { return *state_; }
  // The alternative panel while it shows.
  Gtk::Widget* altPanel() const { return altPanel_; }
  KvField& phoneField() { return *phone_; }
  KvField& codeField() { return *code_; }

 private:
  void redraw();
  void buildForm();
  void syncFields();
  static Task<std::optional<double>> askSlider(Gtk::Widget* context, int target);

  std::shared_ptr<SmsLoginState> state_;
  SmsLoginOptions o_;
  Gtk::Box* slot_ = nullptr;      // the panel or the form
  Gtk::Widget* altPanel_ = nullptr;
  Gtk::Widget* form_ = nullptr;   // kept while the panel shows: typed text stays
  KvSegmented* mode_ = nullptr;
  KvField* phone_ = nullptr;
  KvField* code_ = nullptr;
  Gtk::Button* send_ = nullptr;
  int sendWidth_ = 0;
  Gtk::Widget* registerHint_ = nullptr;
  AgreementRow* agreement_ = nullptr;
  Gtk::Button* login_ = nullptr;
  bool syncing_ = false;
};
