#include "core/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/json.h"

namespace tl {

const char* event_name(ChangeKind kind) { return kind == ChangeKind::Data ? kDataChanged : kFsChanged; }

std::optional<ChangeKind> ChangeThrottle::on_change(ChangeKind kind, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto k = static_cast<std::size_t>(kind);
  if (now - last_ >= kInterval) {
    last_ = now;
    reported_[k] = now;
    pending_[k] = false;  // this report covers it
    return kind;
  }
  pending_[k] = true;
  return std::nullopt;
}

std::optional<ChangeThrottle::Clock::time_point> ChangeThrottle::trailing_due() const {
  std::lock_guard lock(mutex_);
  if (!pending_[0] && !pending_[1]) return std::nullopt;
  return last_ + kInterval;
}

std::optional<ChangeKind> ChangeThrottle::on_tick(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if ((!pending_[0] && !pending_[1]) || now - last_ < kInterval) return std::nullopt;
  std::size_t k = pending_[0] && pending_[1] ? (reported_[0] <= reported_[1] ? 0 : 1) : (pending_[0] ? 0 : 1);
  pending_[k] = false;
  reported_[k] = now;
  last_ = now;
  return static_cast<ChangeKind>(k);
}

bool is_data_path(const std::string& path) {
  static constexpr std::string_view kName = ".tallyleaf";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (std::string_view(path).substr(start, slash - start) == kName) return true;
    start = slash + 1;
  }
  return false;
}

