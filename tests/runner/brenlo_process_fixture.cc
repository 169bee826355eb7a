/*
 * Starts the real program and gathers its stdout through the main loop, so lines arrive only while
 * that loop runs. The constructor begins a chain of asynchronous reads, each starting the next,
 * and waitFor spins the loop while searching the lines kept so far. The process object and the
 * pending read share the Output, which lets either one finish first. Window facts come separately,
 * from the text printed by xwininfo and xprop.
 */
#include "runner/brenlo_process.h"

#include <csignal>

#include "support/main_loop.h"

struct BrenloProcess::Output {
  GDataInputStream* stream = nullptr;
  GCancellable* cancel = g_cancellable_new();
  std::vector<std::string> lines;
  // Set when no more lines will come: at end of stream, on a read error or cancellation, or when
  // the start failed.
  bool ended = false;
  ~Output() {
    g_clear_object(&stream);
    g_object_unref(cancel);
  }
};

namespace {
void readLine(std::shared_ptr<BrenloProcess::Output> out) {
  // The callback gets its own heap-held reference, so the Output survives even if the
  // BrenloProcess is destroyed first; `owner` frees it on each return path.
  auto* keep = new std::shared_ptr<BrenloProcess::Output>(out);
  g_data_input_stream_read_line_async(
      out->stream, G_PRIORITY_DEFAULT, out->cancel,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<BrenloProcess::Output>> owner(
            static_cast<std::shared_ptr<BrenloProcess::Output>*>(data));
        auto out = *owner;
        gsize length = 0;
        g_autofree gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &length, nullptr);
        if (line == nullptr) {
          out->ended = true;
          return;
        }
        out->lines.emplace_back(line, length);
        // The next read starts only once this one is finished, since a stream allows one pending
        // operation.
        readLine(out);
      },
      keep);
}
}  // namespace

BrenloProcess::BrenloProcess(const std::vector<std::string>& args) : output_(std::make_shared<Output>()) {
  std::vector<const gchar*> argv{KV_BUNDLE_DIR "/brenlo"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // Without a session bus GIO would autolaunch one per run that outlives the test;
  // a non-unique application registers fine without a bus.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-no-bus", TRUE);
  process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  if (process_ == nullptr) {
    ADD_FAILURE() << "cannot start brenlo: " << error->message;
    // Lets waitFor return at once instead of sitting out its timeout.
    output_->ended = true;
    return;
  }
  output_->stream = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  readLine(output_);
}

BrenloProcess::~BrenloProcess() {
  // Cancelling makes the pending read end with a null line, which stops the chain.
  g_cancellable_cancel(output_->cancel);
  if (process_ != nullptr) {
    if (running()) g_subprocess_send_signal(process_, SIGTERM);
    // Blocks until the child has exited, so it doesn't outlive this object.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
}

bool BrenloProcess::running() const {
  // g_subprocess_get_if_exited is only valid after the wait; ask without blocking.
  return process_ != nullptr && g_subprocess_get_identifier(process_) != nullptr;
}

std::optional<std::string> BrenloProcess::waitFor(const std::string& topic, std::chrono::milliseconds timeout) {
  const std::string prefix = "kv-test: " + topic + " ";
  std::optional<std::string> found;
  // Lines are never consumed: a topic already printed is found at once, and the last match wins.
  // The prefix ends in a space, so `args` does not match a longer topic.
  auto scan = [&] {
    for (const auto& l : output_->lines)
      if (l.rfind(prefix, 0) == 0) found = l.substr(prefix.size());
    return found.has_value() || output_->ended;
  };
  test_loop::runUntil(scan, timeout);
  return found;
}

namespace {
std::string runTool(const std::vector<const char*>& argv) {
  g_autofree gchar* out = nullptr;
  std::vector<const char*> copy = argv;
  copy.push_back(nullptr);
  // Only stdout is kept; a tool that cannot be started yields an empty string, which probeXWindow
  // turns into zeros and false.
  g_spawn_sync(nullptr, const_cast<gchar**>(copy.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
               nullptr, nullptr, nullptr);
  return out != nullptr ? out : "";
}

// The text after `label` up to the end of its line.
std::string after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return "";
  const auto from = at + label.size();
  // Without a newline the count is huge, and substr stops at the end of the text.
  return text.substr(from, text.find('\n', from) - from);
}

int number(const std::string& s) { return s.empty() ? 0 : std::atoi(s.c_str()); }
}  // namespace

XWindowFacts probeXWindow(unsigned long xid) {
  const std::string id = std::to_string(xid);
  const std::string info = runTool({"xwininfo", "-id", id.c_str()});
  const std::string props = runTool({"xprop", "-id", id.c_str(), "_NET_WM_NAME"});
  XWindowFacts f;
  f.width = number(after(info, "Width: "));
  f.height = number(after(info, "Height: "));
  f.viewable = after(info, "Map State: ") == "IsViewable";
  // _NET_WM_NAME(UTF8_STRING) = "Corvane · 点外卖"
  std::string title = after(props, " = \"");
  // The label took the opening quote, so a title Shop arrives as Shop" and loses its last
  // character.
  if (!title.empty() && title.back() == '"') title.pop_back();
  f.title = title;
  return f;
}

std::string fieldOf(const std::string& line, const std::string& key) {
  // The added space lets the first field match and keeps `id` from matching inside `xid`. For
  // `xid` in "visible-before=0 xid=123", the match is at 17, and 17 + 3 + 2 = 22 is where 123
  // begins.
  const std::string padded = " " + line;
  const auto at = padded.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const auto from = at + key.size() + 2;
  return padded.substr(from, padded.find(' ', from) - from);
}
