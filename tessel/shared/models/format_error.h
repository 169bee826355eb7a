// A reply that arrived but does not have the shape its record needs. It is kept apart
// from ApiException on purpose: the request itself succeeded.
#pragma once

#include <stdexcept>
#include <string>

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
