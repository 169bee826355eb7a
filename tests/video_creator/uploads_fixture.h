// A signed-in client whose run client is the test's, a draft upload of its own, and picked
// files made in the test's folder; over SignedInTest, or over PageWindowTest for the tests
// that open the upload page in a window.
#pragma once

#include <string>

#include "app/video/creator/video_uploads.h"
#include "support/signed_in.h"

class PageWindowTest;

// A listener of the queue for the scope it lives in.
struct Listening {
  sigc::connection c;
  ~Listening() { c.disconnect(); }
};

template <class Base>
class UploadsOf : public Base {
 protected:
  UploadsOf();
  ~UploadsOf() override;

  // A new draft of the signed-in user; returns its vid.
  std::string newDraft();
  // A file of `size` bytes: written out when small, sparse when large.
  video::PickedFile file(const std::string& name, int64_t size);
  // Requests the server saw with this method whose path starts with `prefix`.
  size_t seen(const std::string& method, const std::string& prefix) const;
  // Runs the loop until the task reaches `state`.
  bool reaches(const video::UploadRef& t, video::UploadState state);
  Listening listen(std::function<void()> fn) { return {uploads.changed.connect(std::move(fn))}; }

  video::VideoUploads& uploads = video::VideoUploads::instance();
};

using UploadsTest = UploadsOf<SignedInTest>;
