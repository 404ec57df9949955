/*
 * Turns names typed in drive-letter form into host paths, in two stages. NormaliseName works on
 * text alone: it settles the drive and the starting directory, checks the characters and brings
 * what was typed to upper case. ResolveName and MatchFiles then list host directories through Disk
 * and compare entries in the same normalised form, so letter case on the host does not matter. The
 * first hostComponents components of a FileName are real host names, taken from the working or
 * home directory; they are joined as they stand and never looked up.
 */
#include "console/file_names.h"

#include <algorithm>
#include <cctype>

namespace twk {

namespace {

constexpr std::size_t kMaxFullName = 129;

// Wildcards are missing here because NormaliseComponent decides on them by its flag; slashes are
// missing because NormaliseName splits at them first.
bool IsBadChar(unsigned char c) {
  if (c < 32 || c >= 127) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

bool IsWildcard(std::string_view text) {
  return text.find_first_of("*?") != text.npos;
}

// The host root already ends in a slash; without this case its entries would come out as "//X".
std::string Join(const std::string& dir, const std::string& entry) {
  return dir == "/" ? "/" + entry : dir + "/" + entry;
}

std::string TrimRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Splits a host path into its components ("." and empty ones dropped).
std::vector<std::string> HostComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == path.npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Worked out on the text alone; ".." at the top is dropped, so "/.." is still the root.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// The components below C:'s host directory of host directory `hostPath`, or nullopt when it
// does not lie inside it.
std::optional<std::vector<std::string>> InsideDriveC(const std::string& hostPath,
                                                     const DriveMap& drives) {
  std::vector<std::string> root = HostComponents(drives.roots[2]);
  std::vector<std::string> path = HostComponents(hostPath);
  // Whole components are compared, so /data/cd is not inside /data/c. Empty strings are ruled out
  // first: they split into no components, and an empty root would then count as the start of any
  // path.
  if (drives.roots[2].empty() || hostPath.empty() || path.size() < root.size() ||
      !std::equal(root.begin(), root.end(), path.begin())) {
    return std::nullopt;
  }
  return std::vector<std::string>(path.begin() + static_cast<std::ptrdiff_t>(root.size()),
                                  path.end());
}

// The current directory of `drive`: C:'s is the working directory when it lies inside C:'s
// host directory; every other drive's is its root.
std::vector<std::string> CurrentDirectory(char drive, const DriveMap& drives) {
  if (drive != 'C') return {};
  // A working directory outside C:'s host directory can't be expressed as a C: name, so C: then
  // starts at its root.
  return InsideDriveC(drives.workingDirectory, drives).value_or(std::vector<std::string>{});
}

// The host entry of `entries` that stands for normalised component `component`: an entry of
// exactly that name, else the first by host name that normalises to it.
const DirEntry* FindEntry(const std::vector<DirEntry>& entries, const std::string& component,
                          bool directoriesOnly) {
  // The result points into `entries`, so it is valid only until that vector is filled again.
  const DirEntry* found = nullptr;
  for (const auto& e : entries) {
    if (directoriesOnly && e.kind != EntryKind::kDirectory) continue;
    if (e.name == component) return &e;
    // Keeps the lowest host name, so the choice does not depend on the order of the listing: of
    // "Notes.txt" and "NOTES.txt", the name NOTES.TXT finds the second.
    if (found && found->name < e.name) continue;
    // A host name that can't be normalised yields nullopt, which equals no component, so such an
    // entry is found only by an exact match.
    if (NormaliseComponent(e.name) == component) found = &e;
  }
  return found;
}

// A directory missing while it is being listed means the path is wrong (76), not that a file was
// not found (53), as DiskErrorCode would have it.
ErrorCode ListingErrorCode(DiskCondition c) {
  if (c == DiskCondition::kNotFound || c == DiskCondition::kPathNotFound) {
    return ErrorCode::kPathNotFound;
  }
  return DiskErrorCode(c);
}

// Walks every component of `name` but the last; *dir gets the host directory reached.
ErrorCode ResolveDirectory(const FileName& name, const DriveMap& drives, Disk& disk,
                           std::string* dir) {
  // The index needs an upper-case drive letter; NormaliseName converts a typed one.
  const std::string& root = drives.roots[name.drive - 'A'];
  if (root.empty()) return ErrorCode::kDeviceUnavailable;
  *dir = TrimRoot(root);
  std::vector<DirEntry> entries;
  // Written as i + 1 < size because size - 1 would wrap around for a name without components.
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    const std::string& component = name.components[i];
    // Host names may break the naming rules, for instance with two dots, so they are joined
    // directly instead of being looked up.
    if (i < name.hostComponents) {
      *dir = Join(*dir, component);
      continue;
    }
    if (DiskCondition c = disk.ListDirectory(*dir, &entries); c != DiskCondition::kOk) {
      return ListingErrorCode(c);
    }
    const DirEntry* entry = FindEntry(entries, component, true);
    if (!entry) return ErrorCode::kPathNotFound;
    *dir = Join(*dir, entry->name);
  }
  return ErrorCode::kNoError;
}

// A "*" accepts the rest of the name and ends the comparison, so whatever follows it in the
// pattern is ignored. A "?" past the end of the name matches nothing: "AB?" fits "AB" and "ABC"
// but not "ABCD".
bool MatchPart(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= name.size()) {
      if (pattern[i] != '?') return false;
    } else if (pattern[i] != '?' && pattern[i] != name[i]) {
      return false;
    }
  }
  return name.size() <= pattern.size();
}

