// Shared by the benchmarks that read the fake platform: GTK with the theme, animations
// as they are, a preference store of their own in a temporary folder, and the platform.
#pragma once

#include <gtkmm.h>

#include <string>

#include "fake_platform.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "support/temp_dir.h"

namespace fake_bench {

struct Setup {
  Setup(int& argc, char**& argv) : dir(themed(argc, argv)) { prefs::useStoreAt(dir.path() + "/prefs.sqlite"); }

  TempDir dir;
  fake::FakePlatform fp;

 private:
  // Runs before the members: GTK is up before anything below builds on it.
  static TempDir themed(int& argc, char**& argv) {
    gtk_init(&argc, &argv);
    navigator::gtkmmReady("");
    kv_style::installTheme();
    return TempDir();
  }
};

}  // namespace fake_bench
