// Downloading, opening and saving chat files over real HTTP against the fake platform:
// the file names, the per-media folder and its partial file, progress, failures, one
// request per media, and the open-or-save step through scripted launcher and dialog plugins.
#include <glib/gstdio.h>
#include <kvembed/channel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/chat/ui/media_save_io.h"
#include "chat_fixture.h"
#include "runtime/channel.h"
#include "runtime/temp_folder.h"
#include "runtime/url_launcher.h"
#include "shared/service/evidence_photo.h"
#include "support/temp_dir.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using media_save_io::_fileName;

// The page's snackbars as the download shows them.
struct FakeHost : media_save_io::Host {
  // The snack keeps no state of its own. Texts and closes go to the host through a plain pointer,
  // so they can still be counted after the snack is destroyed, and the host must outlive it.
  struct Snack : media_save_io::ProgressSnack {
    FakeHost* host;
    explicit Snack(FakeHost* h) : host(h) {}
    void setText(const std::string& t) override { host->progressTexts.push_back(t); }
    void close() override { host->closed += 1; }
  };
  std::vector<std::pair<std::string, int>> messages;
  // Holds the opening text first and then each later setText() in order, so front() is what the
  // snackbar opened with and the size counts the opening too.
  std::vector<std::string> progressTexts;
  int opened = 0, closed = 0, progressMs = 0;
  void message(const std::string& text, int ms) override { messages.emplace_back(text, ms); }
  std::unique_ptr<media_save_io::ProgressSnack> progress(const std::string& text, int ms) override {
    opened += 1;
    progressMs = ms;
    progressTexts.push_back(text);
    return std::make_unique<Snack>(this);
  }
};

// The URL launcher and the save dialog, scripted.
struct FakePlugins {
  kvembed::Messenger m;
  bool launchWorks = true;
  json saveAnswer = nullptr;  // a path, null (cancelled) or "write_failed"
  std::vector<std::string> launched;
  std::vector<json> saves;
  FakePlugins() {
    m.setMethodHandler(url_launcher::kChannel, [this](const std::string&, const json& a, kvembed::MethodResult r) {
      launched.push_back(a.value("url", ""));
      if (launchWorks) r.success(true);
      else r.error("launch_failed", "no application");
    });
    m.setMethodHandler(evidence_photo::kFileSelectorChannel,
                       [this](const std::string& method, const json& a, kvembed::MethodResult r) {
                         saves.push_back(a);
                         // The call is recorded before the method is checked, so a wrong method
                         // still shows up in saves as well as failing.
                         if (method != "saveFile") return r.error("bad_arguments", method);
                         if (saveAnswer == "write_failed") return r.error("write_failed", "read-only");
                         r.success(saveAnswer);
                       });
  }
};

// Runs the download code against the fake server, with the temp folder and the plugin messenger
// swapped for test ones. The constructor body can use tmp and plugins because members are built
// first, and the destructor resets both globals before those members are destroyed.
class SaveIoTest : public ChatTest {
 protected:
  SaveIoTest() {
    temp_folder::setRootForTests(tmp.path());
    channel::setMessenger(&plugins.m);
  }
  ~SaveIoTest() override {
    channel::setMessenger(nullptr);
    temp_folder::setRootForTests("");
  }