// A name without a dot has an empty extension. That is why "*.*" matches README, while "*" alone
// does not match A.TXT.
std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == name.npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsDeviceName(std::string_view name) {
  return !DeviceOf(name).empty();
}

// Only the first five characters count: "lpt1:x" gives "LPT1". Any other name gives an empty
// string.
std::string DeviceOf(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return {};
  std::string head;
  for (char c : name.substr(0, 4)) {
    head.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  static constexpr std::string_view kDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                  "LPT1", "LPT2", "LPT3", "PIPE"};
  if (std::find(std::begin(kDevices), std::end(kDevices), head) == std::end(kDevices)) return {};
  return head;
}

std::string FileName::Text() const {
  std::string text{drive, ':'};
  for (const auto& c : components) text += "\\" + c;
  if (components.empty()) text += "\\";
  return text;
}

std::optional<std::string> NormaliseComponent(std::string_view component, bool wildcards) {
  std::string out;
  int dots = 0;
  for (char ch : component) {
    auto c = static_cast<unsigned char>(ch);
    if (IsBadChar(c)) return std::nullopt;
    if ((c == '*' || c == '?') && !wildcards) return std::nullopt;
    if (c == '.') ++dots;
    out.push_back(static_cast<char>(std::toupper(c)));
  }
  if (dots > 1) return std::nullopt;
  // A long name without a dot gets one after its eighth character: "longfilename" becomes
  // "LONGFILE.NAME". Host entries pass through the same rule, so a host file longfilename is still
  // found. Nothing is cut off, and a name that has its dot keeps its length.
  if (dots == 0 && out.size() > 8) out = out.substr(0, 8) + "." + out.substr(8);
  return out;
}

