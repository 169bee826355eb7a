// The GLib log writer of every test program (tests/support/test_main.cc): a critical fails
// the test that was running when it was logged, or the program when none was. GLib takes
// one writer per process, so a test that reads the log sets a tap here instead.
#pragma once

#include <glib.h>

namespace test_log {

// Every line is handed to `tap` (criticals after they were counted) instead of GLib's
// default writer; nullptr hands them to the default writer again.
void setTap(GLogWriterFunc tap);

}  // namespace test_log
