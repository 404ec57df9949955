// Reading a 10 MB data file through a channel, record by record and byte by byte, and writing
// one: throughput in MB/s, and the growth of the peak resident size while reading (flat when
// the file is never held whole).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "console/channels.h"
#include "platform/disk/posix_disk.h"
#include "platform/printers/host_printer_ports.h"
#include "support/null_console.h"

namespace {

using namespace twk;

constexpr std::size_t kFileSize = 10 << 20;

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A temporary directory holding TWK.DAT of about 10 MB of card records.
struct DataFile {
  DataFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::ofstream out(dir + "/TWK.DAT", std::ios::binary);
    for (int i = 0; size < kFileSize; ++i) {
      std::string line = "\"Card number " + std::to_string(i) +
                         "\",\"4000 1234 5678 9010\",\"12/29\",\"PO Box 1500\","
                         "\"Springfield, IL 62701\",\"800-555-0199\",2500,19.5\r\n";
      out << line;
      size += line.size();
    }
  }
  ~DataFile() { std::filesystem::remove_all(dir); }
  DriveMap Drives() const {
    DriveMap drives;
    drives.workingDirectory = dir;
    return drives;
  }

  std::string dir;
  std::size_t size = 0;
};

struct Table {
  explicit Table(const DataFile& file) : channels(screen, disk, printers, file.Drives()) {}
  test::NullDisplay display;
  test::NullKeyboard keyboard;
  TextScreen screen{display, keyboard};
  PosixDisk disk;
  HostPrinterPorts printers{PrinterTargets{}};
  ChannelTable channels;
};

void BM_ReadCardItems(benchmark::State& state) {
  DataFile file;
  Table table(file);
  const long peakBefore = PeakKilobytes();
  std::size_t records = 0;
  for (auto _ : state) {
    table.channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
    while (!table.channels.AtEndOfFile(1)) {
      for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(table.channels.ReadText(1));
      benchmark::DoNotOptimize(table.channels.ReadNumber(1));
      benchmark::DoNotOptimize(table.channels.ReadNumber(1));
      ++records;
    }
    table.channels.CloseAllChannels();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
  state.counters["records"] = static_cast<double>(records) / state.iterations();
  state.counters["peak_growth_kB"] = static_cast<double>(PeakKilobytes() - peakBefore);
}
BENCHMARK(BM_ReadCardItems)->Unit(benchmark::kMillisecond);

void BM_ReadCharsOneByOne(benchmark::State& state) {
  DataFile file;
  Table table(file);
  for (auto _ : state) {
    table.channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput, FileEnd::kPhysical);
    while (!table.channels.AtEndOfFile(1)) {
      benchmark::DoNotOptimize(table.channels.ReadChars(1, 1));
    }
    table.channels.CloseAllChannels();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_ReadCharsOneByOne)->Unit(benchmark::kMillisecond);

// A file taken byte by byte onto another through ReadByte and PrintByte, with the fsync of the
// close. Several runs, told as the best and the spread: the figure tracks CPU contention.
void BM_CopyByteByByte(benchmark::State& state) {
  DataFile file;
  Table table(file);
  for (auto _ : state) {
    table.channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput, FileEnd::kPhysical);
    table.channels.OpenChannel("OUT.DAT", 2, OpenMode::kOutput);
    while (const std::optional<std::uint8_t> byte = table.channels.ReadByte(1)) {
      table.channels.PrintByte(2, *byte);
    }
    table.channels.CloseAllChannels();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_CopyByteByByte)->Unit(benchmark::kMillisecond)->Repetitions(7);

// The same copy a block at a time, as encoding does without its screen and its table.
void BM_CopyInBlocks(benchmark::State& state) {
  DataFile file;
  Table table(file);
  for (auto _ : state) {
    table.channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput, FileEnd::kPhysical);
    table.channels.OpenChannel("OUT.DAT", 2, OpenMode::kOutput);
    for (auto block = table.channels.ReadBlock(1); !block.empty();
         block = table.channels.ReadBlock(1)) {
      table.channels.PrintBytes(2, block);
    }
    table.channels.CloseAllChannels();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}
BENCHMARK(BM_CopyInBlocks)->Unit(benchmark::kMillisecond)->Repetitions(7);

void BM_WriteCardRecords(benchmark::State& state) {
  DataFile file;
  Table table(file);
  std::size_t written = 0;
  for (auto _ : state) {
    table.channels.OpenChannel("OUT.DAT", 2, OpenMode::kOutput);
    for (written = 0; written < kFileSize;) {
      table.channels.WriteFields(
          2, {"Card number 12345", "4000 1234 5678 9010", "12/29", "PO Box 1500",
              "Springfield, IL 62701", "800-555-0199", 2500.0f, 19.5f});
      written += 126;
    }
    table.channels.CloseAllChannels();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteCardRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
