// The API origin and the service's web origin: build settings compiled in, never read
// from the environment. Test builds alone may point them at a fake platform, and only
// before the client first reads them, so the one API client is never re-pointed mid-run.
#pragma once

#include <string>

namespace api_config {

// The API origin, e.g. "https://api.corvane.com" (no trailing slash).
std::string apiOrigin();
// The service's web origin (app links, shared pages).
std::string webOrigin();
// The web origin without its scheme ("corvane.com").
std::string webHost();

#ifdef KV_TEST_HOOKS
// Sets the origin for this process. Refused (false) once the origin was read, or when the
// text is not an http(s) origin without path, query or trailing slash.
bool setApiOriginForTests(const std::string& origin);
bool setWebOriginForTests(const std::string& origin);
#endif

}  // namespace api_config
