// What sealing costs: the unlock of a sealed register of 50 cards (the key derivation at the
// program's own costs, then the decryption), and a save of 50 typed cards (the append of Add)
// onto a plain and onto a sealed register that holds 50 or 10 000 cards already, on the real
// disk with its fsync and rename. A sealed append rewrites the whole file, so its cost grows
// with the register; a plain one appends.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/channels.h"
#include "platform/disk/posix_disk.h"
#include "platform/printers/host_printer_ports.h"
#include "platform/seal/sealed_disk.h"
#include "support/null_console.h"

namespace {

using namespace twk;

constexpr int kCards = 50;
const std::string kPassphrase = "a passphrase for the figures";

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct AlwaysTheSame : PassphraseSource {
  bool Ask(std::string_view, bool again, SecureBuffer* passphrase) override {
    if (again) return false;
    *passphrase = SecureBuffer(kPassphrase);
    return true;
  }
};

std::string CardLines(int cards = kCards) {
  std::string lines;
  for (int i = 0; i < cards; ++i) {
    lines += "\"Card number " + std::to_string(i) +
             "\",\"4000 1234 5678 9010\",\"12/29\",\"PO Box 1500\","
             "\"Springfield, IL 62701\",\"800-555-0199\",2500,19.5\r\n";
  }
  return lines;
}

struct Directory {
  Directory() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~Directory() { std::filesystem::remove_all(dir); }
  std::string dir;
};

void BM_UnlockSealed50Cards(benchmark::State& state) {
  Directory d;
  SealKey key;
  if (NewSealKey(Bytes(kPassphrase), kDefaultSealCosts, &key) != SealStatus::kOk) {
    state.SkipWithError("no memory for the key derivation");
    return;
  }
  std::vector<std::uint8_t> sealed;
  SealContent(key, SealRole::kData, Bytes(CardLines()), &sealed);
  std::ofstream(d.dir + "/TWK.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(sealed.data()),
             static_cast<std::streamsize>(sealed.size()));
  PosixDisk host;
  AlwaysTheSame passphrases;
  for (auto _ : state) {
    SealedDisk disk(host, passphrases);  // a new run: no key known yet
    std::unique_ptr<DiskFile> file;
    if (disk.OpenForRead(d.dir + "/TWK.DAT", &file) != DiskCondition::kOk) {
      state.SkipWithError("the sealed file did not open");
      return;
    }
    file->Commit();
  }
}
BENCHMARK(BM_UnlockSealed50Cards)->Unit(benchmark::kMillisecond)->Iterations(5);

// Add's save of 50 cards onto a register of range(1) cards, plain (range(0) 0) or sealed (1).
// The register is put back before each save, untimed.
void BM_Save50Cards(benchmark::State& state) {
  const bool seal = state.range(0) == 1;
  const int held = static_cast<int>(state.range(1));
  Directory d;
  PosixDisk host;
  AlwaysTheSame passphrases;
  SealedDisk disk(host, passphrases);
  if (seal) {
    SealKey key;
    NewSealKey(Bytes(kPassphrase), kMinSealCosts, &key);  // the derivation is not timed
    disk.SealDirectory(d.dir, std::move(key));
  }
  test::NullDisplay display;
  test::NullKeyboard keyboard;
  TextScreen screen(display, keyboard);
  HostPrinterPorts printers{PrinterTargets{}};
  DriveMap drives;
  drives.workingDirectory = d.dir;
  ChannelTable channels(screen, disk, printers, drives);
  const std::string data = d.dir + "/TWK.DAT", kept = d.dir + "/KEPT";
  {
    // The register written through the same disk, so that a sealed one is sealed with its key.
    const std::string lines = CardLines(held);
    channels.OpenChannel("TWK.DAT", 1, OpenMode::kOutput);
    channels.PrintText(1, lines);
    channels.CloseAllChannels();
    std::filesystem::copy_file(data, kept);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(kept, data, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend);
    for (int i = 0; i < kCards; ++i) {
      channels.WriteFields(1, {"Card number 12345", "4000 1234 5678 9010", "12/29", "PO Box 1500",
                               "Springfield, IL 62701", "800-555-0199", 2500.0f, 19.5f});
    }
    channels.CloseAllChannels();
  }
  state.SetLabel(std::string(seal ? "sealed" : "plain") + ", onto " + std::to_string(held) +
                 " cards");
}
BENCHMARK(BM_Save50Cards)
    ->ArgsProduct({{0, 1}, {50, 10000}})
    ->ArgNames({"sealed", "cards"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
