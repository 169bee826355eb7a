// Downloading a chat media file once into its own folder of the app's private temporary
// folder, then opening it with its default application or saving a copy where the user
// picks. No GTK here: the page's snackbars come in through `Host`, the launcher and the
// save dialog are plugin channels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/task.h"

namespace media_save_io {

// A snackbar that stays while a download runs; its text follows the progress.
class ProgressSnack {
 public:
  virtual ~ProgressSnack() = default;
  virtual void setText(const std::string& text) = 0;
  virtual void close() = 0;
};

// Where a page shows this file's messages. Kept alive by the downloads that use it.
class Host {
 public:
  virtual ~Host() = default;
  virtual void message(const std::string& text, int ms) = 0;
  virtual std::unique_ptr<ProgressSnack> progress(const std::string& text, int ms) = 0;
};
using HostPtr = std::shared_ptr<Host>;

inline constexpr int kMessageMs = 4000;
inline constexpr int kProgressMs = 1800 * 1000;
inline constexpr const char* kNoDownload = "没下载下来,检查一下网络再试";
inline constexpr const char* kNotSaved = "没存进去,换个位置再试";
inline constexpr const char* kSavedTo = "已保存到 ";
// A protected chat's file that could not be opened, and why.
inline constexpr const char* kNoAppProtected = "电脑上没有能打开这个文件的程序;这个聊天受保护,文件不能另存";
inline constexpr const char* kNotRunProtected = "这个文件是程序或脚本,不能直接打开;这个聊天受保护,文件不能另存";

// The signed address with "download=1" added to its query.
std::string downloadUrl(const std::string& resolved);
// "正在下载…" while the fraction is unknown, else "正在下载 " + whole percent + "%".
std::string progressText(std::optional<double> progress);
// The folder of one media's file: <temporary folder>/chat_files/<id>, made private.
std::string folderOf(int64_t mediaId);

// The local file name of a media served with this content type.
std::string _fileName(const chat::MediaInfo& media, const std::optional<std::string>& contentType);

// The finished file (reused when it is already in its folder), or none after a failure
// (its message shown on `host` when there is one).
Task<std::optional<std::string>> _download(HostPtr host, std::string url, chat::MediaInfo media);

// One download per media: a second request while one runs shares it. Then the open or
// save step; the result is the local path, or none when nothing was downloaded.
// `allowSave` false (a protected chat) never offers the save dialog.
Task<std::optional<std::string>> fetchThen(HostPtr host, std::string url, chat::MediaInfo media, bool open,
                                           bool allowSave);

// Whether the system may open the file by itself: false for what could run (programs,
// scripts, desktop entries), which the user saves instead.
bool mayLaunch(const std::string& path);

// With `open`: the default application, else (or when that fails) the save dialog.
Task<void> _onDesktop(HostPtr host, std::string file, bool open, bool allowSave);

// Deletes a downloaded file; an empty path is ignored and every error swallowed.
Task<void> deleteLocal(std::string path);

// Downloads running now (tests).
size_t inFlight();

}  // namespace media_save_io
