// Any typed name, normalised and resolved on a small host tree: nothing crashes; a normalised
// name is a fixed point (its text normalises to itself, each component to itself, and matches
// itself as a pattern); a resolved name lies inside its drive's host directory, and an entry
// said to exist is there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/file_names.h"
#include "support/memory_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool wildcards = data[0] & 1;
  std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  twk::DriveMap drives;
  drives.roots[0] = "/floppy";
  drives.workingDirectory = "/";
  twk::test::MemoryDisk disk;
  for (const char* dir : {"/floppy", "/data", "/Documents", "/data/Old Cards"})
    disk.AddDirectory(dir);
  for (const char* file : {"/data/twk.dat", "/Documents/Notes.txt", "/floppy/TWK.ENC"}) {
    disk.AddFile(file, "x");
  }

  std::optional<twk::FileName> normal = twk::NormaliseName(name, drives, wildcards);
  if (!normal) return 0;
  if (normal->hostComponents != 0) std::abort();  // the working directory is the root
  for (const std::string& component : normal->components) {
    if (twk::NormaliseComponent(component, wildcards) != component) std::abort();
    if (component.find_first_of("*?") == std::string::npos &&
        !twk::MatchesPattern(component, component)) {
      std::abort();
    }
  }
  if (twk::NormaliseName(normal->Text(), drives, wildcards) != normal) std::abort();

  twk::HostPath host;
  if (twk::ResolveName(*normal, drives, disk, &host) != 0) return 0;
  const std::string& root = drives.roots[normal->drive - 'A'];
  if (host.path.compare(0, root.size(), root) != 0) std::abort();
  if (host.exists) {
    std::vector<twk::DirEntry> entries;
    if (host.kind == twk::EntryKind::kDirectory) {
      if (disk.ListDirectory(host.path, &entries) != twk::DiskCondition::kOk) std::abort();
    } else if (host.kind == twk::EntryKind::kFile) {
      std::unique_ptr<twk::DiskFile> file;
      if (disk.OpenForRead(host.path, &file) != twk::DiskCondition::kOk) std::abort();
    }
  }
  return 0;
}
