// Any file, appended to with any texts and failing at any write: once the channel is abandoned
// (as at an abnormal end) the file is exactly as it was, byte for byte, on the in-memory disk
// with the failure and on the host's own disk without one; a missing file stays missing.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/channels.h"
#include "console/error.h"
#include "fuzz/fuzz_host_dir.h"
#include "platform/disk/posix_disk.h"
#include "platform/posix/unique_fd.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/scripted_keyboard.h"

namespace {

// Appends `texts` to TWK.DAT of drive A: on `disk`, each a PrintText that may fail, then
// abandons every channel.
void AppendAndAbandon(twk::Disk& disk, const std::string& root, const std::string& texts,
                      std::size_t chunk) {
  twk::test::FakeDisplay display;
  twk::test::ScriptedKeyboard keyboard;
  twk::TextScreen screen{display, keyboard};
  twk::test::MemoryPrinters printers;
  twk::DriveMap drives;
  drives.roots[0] = root;
  drives.workingDirectory = "/";
  twk::ChannelTable channels(screen, disk, printers, drives);
  try {
    channels.OpenChannel("A:TWK.DAT", 1, twk::OpenMode::kAppend);
    for (std::size_t at = 0; at < texts.size(); at += chunk) {
      channels.PrintText(1, texts.substr(at, chunk));
    }
  } catch (const twk::NumberedError&) {
  }
  channels.AbandonAllChannels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int failAt = data[0] % 16;  // 0: no failure
  const twk::DiskCondition conditions[] = {
      twk::DiskCondition::kIoError, twk::DiskCondition::kDiskFull, twk::DiskCondition::kNotReady};
  const twk::DiskCondition condition = conditions[data[1] % 3];
  const std::size_t chunk = 1 + data[2] * 8;
  const bool missing = data[3] & 1;
  const std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::size_t split = missing ? 0 : rest.size() / 2;
  const std::string old = rest.substr(0, split), texts = rest.substr(split);

  twk::test::MemoryDisk memory;
  memory.AddDirectory("/A");
  if (!missing) memory.AddFile("/A/TWK.DAT", old);
  if (failAt > 0) memory.FailAt(twk::test::DiskOp::kWrite, condition, failAt, 1, chunk / 2);
  AppendAndAbandon(memory, "/A", texts, chunk);
  if (memory.HasFile("/A/TWK.DAT") == missing || memory.Content("/A/TWK.DAT") != old) {
    std::abort();
  }
  if (memory.OpenFiles() != 0) std::abort();

  const std::string& dir = twk::fuzz::FuzzHostDirectory();
  const std::string path = dir + "/TWK.DAT";
  unlink(path.c_str());
  if (!missing) {
    const twk::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!fd.valid() ||
        write(fd.get(), old.data(), old.size()) != static_cast<ssize_t>(old.size())) {
      std::abort();
    }
  }
  twk::PosixDisk host;
  AppendAndAbandon(host, dir, texts, chunk);
  const twk::UniqueFd fd(open(path.c_str(), O_RDONLY));
  if (fd.valid() == missing) std::abort();
  if (fd.valid()) {
    std::string now(old.size() + 1, '\0');
    ssize_t n = read(fd.get(), now.data(), now.size());
    if (n != static_cast<ssize_t>(old.size()) || now.compare(0, old.size(), old) != 0) std::abort();
  }
  return 0;
}
