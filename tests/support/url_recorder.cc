/*
 * Records the `url` of every call on the launcher's channel, whatever its method; `opened` is
 * captured by reference and must outlive the handler.
 */
#include "support/url_recorder.h"

#include "runtime/url_launcher.h"

namespace url_recorder {

void install(kvembed::Messenger& plugins, std::vector<std::string>& opened) {
  plugins.setMethodHandler(url_launcher::kChannel,
                           [&opened](const std::string&, const kvembed::json& args, kvembed::MethodResult r) {
                             opened.push_back(args.at("url").get<std::string>());
                             r.success(true);
                           });
}

}  // namespace url_recorder
