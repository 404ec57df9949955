#pragma once
// The copies a sync engine leaves beside a file it could not reconcile: Syncthing's
// "TWK.sync-conflict-20261225-044000-ABCDEF7.DAT", Nextcloud's "TWK (conflicted copy 2026-12-25
// 044000).DAT" and Dropbox's "TWK (Ann's conflicted copy 2026-12-25).DAT", any case.

#include <string>
#include <string_view>
#include <vector>

#include "console/error.h"
#include "platform/disk.h"

namespace twk {

// Whether host name `hostName` is a conflict copy of the file named `fileName` ("TWK.DAT").
bool IsConflictCopyOf(std::string_view hostName, std::string_view fileName);

// The conflict copies beside a data path's TWK.DAT.
struct ConflictCopies {
  std::string directory;               // host directory of TWK.DAT
  std::string registerPath;            // host path of TWK.DAT (its new name when missing)
  std::vector<std::string> registers;  // host names of copies of TWK.DAT, in name order
  std::vector<std::string> encoded;    // host names of copies of TWK.ENC, in name order

  bool empty() const { return registers.empty() && encoded.empty(); }
};

// Lists the directory of `dataPath`'s TWK.DAT. Returns kNoError, or the numbered error that opening
// TWK.DAT there would meet first (64 a bad path, 68 no such drive, 76 a missing directory, the
// disk's codes).
ErrorCode FindConflictCopies(Disk& disk, const DriveMap& drives, const std::string& dataPath,
                             ConflictCopies* copies);

}  // namespace twk
