// Any bytes as a data file on the host's own file system, read through the real disk layer
// (name resolution, locks, block reads): the reading pass ends as it does on the in-memory
// disk, with the same cards, or the same report.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/error_trap.h"
#include "console/number_forms.h"
#include "fuzz/fuzz_host_dir.h"
#include "platform/disk/posix_disk.h"
#include "platform/posix/unique_fd.h"
#include "records/data_file.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/scripted_keyboard.h"

namespace {

// One run of the program's reading pass over drive A: of `disk`: the cards read, or the
// report's lines.
struct Pass {
  std::vector<std::string> fields;
  std::vector<std::string> report;
  bool operator==(const Pass&) const = default;
};

Pass Read(twk::Disk& disk, const std::string& root) {
  twk::test::FakeDisplay display;
  twk::test::ScriptedKeyboard keyboard;
  twk::TextScreen screen{display, keyboard};
  twk::test::MemoryPrinters printers;
  twk::DriveMap drives;
  drives.roots[0] = root;
  drives.workingDirectory = "/";
  twk::ChannelTable channels(screen, disk, printers, drives);
  twk::ErrorTrap trap(screen, channels, false);
  trap.SetErrorHandler(nullptr);  // every error ends the pass with the report
  Pass pass;
  try {
    twk::OpenDataFile(channels, trap, "A:", twk::OpenMode::kInput);
    for (std::size_t n = 0; n < twk::MaxCards && !channels.AtEndOfFile(1); ++n) {
      twk::CardRecord card;
      twk::ReadCard(channels, trap, card);
      for (const std::string* text : {&card.cardName, &card.accountNumber, &card.expirationDate,
                                      &card.companyAddress, &card.cityStateZip, &card.telephone})
        pass.fields.push_back(*text);
      pass.fields.push_back(twk::FormatWriteNumber(card.creditLine));
      pass.fields.push_back(twk::FormatWriteNumber(card.annualFee));
    }
    channels.CloseAllChannels();
  } catch (const twk::ProgramEnd& end) {
    pass.report = end.lines;
  }
  return pass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string& dir = twk::fuzz::FuzzHostDirectory();
  const std::string path = dir + "/twk.dat";  // found whatever its case
  if (const twk::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
      !fd.valid() ||
      write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  twk::PosixDisk host;
  Pass onHost = Read(host, dir);

  twk::test::MemoryDisk memory;
  memory.AddDirectory("/A");
  memory.AddFile("/A/TWK.DAT", bytes);
  if (Read(memory, "/A") != onHost) std::abort();
  return 0;
}
