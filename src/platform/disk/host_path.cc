#include "platform/disk/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

namespace twk {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

void Split(std::string_view path, std::deque<std::string>* into, bool atFront) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    path = slash == path.npos ? std::string_view{} : path.substr(slash + 1);
  }
  if (atFront) {
    into->insert(into->begin(), parts.begin(), parts.end());
  } else {
    into->insert(into->end(), parts.begin(), parts.end());
  }
}

int OpenDirectory(int at, const char* name) {
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether an entry owned by `owner` in directory `dir` is trusted: anywhere but in a sticky
// world-writable directory, and there only when it is the user's or the directory owner's.
bool Trusted(int dir, uid_t owner) {
  struct stat d;
  if (fstat(dir, &d) != 0) return false;
  bool shared = (d.st_mode & S_ISVTX) && (d.st_mode & S_IWOTH);
  return !shared || owner == geteuid() || owner == d.st_uid;
}

// Whether the link `link` found in directory `dir` may be followed.
bool MayFollow(int dir, const struct stat& link) {
  return Trusted(dir, link.st_uid);
}

}  // namespace

bool MayWrite(int dir, const struct stat& file) {
  return Trusted(dir, file.st_uid);
}

ResolvedPath::ResolvedPath(ResolvedPath&& other) noexcept
    : dir_(std::exchange(other.dir_, -1)), leaf_(std::move(other.leaf_)) {}

ResolvedPath& ResolvedPath::operator=(ResolvedPath&& other) noexcept {
  if (this != &other) {
    if (dir_ >= 0) close(dir_);
    dir_ = std::exchange(other.dir_, -1);
    leaf_ = std::move(other.leaf_);
  }
  return *this;
}

ResolvedPath::~ResolvedPath() {
  if (dir_ >= 0) close(dir_);
}

int ResolveHostPath(const std::string& path, bool followLast, ResolvedPath* resolved) {
  std::deque<std::string> rest;
  Split(path, &rest, false);
  int cur = OpenDirectory(AT_FDCWD, !path.empty() && path[0] == '/' ? "/" : ".");
  if (cur < 0) return errno;
  auto fail = [&cur](int err) {
    close(cur);
    return err;
  };
  std::string leaf = ".";
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    bool last = rest.empty();
    struct stat st;
    if (fstatat(cur, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        leaf = std::move(name);
        break;
      }
      return fail(errno);
    }
    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      if (!MayFollow(cur, st)) return fail(EACCES);
      if (++links > kMaxLinks) return fail(ELOOP);
      char target[PATH_MAX];
      ssize_t n = readlinkat(cur, name.c_str(), target, sizeof target);
      if (n < 0) return fail(errno);
      if (n == sizeof target) return fail(ENAMETOOLONG);
      std::string_view link(target, static_cast<std::size_t>(n));
      Split(link, &rest, true);
      if (link.starts_with('/')) {
        int root = OpenDirectory(AT_FDCWD, "/");
        if (root < 0) return fail(errno);
        close(cur);
        cur = root;
      }
      leaf = ".";
      continue;
    }
    if (last) {
      leaf = std::move(name);
      break;
    }
    // The name was checked as a directory or a link above; O_NOFOLLOW keeps a swap since then
    // from leading anywhere.
    int next = OpenDirectory(cur, name.c_str());
    if (next < 0) return fail(errno);
    close(cur);
    cur = next;
  }
  *resolved = ResolvedPath();
  resolved->dir_ = cur;
  resolved->leaf_ = std::move(leaf);
  return 0;
}

}  // namespace twk
