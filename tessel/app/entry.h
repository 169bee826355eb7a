// The application's entry as the embedding view starts it.
#pragma once

#include <kvembed/kvembed.h>

#include <string>
#include <vector>

namespace entry {
// The entry-point arguments as the view handed them over, in order.
const std::vector<std::string>& arguments();
// Tells the view the first page is built and laid out (the window shows on it).
void notifyFirstFrame(KvView* view);
}  // namespace entry

extern "C" void kv_app_main(KvView* view, int argc, char** argv);
