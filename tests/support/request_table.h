// One row of a table of client calls checked against the fake platform's request log.
#pragma once

#include <functional>
#include <string>

namespace request_table {

struct Expected {
  const char* name;
  std::function<void()> call;
  const char* method;
  std::string path;
  std::string query;
  std::string body;  // empty: not checked
};

}  // namespace request_table