std::optional<FileName> NormaliseName(std::string_view name, const DriveMap& drives,
                                      bool wildcards) {
  FileName result;
  std::optional<std::vector<std::string>> home;
  // When the home directory lies outside C:'s host directory, `home` stays empty and "~" is read
  // as an ordinary component.
  if (name.starts_with("~/")) home = InsideDriveC(drives.homeDirectory, drives);
  if (home) {
    // The home directory, as a shell reads "~/"; its host names are kept as they are.
    result.components = std::move(*home);
    result.hostComponents = result.components.size();
    name.remove_prefix(1);
  } else if (name.size() >= 2 && name[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(name[0]))) {
    result.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name.remove_prefix(2);
  }
  // A name without a leading slash starts from the drive's current directory, also after a drive
  // letter; for drives other than C: that is the root.
  if (!home && (name.empty() || (name[0] != '\\' && name[0] != '/'))) {
    result.components = CurrentDirectory(result.drive, drives);
    result.hostComponents = result.components.size();
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == name.npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    bool last = end == name.size();
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (result.components.empty()) return std::nullopt;
      result.components.pop_back();
      // ".." can remove host components. With two of them, "~/../X" leaves one and then adds X; if
      // the count stayed at 2, X would pass for a host name and never be looked up.
      result.hostComponents = std::min(result.hostComponents, result.components.size());
      continue;
    }
    // Even when wildcards are allowed, they may stand only in the last part; ResolveDirectory
    // compares the parts before it literally.
    if (!last && IsWildcard(part)) return std::nullopt;
    auto component = NormaliseComponent(part, wildcards);
    if (!component) return std::nullopt;
    result.components.push_back(*component);
  }
  // Only what was typed counts towards the length: the working directory's host name is not
  // held to the name rules.
  std::size_t length = 3;
  for (std::size_t i = result.hostComponents; i < result.components.size(); ++i) {
    length += result.components[i].size() + 1;
  }
  // The 3 stands for "C:\", and each component adds its size and a separator, of which the last is
  // one too many: C:\AB\X gives 3 + 3 + 2 - 1 = 7.
  if (length - 1 > kMaxFullName) return std::nullopt;
  return result;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  auto [patternBase, patternExt] = SplitExtension(pattern);
  auto [nameBase, nameExt] = SplitExtension(name);
  return MatchPart(patternBase, nameBase) && MatchPart(patternExt, nameExt);
}

// Success does not mean that the file exists: a missing last component still returns kNoError,
// with `exists` false. Go by the returned code before reading *out, since a failed listing leaves
// it filled in for the directory alone.
ErrorCode ResolveName(const FileName& name, const DriveMap& drives, Disk& disk, HostPath* out) {
  std::string dir;
  if (ErrorCode code = ResolveDirectory(name, drives, disk, &dir)) return code;
  *out = HostPath{dir, dir, true, EntryKind::kDirectory};
  if (name.components.empty()) return ErrorCode::kNoError;
  const std::string& last = name.components.back();
  // The name ends within the host's own directories, so its last component is reported as an
  // existing directory without a listing.
  if (name.components.size() <= name.hostComponents) {
    out->path = Join(out->directory, last);
    return ErrorCode::kNoError;
  }
  std::vector<DirEntry> entries;
  if (DiskCondition c = disk.ListDirectory(out->directory, &entries); c != DiskCondition::kOk) {
    return ListingErrorCode(c);
  }
  if (const DirEntry* entry = FindEntry(entries, last, false)) {
    out->path = Join(out->directory, entry->name);
    out->kind = entry->kind;
  } else {
    // A file created under this path gets the normalised, upper-case name, since there is no host
    // spelling to keep.
    out->path = Join(out->directory, last);
    out->exists = false;
    out->kind = EntryKind::kFile;
  }
  return ErrorCode::kNoError;
}

// Gives host paths in the host's own spelling, sorted by name. No match is not an error here: the
// list is then empty and the code kNoError.
ErrorCode MatchFiles(const FileName& pattern, const DriveMap& drives, Disk& disk,
                     std::vector<std::string>* hostPaths) {
  hostPaths->clear();
  std::string dir;
  if (ErrorCode code = ResolveDirectory(pattern, drives, disk, &dir)) return code;
  // Without a typed last component there is no pattern; this also keeps back() below from being
  // called on an empty list.
  if (pattern.components.size() <= pattern.hostComponents) return ErrorCode::kNoError;
  std::vector<DirEntry> entries;
  if (DiskCondition c = disk.ListDirectory(dir, &entries); c != DiskCondition::kOk) {
    return ListingErrorCode(c);
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    if (e.kind != EntryKind::kFile) continue;
    auto normalised = NormaliseComponent(e.name);
    // Host names that break the naming rules have no normalised form and so can't be matched, not
    // even by "*.*".
    if (normalised && MatchesPattern(pattern.components.back(), *normalised)) {
      hostPaths->push_back(Join(dir, e.name));
    }
  }
  return ErrorCode::kNoError;
}

}  // namespace twk
