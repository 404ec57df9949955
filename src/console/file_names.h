#pragma once
// File names as the original machine forms them (drive letter, current directory, upper case,
// 8.3 components), and their resolution onto host paths through the drive map: each typed
// component matches the host entry whose name normalises to it, whatever its case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/error.h"
#include "platform/disk.h"

namespace twk {

// Whether `name` is a device name: five characters or more, ":" fifth, and KYBD, SCRN, CONS,
// COM1, COM2, LPT1, LPT2, LPT3 or PIPE before it in any case.
bool IsDeviceName(std::string_view name);
// The device a device name names, in upper case ("SCRN", "LPT1"); empty for any other name.
std::string DeviceOf(std::string_view name);

// A name after normalisation: its drive and its components below the drive's root.
struct FileName {
  char drive = 'C';
  // The leading `hostComponents` come from the working directory and are host names, kept as
  // they are; the others are normalised names.
  std::vector<std::string> components;
  std::size_t hostComponents = 0;

  // The full name, e.g. "C:\CARDS\TWK.DAT": equal texts name the same file.
  std::string Text() const;
  bool operator==(const FileName&) const = default;
};

// Normalises `name` (not a device name) against the current directories of `drives`. A leading
// "~/" is the home directory of `drives` on C: (when it lies inside C:'s host directory).
// nullopt when the name is bad (error 64); "*" and "?" are bad unless `wildcards`, and then
// allowed in the last component only.
std::optional<FileName> NormaliseName(std::string_view name, const DriveMap& drives,
                                      bool wildcards = false);

// One component as the name rules make it ("documents" -> "DOCUMENT.S"); nullopt when the
// rules make it bad. Host entries are compared through this.
std::optional<std::string> NormaliseComponent(std::string_view component, bool wildcards = false);

// Whether normalised component `name` matches `pattern` ("*" and "?" by 8.3 rules: name and
// extension apart, "*" matching the rest of its part, "?" one character or none).
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Where a name lies on the host.
struct HostPath {
  std::string directory;  // host path of the directory that holds the last component
  std::string path;       // host path of the entry: the matching host name, or the new name
  bool exists = false;
  EntryKind kind = EntryKind::kOther;
};

// Resolves `name` on `disk`: drive root, then each directory component matched by normalised
// name, then the last component (a match, or the new name itself). Returns kNoError and fills
// *out, or the error code: 68 drive not mapped, 76 a directory missing, others from the disk.
ErrorCode ResolveName(const FileName& name, const DriveMap& drives, Disk& disk, HostPath* out);

// Resolves the directory of `pattern` and lists the normal files in it whose normalised name
// matches its last component. Returns kNoError or the error code as ResolveName (a missing
// directory is 76).
ErrorCode MatchFiles(const FileName& pattern, const DriveMap& drives, Disk& disk,
                     std::vector<std::string>* hostPaths);

}  // namespace twk
