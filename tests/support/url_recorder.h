// Stands in for the URL plugin on a test's messenger: every launch is recorded and
// answered as opened.
#pragma once

#include <kvembed/channel.h>

#include <string>
#include <vector>

namespace url_recorder {

// Serves the URL-launcher channel on `plugins`, appending each launched address to `opened`.
void install(kvembed::Messenger& plugins, std::vector<std::string>& opened);

}  // namespace url_recorder
