/*
 * Ties a test to the process-wide upload queue: construction makes the fixture's api the session's
 * root client, and destruction empties the queue and runs the loop before taking that client away.
 * In between, tests make drafts and source files, read the requests the fake platform recorded,
 * and run the loop until a task changes state. The templates are instantiated here for both bases,
 * so the header can keep the definitions out.
 */
#include "uploads_fixture.h"

#include <filesystem>
#include <fstream>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/nav.h"
#include "support/page_test.h"

template <class Base>
UploadsOf<Base>::UploadsOf() {
  session::setRootApi(&this->api);
}

template <class Base>
UploadsOf<Base>::~UploadsOf() {
  // The queue outlives the test, so its tasks are dropped and the loop runs once more while the
  // root client still exists.
  uploads.clear();
  test_loop::settle();
  session::setRootApi(nullptr);
}

template <class Base>
std::string UploadsOf<Base>::newDraft() {
  return this->run(nav::videoApi().createVideo())["vid"].template get<std::string>();
}

template <class Base>
video::PickedFile UploadsOf<Base>::file(const std::string& name, int64_t size) {
  const std::string path = this->dir() + "/" + (name.empty() ? "unnamed" : name);
  if (size <= 16 * 1024 * 1024) {
    std::ofstream out(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // The bytes repeat with period 251 (0, 31, 62, ... 248, 28), so the content differs from place
    // to place instead of being all zeros.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    out << bytes;
  } else {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
  }
  return {path, name};
}

template <class Base>
size_t UploadsOf<Base>::seen(const std::string& method, const std::string& prefix) const {
  size_t n = 0;
  for (const auto& r : this->fp.requests()) n += r.method == method && r.path.starts_with(prefix);
  return n;
}

template <class Base>
bool UploadsOf<Base>::reaches(const video::UploadRef& t, video::UploadState state) {
  return test_loop::runUntil([&] { return t->state == state; }, std::chrono::seconds(20));
}

template class UploadsOf<SignedInTest>;
template class UploadsOf<PageWindowTest>;
