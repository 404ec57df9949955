// Cost and size of frames: a full repaint of a title-like screen and a one-cell change, on a
// terminal described by no terminfo entry and on xterm-256color (erase and repeat), and key
// decoding. The bytes beside a curses program painting the same screens: terminal_bench.py.

#include <benchmark/benchmark.h>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminfo.h"

namespace twk {
namespace {

// Red screen, a yellow-on-red double-line box with text, as the title shows it.
Frame TitleLike() {
  Frame f;
  for (Cell& c : f.cells) c = {32, 0x44};
  for (int row = 5; row <= 19; ++row) {
    for (int col = 12; col <= 67; ++col) f.at(row, col) = {32, 0x4E};
  }
  for (int col = 13; col <= 66; ++col) f.at(5, col).ch = f.at(19, col).ch = 205;
  for (int row = 6; row <= 18; ++row) f.at(row, 12).ch = f.at(row, 67).ch = 186;
  f.at(5, 12).ch = 201, f.at(5, 67).ch = 187, f.at(19, 12).ch = 200, f.at(19, 67).ch = 188;
  const char* text = "Keeps a private register of credit cards";
  for (int i = 0; text[i]; ++i) f.at(10, 20 + i).ch = static_cast<std::uint8_t>(text[i]);
  f.border = 4;
  return f;
}

// Arg 1: the terminal's capabilities, none or those of xterm-256color's terminfo entry.
TerminalCapabilities Caps(std::int64_t which) {
  return which ? ReadTerminfo("xterm-256color") : TerminalCapabilities{};
}

void BM_FullRepaint(benchmark::State& state) {
  bool trueColor = state.range(0) != 0;
  Frame f = TitleLike();
  Renderer r({.trueColor = trueColor, .capabilities = Caps(state.range(1))});
  std::size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();
    std::string out = r.Render(f);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaint)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"truecolor", "caps"});

void BM_OneCellChange(benchmark::State& state) {
  Frame f = TitleLike();
  Renderer r({.trueColor = true, .capabilities = Caps(state.range(0))});
  r.Render(f);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    f.at(10, 20).ch = (++n & 1) ? 'X' : 'K';
    std::string out = r.Render(f);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCellChange)->Arg(0)->Arg(1)->ArgName("caps");

void BM_DecodeKeys(benchmark::State& state) {
  const std::string_view typed = "hello\x1b[1;5D\x1b[A\xe2\x95\x94\r\x1bOP\x7f";
  KeyDecoder d;
  for (auto _ : state) {
    d.Feed(typed);
    while (auto k = d.Next()) benchmark::DoNotOptimize(*k);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace
}  // namespace twk

BENCHMARK_MAIN();