class WorkspaceWatcher {
 public:
  static std::unique_ptr<WorkspaceWatcher> start(const std::filesystem::path& folder, EventSink& events) {
    std::unique_ptr<WorkspaceWatcher> w(new WorkspaceWatcher(folder, events));
    w->inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    w->wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->inotify_ < 0 || w->wake_ < 0) return nullptr;
    // The folder itself may be reached through a link; nothing below it is
    // followed, so the watch never leaves the tree.
    int wd = inotify_add_watch(w->inotify_, folder.c_str(), kMask | IN_ONLYDIR);
    if (wd < 0) return nullptr;
    w->paths_[wd] = folder.string();
    w->watch_below(folder.string());
    w->thread_ = std::thread([raw = w.get()] { raw->run(); });
    return w;
  }

  ~WorkspaceWatcher() {
    if (thread_.joinable()) {
      std::uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  static constexpr std::chrono::milliseconds kSettleQuiet{10};
  static constexpr std::chrono::milliseconds kSettleMost{50};
  static constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

  WorkspaceWatcher(std::filesystem::path folder, EventSink& events) : folder_(std::move(folder)), events_(events) {}

  // Adds a watch to every folder below `dir` (not `dir` itself). Folders that
  // vanish meanwhile or exceed the system's watch limit are skipped.
  void watch_below(const std::string& dir) {
    std::vector<std::string> stack{dir};
    while (!stack.empty()) {
      std::string current = std::move(stack.back());
      stack.pop_back();
      DIR* d = ::opendir(current.c_str());
      if (!d) continue;
      while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        bool is_dir = e->d_type == DT_DIR;
        std::string child = current + "/" + e->d_name;
        if (e->d_type == DT_UNKNOWN) {
          struct stat st{};
          is_dir = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!is_dir) continue;
        int wd = inotify_add_watch(inotify_, child.c_str(), kMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) continue;
        paths_[wd] = child;
        stack.push_back(std::move(child));
      }
      ::closedir(d);
    }
  }

  void watch_tree(const std::string& dir) {
    int wd = inotify_add_watch(inotify_, dir.c_str(), kMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return;
    paths_[wd] = dir;
    watch_below(dir);
  }

  // A folder moved away: its watches (and those below it) go; if it moved
  // within the workspace, the arrival adds them again under the new name.
  void unwatch_tree(const std::string& dir) {
    const std::string prefix = dir + "/";
    for (auto it = paths_.begin(); it != paths_.end();) {
      if (it->second == dir || it->second.compare(0, prefix.size(), prefix) == 0) {
        inotify_rm_watch(inotify_, it->first);
        it = paths_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Kinds seen since the last report; reported once the notifications settle.
  void note(ChangeKind kind) { seen_[static_cast<std::size_t>(kind)] = true; }

  void report_seen() {
    for (std::size_t k = 0; k < 2; ++k) {
      if (!std::exchange(seen_[k], false)) continue;
      if (auto send = throttle_.on_change(static_cast<ChangeKind>(k))) events_.emit(event_name(*send), Json(nullptr));
    }
  }

  // Reads and notes every notification waiting.
  void drain(char* buf, std::size_t size) {
    for (;;) {
      ssize_t n = ::read(inotify_, buf, size);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        handle(*ev);
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

  void handle(const inotify_event& ev) {
    if (ev.mask & IN_Q_OVERFLOW) {
      // Notifications were lost: folders may have appeared unseen, and either
      // kind of change may have happened.
      watch_below(folder_.string());
      note(ChangeKind::Files);
      note(ChangeKind::Data);
      return;
    }
    if (ev.mask & IN_IGNORED) {
      paths_.erase(ev.wd);
      return;
    }
    auto it = paths_.find(ev.wd);
    if (it == paths_.end()) return;
    std::string path = it->second;
    if (ev.len > 0 && ev.name[0] != '\0') path += std::string("/") + ev.name;

    if (ev.mask & IN_ISDIR) {
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) watch_tree(path);
      else if (ev.mask & IN_MOVED_FROM) unwatch_tree(path);
    }
    note(is_data_path(path) ? ChangeKind::Data : ChangeKind::Files);
  }

  void run() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      int timeout = -1;
      if (auto due = throttle_.trailing_due()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - ChangeThrottle::Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, left));
      }
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
      int r = ::poll(fds, 2, timeout);
      if (r < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (r > 0 && (fds[0].revents & POLLIN)) {
        // One save is several notifications (made, written, closed, renamed)
        // a few microseconds apart: they are gathered until a short quiet
        // spell, so that one save is one report and not a report plus a
        // trailing one. A steady stream is still reported after kSettleMost.
        const auto first = ChangeThrottle::Clock::now();
        drain(buf, sizeof buf);
        while (ChangeThrottle::Clock::now() - first < kSettleMost) {
          r = ::poll(fds, 2, static_cast<int>(kSettleQuiet.count()));
          if (r < 0 && errno != EINTR) return;
          if (fds[1].revents) return;
          if (r <= 0 || !(fds[0].revents & POLLIN)) break;
          drain(buf, sizeof buf);
        }
        report_seen();
      }
      if (auto send = throttle_.on_tick()) events_.emit(event_name(*send), Json(nullptr));
    }
  }

  std::filesystem::path folder_;
  EventSink& events_;
  int inotify_ = -1;
  int wake_ = -1;
  std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder
  ChangeThrottle throttle_;
  bool seen_[2] = {false, false};  // by ChangeKind
  std::thread thread_;
};

WatcherState::WatcherState() = default;
WatcherState::~WatcherState() { replace(nullptr); }

void WatcherState::replace(std::unique_ptr<WorkspaceWatcher> next) {
  std::unique_ptr<WorkspaceWatcher> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(watcher_, std::move(next));
  }
  // `old` stops here, without the lock.
}

void WatcherState::stop() { replace(nullptr); }

std::optional<std::filesystem::path> WatcherState::folder() const {
  std::lock_guard lock(mutex_);
  if (!watcher_) return std::nullopt;
  return watcher_->folder();
}

bool start_watcher(WatcherState& state, const std::filesystem::path& folder, EventSink& events) {
  auto watcher = WorkspaceWatcher::start(folder, events);
  if (!watcher) return false;
  state.replace(std::move(watcher));
  return true;
}

}  // namespace tl
