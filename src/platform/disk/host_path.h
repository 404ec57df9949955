#pragma once
// A host path resolved one component at a time, each opened relative to its parent without
// following links, so that what is checked is what is used. Symbolic links are followed by the
// walk itself, under the rule the kernel applies when fs.protected_symlinks is 1: in a sticky
// world-writable directory a link is followed only when its owner is the user or the
// directory's owner. The rule holds here whatever the host's setting.

#include "platform/host_room.h"

#include <sys/stat.h>

#include <string>

#include "platform/posix/unique_fd.h"

namespace twk {

// Whether the existing file `file`, found in directory `dir`, may be written: in a sticky
// world-writable directory only a file of the user or of the directory's owner, the rule the
// kernel applies when fs.protected_regular is set, here whatever the host's setting (and to
// every write, not only to a create). Another user could plant a file there that they read.
bool MayWrite(int dir, const struct stat& file);

// The directory that holds a path's last component, and that component's name.
class ResolvedPath {
 public:
  // An O_PATH descriptor of the directory, for the *at calls.
  int dir() const { return dir_.get(); }
  // The last component: never a link that the walk was asked to follow, "." for the root.
  const std::string& leaf() const { return leaf_; }

 private:
  friend int ResolveHostPath(const std::string& path, bool followLast, ResolvedPath* resolved);
  UniqueFd dir_;
  std::string leaf_;
};

// Walks `path` (absolute, or relative to the working directory). Every directory on the way
// must exist; the last component may be missing. With `followLast` a link in the last place
// is followed too (to a target that may be missing); without, it is the result itself.
// Returns 0, or the errno of the failure: ENOENT or ENOTDIR for a missing directory on the way,
// ELOOP for too many links, EACCES for a link the rule refuses.
int ResolveHostPath(const std::string& path, bool followLast, ResolvedPath* resolved);

}  // namespace twk
