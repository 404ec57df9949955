/*
 * Recognises conflict copies by name and lists those lying beside the register. A host name is
 * lowered and stripped of the original's stem and extension, and what remains between them must be
 * one of two known marks. FindConflictCopies first resolves the data path to a host directory,
 * then runs that test on each plain file there, once for each of the two file names.
 */
#include "records/conflict_copies.h"

#include <algorithm>
#include <cctype>

#include "console/file_names.h"
#include "records/data_file.h"

namespace twk {

namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char above 127 may have.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// ".sync-conflict-YYYYMMDD-HHMMSS-DEVICE", the device a short id of letters and digits.
bool IsSyncthingMark(std::string_view mark) {
  constexpr std::string_view kLead = ".sync-conflict-";
  if (!mark.starts_with(kLead)) return false;
  mark.remove_prefix(kLead.size());
  // Eight digits, a dash, six digits and a dash put the dashes at 8 and 15 and the device at 16,
  // so 17 characters is the least that leaves a device.
  if (mark.size() < 17 || mark[8] != '-' || mark[15] != '-') return false;
  const std::string_view device = mark.substr(16);
  return AllDigits(mark.substr(0, 8)) && AllDigits(mark.substr(9, 6)) && !device.empty() &&
         std::all_of(device.begin(), device.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// " (… conflicted copy …)": Nextcloud writes nothing before the words, Dropbox a name.
bool IsConflictedCopyMark(std::string_view mark) {
  return mark.starts_with(" (") && mark.ends_with(")") &&
         mark.find("conflicted copy") != std::string_view::npos;
}

}  // namespace

bool IsConflictCopyOf(std::string_view hostName, std::string_view fileName) {
  const std::string name = Lower(hostName);
  const std::string file = Lower(fileName);
  const std::size_t dot = file.rfind('.');
  const std::string stem = file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
  // The name must be longer than the file's, or stem and extension could overlap in it and the
  // length of the mark below would wrap.
  if (name.size() <= file.size() || !name.starts_with(stem) || !name.ends_with(extension)) {
    return false;
  }
  // "TWK.sync-conflict-20261225-044000-ABCDEF7.DAT" against "TWK.DAT" leaves
  // ".sync-conflict-20261225-044000-abcdef7", already in lower case as the marks are compared.
  const std::string_view mark =
      std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
  return IsSyncthingMark(mark) || IsConflictedCopyMark(mark);
}

ErrorCode FindConflictCopies(Disk& disk, const DriveMap& drives, const std::string& dataPath,
                             ConflictCopies* copies) {
  *copies = {};
  const std::optional<FileName> name = NormaliseName(DataFileName(dataPath), drives);
  if (!name) return ErrorCode::kBadFileName;
  HostPath where;
  if (ErrorCode code = ResolveName(*name, drives, disk, &where)) return code;
  // Filled in before the listing, so both paths are set even when the listing fails.
  copies->directory = where.directory;
  copies->registerPath = where.path;
  std::vector<DirEntry> entries;
  if (DiskCondition c = disk.ListDirectory(where.directory, &entries); c != DiskCondition::kOk) {
    return DiskErrorCode(c);
  }
  for (const DirEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile) continue;
    if (IsConflictCopyOf(entry.name, "TWK.DAT")) copies->registers.push_back(entry.name);
    if (IsConflictCopyOf(entry.name, "TWK.ENC")) copies->encoded.push_back(entry.name);
  }
  std::sort(copies->registers.begin(), copies->registers.end());
  std::sort(copies->encoded.begin(), copies->encoded.end());
  return ErrorCode::kNoError;
}

}  // namespace twk
