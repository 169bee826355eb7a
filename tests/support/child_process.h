// Programs a test starts, kills and restarts: spawned with their output on a pipe.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace child_process {

// Starts `program` with `args`; its standard output is readable from `*out`. 0 on failure
// (the test is failed then).
GPid spawn(const std::string& program, const std::vector<std::string>& args, gint* out);
// Whether the child has ended (reaps it when it has).
bool exited(GPid pid);
// Everything left on the pipe, which is closed afterwards.
std::string readAll(gint fd);

}  // namespace child_process
