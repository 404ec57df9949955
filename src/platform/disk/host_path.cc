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

UniqueFd OpenDirectory(int at, const char* name) {
  return UniqueFd(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

int ResolveHostPath(const std::string& path, bool followLast, ResolvedPath* resolved) {
  std::deque<std::string> rest;
  Split(path, &rest, false);
  UniqueFd cur = OpenDirectory(AT_FDCWD, !path.empty() && path[0] == '/' ? "/" : ".");
  if (!cur.valid()) return errno;
  std::string leaf = ".";
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    bool last = rest.empty();
    struct stat st;
    if (fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        leaf = std::move(name);
        break;
      }
      return errno;
    }
    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      if (!MayFollow(cur.get(), st)) return EACCES;
      if (++links > kMaxLinks) return ELOOP;
      char target[PATH_MAX];
      ssize_t n = readlinkat(cur.get(), name.c_str(), target, sizeof target);
      if (n < 0) return errno;
      if (n == sizeof target) return ENAMETOOLONG;
      std::string_view link(target, static_cast<std::size_t>(n));
      Split(link, &rest, true);
      if (link.starts_with('/')) {
        UniqueFd root = OpenDirectory(AT_FDCWD, "/");
        if (!root.valid()) return errno;
        cur = std::move(root);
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
    UniqueFd next = OpenDirectory(cur.get(), name.c_str());
    if (!next.valid()) return errno;
    cur = std::move(next);
  }
  *resolved = ResolvedPath();
  resolved->dir_ = std::move(cur);
  resolved->leaf_ = std::move(leaf);
  return 0;
}

}  // namespace twk