  // A seeded file and the download address of its signed file address.
  std::string serve(int64_t id, std::string bytes, std::string type, bool withLength = true) {
    // With withLength false the reply does not announce its length, so progress has to rely on the
    // size in the MediaInfo.
    server().files[id] = {.bytes = std::move(bytes), .contentType = std::move(type), .withLength = withLength};
    return address(id);
  }
  std::string address(int64_t id) {
    // The query already has u, so downloadUrl() adds its flag with an ampersand: the server then
    // sees "u=<my id>&download=1".
    return media_save_io::downloadUrl(api.resolveUrl("/media/v1/media/" + std::to_string(id) + "/file?u=" + std::to_string(me.id)));
  }
  // Counts the requests of the whole test so far, so an unchanged count after a second download
  // proves that the file on disk was reused.
  size_t gets(int64_t id) { return fp.requestsTo("GET", "/media/v1/media/" + std::to_string(id) + "/file").size(); }
  std::optional<std::string> download(const std::string& url, const chat::MediaInfo& m) {
    return run(media_save_io::_download(host, url, m));
  }
  std::vector<std::string> entries(int64_t id) {
    std::vector<std::string> out;
    // The iterator throws when the folder is missing, so an empty result also says that the folder
    // itself is there, even after a failed download.
    for (const auto& e : fs::directory_iterator(media_save_io::folderOf(id))) out.push_back(e.path().filename());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string contents(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, so the tests check the path first.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir tmp;
  FakePlugins plugins;
  // Tests that loop over cases replace this with a fresh host, so counts and messages start from
  // zero in each round.
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
};

chat::MediaInfo media(int64_t id, std::string kind, std::string name, int64_t size = 0) {
  return chat::MediaInfo{.id = id, .kind = std::move(kind), .size = size, .name = std::move(name)};
}

// For pictures and videos the content type decides the extension: "a/b:c.png" sent as image/jpeg
// becomes "a_b_c.jpg", with the part after the semicolon ignored and the slash and colon turned
// into underscores. A "file" keeps its own extension, so report.pdf stays as it is even when sent
// as image/png.
TEST(SaveIoNames, FileNameByNameKindAndType) {
  struct Case {
    chat::MediaInfo m;
    std::optional<std::string> type;
    std::string name;
  };
  // Only the last extension is replaced: clip.final.avi gives clip.final.mp4, and the type is
  // matched without regard to spaces or case. The leading dot of ".env" starts a name, not an
  // extension, so .png is added. An empty name becomes the kind and the id, as in photo_42, with
  // "file" for an empty kind; the kind is cleaned too, so "../x" cannot leave the folder.
  const std::vector<Case> cases = {
      {media(1, "photo", "a/b:c.png"), "image/jpeg; charset=binary", "a_b_c.jpg"},
      {media(1, "photo", ".env"), "image/png", ".env.png"},
      {media(1, "file", "report.pdf"), "image/png", "report.pdf"},
      {media(42, "photo", ""), "image/webp", "photo_42.webp"},
      {media(7, "", ""), "application/pdf", "file_7"},
      {media(8, "video", "clip.final.avi"), " Video/MP4 ", "clip.final.mp4"},
      {media(9, "photo", "  <a>|b*?\"\\ "), std::nullopt, "_a__b____"},
      {media(10, "photo", "tab\tname\x01.gif"), "image/gif", "tab_name_.gif"},
      // "." and ".." would name the folder or its parent: they count as no name.
      {media(11, "photo", "."), "image/png", "photo_11.png"},
      {media(12, "file", " .. "), std::nullopt, "file_12"},
      {media(13, "../x", ""), std::nullopt, ".._x_13"},
  };
  for (const auto& c : cases) EXPECT_EQ(_fileName(c.m, c.type), c.name) << c.m.name << " / " << c.m.kind;
}

TEST(SaveIoNames, DownloadAddressAndProgressTexts) {
  EXPECT_EQ(media_save_io::downloadUrl("http://h/f?u=1"), "http://h/f?u=1&download=1");
  EXPECT_EQ(media_save_io::downloadUrl("http://h/f"), "http://h/f?download=1");
  EXPECT_EQ(media_save_io::progressText(std::nullopt), "正在下载…");
  EXPECT_EQ(media_save_io::progressText(0.0), "正在下载 0%");
  EXPECT_EQ(media_save_io::progressText(0.37), "正在下载 37%");
  // The percentage is rounded, not cut: 99.5 shows as 100.
  EXPECT_EQ(media_save_io::progressText(0.995), "正在下载 100%");
}

TEST_F(SaveIoTest, DownloadsWithoutTokenThenReusesTheFinishedFile) {
  const std::string url = serve(501, "JPEGDATA", "image/jpeg;charset=utf-8");
  auto path = download(url, media(501, "photo", "a/b:c.png"));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, media_save_io::folderOf(501) + "/a_b_c.jpg");
  EXPECT_EQ(contents(*path), "JPEGDATA");
  EXPECT_EQ(entries(501), std::vector<std::string>{"a_b_c.jpg"});
  const auto req = fp.requestsTo("GET", "/media/v1/media/501/file");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].rawQuery, "u=" + std::to_string(me.id) + "&download=1");
  EXPECT_FALSE(req[0].header("Authorization")) << "the signature is the pass; the token stays with the API";
  EXPECT_EQ(host->opened, 1);
  EXPECT_EQ(host->closed, 1);
  // 1,800,000 ms is half an hour, so in an ordinary download it is close() that takes the snackbar
  // away and not its own timeout.
  EXPECT_EQ(host->progressMs, 1800 * 1000);
  struct stat st {};
  ASSERT_EQ(stat(media_save_io::folderOf(501).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. What remains must give access to
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Again: the file in its folder, no request, no progress.
  auto again = download(url, media(501, "photo", "a/b:c.png"));
  // The content type is not known without a request, yet "a/b:c.png" still has to lead to the
  // a_b_c.jpg that the first download stored.
  EXPECT_EQ(again, path);
  EXPECT_EQ(gets(501), 1u);
  EXPECT_EQ(host->opened, 1);
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(SaveIoTest, PartialFilesAndPlantedLinksAreNeverTaken) {
  const std::string url = serve(502, "%PDF-1.4 real", "application/pdf");
  // folderOf() also creates the folder, which is why files can be written into it before the first
  // download.
  const std::string folder = media_save_io::folderOf(502);
  // A leftover partial file is no finished file; the download overwrites it.
  std::ofstream(folder + "/old.pdf.part") << "half";
  std::ofstream(folder + "/report.pdf.part") << "stale partial";
  // Links put in the folder: as the finished file, and where the partial file goes.
  const std::string outside = tmp.file("outside.txt");
  std::ofstream(outside) << "keep me";
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/planted.pdf").c_str()), 0);
  auto path = download(url, media(502, "file", "report.pdf"));
  ASSERT_TRUE(path);
  EXPECT_EQ(gets(502), 1u) << "neither a partial file nor a link is reused";
  EXPECT_EQ(contents(*path), "%PDF-1.4 real");
  EXPECT_EQ(contents(outside), "keep me");
  // The stale report.pdf.part is gone because the download used that name itself. The other two
  // entries stay: a download does not tidy up names that are not its own.
  EXPECT_EQ(entries(502), (std::vector<std::string>{"old.pdf.part", "planted.pdf", "report.pdf"}));

  // A link where the partial file is written is replaced, its target untouched.
  fs::remove(*path);
  // The finished file was removed just before. Otherwise it would be reused and the link at the
  // partial path would not be reached.
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/report.pdf.part").c_str()), 0);
  // New bytes show that the second result comes from a new request and not from the earlier file.
  server().files[502].bytes = "second";
  auto second = download(url, media(502, "file", "report.pdf"));
  ASSERT_TRUE(second);
  EXPECT_EQ(contents(*second), "second");
  EXPECT_EQ(contents(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(*second));

  // A folder that is a link is refused as a whole.
  const std::string elsewhere = tmp.file("elsewhere");
  fs::create_directory(elsewhere);
  // The path is spelled out because folderOf(503) would create a real folder where the link has to
  // go. The parent chat_files exists already from media 502.
  ASSERT_EQ(symlink(elsewhere.c_str(), (temp_folder::path() + "/chat_files/503").c_str()), 0);
  serve(503, "x", "image/png");
  EXPECT_FALSE(download(address(503), media(503, "photo", "p.png")));
  // The folder is checked before the request, so a refused folder costs no download.
  EXPECT_EQ(gets(503), 0u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(host->messages.back().first, "没下载下来,检查一下网络再试");
}

TEST_F(SaveIoTest, ProgressFollowsTheBody) {
  const std::string body(40 * 1024, 'x');
  struct Case {
    bool withLength;
    int64_t mediaSize;
    bool percentages;
  };
  int64_t id = 510;
  // The total comes from the reply's length, or from the media's own size when the reply has none.
  // With neither there is nothing to divide by, so no percentage can be shown.
  for (const Case& c : {Case{true, 0, true}, Case{false, 40 * 1024, true}, Case{false, 0, false}}) {
    ++id;
    host = std::make_shared<FakeHost>();
    const std::string url = serve(id, body, "application/zip", c.withLength);
    // 40 KiB in pieces of 4096 bytes makes ten pieces, each worth 10 percent.
    fp.fault("GET", "/media/v1/media/" + std::to_string(id) + "/file", fake::Fault::trickle(4096, 3ms));
    auto path = download(url, media(id, "file", "a.zip", c.mediaSize));
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::file_size(*path), body.size());
    ASSERT_FALSE(host->progressTexts.empty());
    EXPECT_EQ(host->progressTexts.front(), "正在下载…");
    if (!c.percentages) {
      EXPECT_EQ(host->progressTexts.size(), 1u) << "no length and no size: the text stays";
    } else {
      // Ten pieces can give up to eleven texts with the opening one. The lower bound leaves room
      // for pieces that arrive together.
      EXPECT_GE(host->progressTexts.size(), 5u);
      EXPECT_EQ(host->progressTexts.back(), "正在下载 100%");
      for (size_t i = 1; i < host->progressTexts.size(); ++i)
        EXPECT_NE(host->progressTexts[i], host->progressTexts[i - 1]) << "a text only when it changes";
    }
    EXPECT_EQ(host->closed, 1);
  }
}

TEST_F(SaveIoTest, FailedDownloadsLeaveNothingBehind) {
  // Unknown media (404), a status other than 200, and a connection cut mid-body.
  serve(521, std::string(20000, 'y'), "application/pdf");
  // The connection ends after 5000 of the 20000 bytes, so the body is short although the status
  // was fine.
  fp.fault("GET", "/media/v1/media/521/file", fake::Fault::dropAfterBody(5000));
  serve(522, "z", "application/pdf");
  fp.fault("GET", "/media/v1/media/522/file", fake::Fault::reply(500, "oops", "text/plain"));
  for (int64_t id : {520, 521, 522}) {
    host = std::make_shared<FakeHost>();
    EXPECT_FALSE(download(address(id), media(id, "file", "x.pdf"))) << id;
    // One request for each id: a failed download is not tried again on its own.
    EXPECT_EQ(gets(id), 1u);
    EXPECT_TRUE(entries(id).empty()) << "no partial file stays: " << id;
    ASSERT_EQ(host->messages.size(), 1u);
    const std::pair<std::string, int> expected{"没下载下来,检查一下网络再试", 4000};
    EXPECT_EQ(host->messages[0], expected);
    EXPECT_EQ(host->closed, 1);
  }
  // Only web addresses are fetched.
  host = std::make_shared<FakeHost>();
  // The address is turned down by its scheme, although the file may well exist on the machine. The
  // folder for 523 stays empty.
  EXPECT_FALSE(download("file:///etc/hostname?download=1", media(523, "file", "h.txt")));
  EXPECT_TRUE(entries(523).empty());
  // Without a host the same path runs silently.
  EXPECT_FALSE(run(media_save_io::_download(nullptr, address(520), media(520, "file", "x.pdf"))));
}

TEST_F(SaveIoTest, BodiesOfSeveralMegabytesAreWrittenWholeInOrderOrNotAtAll) {
  // Written in batches while the next arrives: the order and the last short batch count.
  std::string body(3 * 1024 * 1024 + 12345, '\0');
  // i * 7 repeats every 256 bytes, so the second term shifts the pattern by one for each 64 KiB.
  // Bytes one MiB apart then differ by 16, and batches written in the wrong order change the
  // content.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 65536) & 0xFF);
  auto path = download(serve(540, body, "application/pdf"), media(540, "file", "big.pdf", int64_t(body.size())));
  ASSERT_TRUE(path);
  // A plain comparison keeps a failure from printing megabytes of binary data.
  EXPECT_TRUE(contents(*path) == body) << "the file differs from the body";
  // Cut after two batches: a write still running then leaves nothing behind either.
  serve(541, body, "application/pdf");
  // The cut falls at 2,197,152 of 3,158,073 bytes, inside the third MiB.
  fp.fault("GET", "/media/v1/media/541/file", fake::Fault::dropAfterBody(2 * 1024 * 1024 + 100000));
  EXPECT_FALSE(download(address(541), media(541, "file", "big.pdf", int64_t(body.size()))));
  // A write that was running at the cut gets time to finish here; without the wait, a file it
  // leaves late could be missed.
  settle(200ms);
  EXPECT_TRUE(entries(541).empty());
}

TEST_F(SaveIoTest, TwoOpensShareOneDownload) {
  const std::string url = serve(530, std::string(32 * 1024, 'q'), "application/pdf");
  fp.fault("GET", "/media/v1/media/530/file", fake::Fault::trickle(2048, 2ms));
  Task<std::optional<std::string>> first = media_save_io::fetchThen(host, url, media(530, "file", "q.pdf"), true, true);
  Task<std::optional<std::string>> second = media_save_io::fetchThen(host, url, media(530, "file", "q.pdf"), true, true);
  // The count is taken before either task is awaited: the first call has already registered its
  // download and the second has joined it.
  EXPECT_EQ(media_save_io::inFlight(), 1u);
  auto a = run(std::move(first));
  auto b = run(std::move(second));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(gets(530), 1u);
  EXPECT_EQ(host->opened, 1) << "one progress snackbar";
  // The entry goes when the download ends, so a later open is not tied to a finished task.
  EXPECT_EQ(media_save_io::inFlight(), 0u);
  EXPECT_EQ(plugins.launched.size(), 2u) << "each open runs its own step";
}

TEST_F(SaveIoTest, OpenOrSaveStep) {
  // Nothing is served for these files. The step works on paths on disk, so the test writes them
  // straight into a media folder.
  const std::string dir = media_save_io::folderOf(540);
  auto file = [&](const std::string& name, const std::string& body) {
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the path is returned.
    std::ofstream(dir + "/" + name) << body;
    return dir + "/" + name;
  };
  const std::string pdf = file("report.pdf", "%PDF-1.4\n");
  const std::string script = file("run.sh", "#!/bin/sh\nrm -rf ~\n");
  const std::string noExt = file("setup", "#!/bin/sh\necho hi\n");
  const std::string entry = file("app.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n");
  const std::string txt = file("notes.txt", "just text\n");
  const std::string marked = file("tool", "just bytes\n");
  // The content of this file is harmless text; the execute bit alone has to be enough to refuse
  // it.
  fs::permissions(marked, fs::perms::owner_exec, fs::perm_options::add);
  // Both name and content count. tool.py has no interpreter line and is still refused, while the
  // file called setup has no extension and starts with one. Documents, tables, markup and plain
  // text may be launched. The bytes of prog are given with their length of 20, since a plain
  // literal would end at the first zero byte.
  const std::pair<std::string, bool> launches[] = {
      {pdf, true},
      {txt, true},
      {file("账单.csv", "日期,金额\n2026-01-02,12.50\n"), true},
      {file("README.md", "# 标题\n\n正文\n"), true},
      {file("page.html", "<!DOCTYPE html><html><body>hi</body></html>\n"), true},
      {file("data.xml", "<?xml version=\"1.0\"?><a/>\n"), true},
      {script, false},
      {noExt, false},
      {entry, false},
      {file("tool.py", "import os\nos.system('id')\n"), false},
      {file("prog", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20)), false},
      {file("setup.exe", "MZ\x90\0\x03\0\0\0"), false},
      {marked, false},
  };
  // The second name in the binding hides the array inside the loop body; the range itself is
  // evaluated before that name exists.
  for (const auto& [path, launches] : launches) EXPECT_EQ(media_save_io::mayLaunch(path), launches) << path;

  // open, launchWorks, allowSave and saveAnswer are the inputs; launched, dialog and messages are
  // what must follow from them.
  struct Case {
    std::string name;
    std::string path;
    bool open, launchWorks, allowSave;
    json saveAnswer;
    bool launched, dialog;
    std::vector<std::string> messages;
  };
  const std::string chosen = tmp.file("chosen.pdf");
  // A file that may be launched is tried first, and the dialog follows when that fails. In
  // "refused, saved" there is one launch, one dialog and a message with the chosen path; a
  // cancelled dialog adds no message. A script skips the launcher and goes to the dialog directly.
  // Without allowSave the dialog is left out and a message gives the reason instead.
  const std::vector<Case> cases = {
      {"opened", pdf, true, true, true, nullptr, true, false, {}},
      {"refused, saved", pdf, true, false, true, chosen, true, true, {"已保存到 " + chosen}},
      {"refused, copy failed", pdf, true, false, true, "write_failed", true, true, {"没存进去,换个位置再试"}},
      {"refused, cancelled", pdf, true, false, true, nullptr, true, true, {}},
      {"save only", pdf, false, true, true, chosen, false, true, {"已保存到 " + chosen}},
      {"a script is saved, not run", script, true, true, true, nullptr, false, true, {}},
      {"a desktop entry is saved, not run", entry, true, true, true, nullptr, false, true, {}},
      {"protected: opens", pdf, true, true, false, nullptr, true, false, {}},
      {"protected: no program, says why", pdf, true, false, false, chosen, true, false, {media_save_io::kNoAppProtected}},
      {"protected script: neither, says why", script, true, true, false, chosen, false, false,
       {media_save_io::kNotRunProtected}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plugins live for the whole test, so their records are emptied to make the counts below
    // belong to one case.
    plugins.launched.clear();
    plugins.saves.clear();
    plugins.launchWorks = c.launchWorks;
    plugins.saveAnswer = c.saveAnswer;
    host = std::make_shared<FakeHost>();
    run(media_save_io::_onDesktop(host, c.path, c.open, c.allowSave));
    ASSERT_EQ(plugins.launched.size(), c.launched ? 1u : 0u);
    if (c.launched) {
      EXPECT_EQ(plugins.launched[0], "file://" + c.path);
    }
    ASSERT_EQ(plugins.saves.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      EXPECT_EQ(plugins.saves[0]["sourcePath"], c.path);
      // The suggested name is the last part of the path: "report.pdf" for the first file.
      EXPECT_EQ(plugins.saves[0]["suggestedName"], c.path.substr(c.path.rfind('/') + 1));
      EXPECT_FALSE(plugins.saves[0].contains("filters"));
    }
    std::vector<std::string> shown;
    for (const auto& [text, ms] : host->messages) shown.push_back(text);
    EXPECT_EQ(shown, c.messages);
  }
}

TEST_F(SaveIoTest, DeleteLocalRemovesOnlyOwnFiles) {
  const std::string url = serve(550, "bytes", "application/pdf");
  auto path = download(url, media(550, "file", "d.pdf"));
  ASSERT_TRUE(path);
  const std::string outside = tmp.file("mine.txt");
  std::ofstream(outside) << "x";
  run(media_save_io::deleteLocal(*path));
  // This path was not made by a download, so the call has to leave the file in place and still
  // finish normally.
  run(media_save_io::deleteLocal(outside));
  run(media_save_io::deleteLocal(""));
  run(media_save_io::deleteLocal(*path));  // already gone: swallowed
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace chat_test
