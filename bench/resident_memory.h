// The process's resident memory for benchmarks: a line of /proc/self/status and a fresh
// peak.
#pragma once

#include <fstream>
#include <string>

namespace resident_memory {

// kB of a line of /proc/self/status ("VmHWM", "VmRSS").
inline long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// Starts a new peak: the kernel resets VmHWM to the current resident size.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace resident_memory
