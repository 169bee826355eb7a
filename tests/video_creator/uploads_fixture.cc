#include "uploads_fixture.h"

#include <filesystem>
#include <fstream>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/nav.h"

UploadsTest::UploadsTest() { session::setRootApi(&api); }

UploadsTest::~UploadsTest() {
  uploads.clear();
  test_loop::settle();
  session::setRootApi(nullptr);
}

std::string UploadsTest::newDraft() { return run(nav::videoApi().createVideo())["vid"].get<std::string>(); }

video::PickedFile UploadsTest::file(const std::string& name, int64_t size) {
  const std::string path = dir() + "/" + (name.empty() ? "unnamed" : name);
  if (size <= 16 * 1024 * 1024) {
    std::ofstream out(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    out << bytes;
  } else {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
  }
  return {path, name};
}

size_t UploadsTest::seen(const std::string& method, const std::string& prefix) const {
  size_t n = 0;
  for (const auto& r : fp.requests()) n += r.method == method && r.path.starts_with(prefix);
  return n;
}

bool UploadsTest::reaches(const video::UploadRef& t, video::UploadState state) {
  return test_loop::runUntil([&] { return t->state == state; }, std::chrono::seconds(20));
}
