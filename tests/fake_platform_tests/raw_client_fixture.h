// A bare libsoup client for testing the fake platform itself: it records when the reply
// head arrived, each body chunk, and the exact error, so faults can be told apart.
#pragma once

#include <libsoup/soup.h>

#include <string>

#include "fake_platform.h"

namespace raw_client {

struct Result {
  bool gotHead = false;
  int status = 0;
  fake::Headers headers;
  std::string body;
  int chunks = 0;
  bool bodyComplete = false;  // the body ended cleanly
  GQuark errorDomain = 0;
  int errorCode = 0;
  std::string errorMessage;
  double headMs = 0;  // from sending to the reply head
  double endMs = 0;  // from sending to the end of the body (or the error)

  bool failed() const { return errorDomain != 0; }
  std::optional<std::string> header(const std::string& name) const { return fake::findHeader(headers, name); }
};

struct Options {
  bool acceptAnyCertificate = false;  // default: TLS verified like the real client
};

// Sends one request and drives the main loop until the reply is read or fails.
Result fetch(const std::string& method, const std::string& url, const std::string& body = "",
             const fake::Headers& headers = {}, Options options = {});

// The peer certificate seen by an accepting client, in PEM (empty when none).
std::string peerCertificatePem(const std::string& url);

}  // namespace raw_client
