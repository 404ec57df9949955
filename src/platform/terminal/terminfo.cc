#include "platform/terminal/terminfo.h"

#include <term.h>

#include <charconv>
#include <cstring>
#include <mutex>

namespace twk {
namespace {

// A string capability of the current entry without its padding; empty when absent.
std::string StringCap(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// tiparm's result for a capability with one or two numeric parameters, without padding.
std::string Expand(const std::string& cap, int p1, int p2) {
  char* out = tiparm(cap.c_str(), p1, p2);
  return out ? WithoutPadding(out) : std::string();
}

constexpr int kFirstProbe = 1000, kSecondProbe = 2000;

}  // namespace

void CountedSequence::AppendTo(std::string& out, int count) const {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, count + offset).ptr;
  out += before;
  out.append(digits, end);
  out += after;
}

CountedSequence DeriveCounted(std::string_view atFirst, int first, std::string_view atSecond,
                              int second) {
  // Each run of digits in the first expansion is a candidate for the count.
  for (std::size_t start = 0; start < atFirst.size(); ++start) {
    if (atFirst[start] < '0' || atFirst[start] > '9') continue;
    std::size_t end = start;
    while (end < atFirst.size() && atFirst[end] >= '0' && atFirst[end] <= '9') ++end;
    int value = 0;
    std::from_chars(atFirst.data() + start, atFirst.data() + end, value);
    CountedSequence s{std::string(atFirst.substr(0, start)), std::string(atFirst.substr(end)),
                      value - first};
    std::string again;
    s.AppendTo(again, second);
    if (again == atSecond && s.offset >= -1 && s.offset <= 1) return s;
    start = end;
  }
  return {};
}

TerminalCapabilities ReadTerminfo(const std::string& term) {
  TerminalCapabilities caps;
  if (term.empty()) return caps;
  // libtinfo keeps the entry it reads in a global.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  int status = 0;
  if (setupterm(term.c_str(), -1, &status) != 0 || status != 1) return caps;
  caps.known = true;
  caps.cursorAddress = !StringCap("cup").empty();
  caps.directColour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  caps.backgroundErase = tigetflag("bce") > 0;
  caps.clearScreen = WithoutPadding(StringCap("clear"));
  caps.eraseLine = WithoutPadding(StringCap("el"));
  if (std::string ech = StringCap("ech"); !ech.empty()) {
    caps.eraseChars = DeriveCounted(Expand(ech, kFirstProbe, 0), kFirstProbe,
                                    Expand(ech, kSecondProbe, 0), kSecondProbe);
  }
  // rep of the usual form prints its character, then the count: the renderer writes the
  // character itself and then the rest.
  if (std::string rep = StringCap("rep"); !rep.empty()) {
    std::string first = Expand(rep, 'x', kFirstProbe);
    std::string second = Expand(rep, 'x', kSecondProbe);
    if (first.size() > 1 && first[0] == 'x' && second.size() > 1 && second[0] == 'x') {
      caps.repeatLast = DeriveCounted(std::string_view(first).substr(1), kFirstProbe,
                                      std::string_view(second).substr(1), kSecondProbe);
      caps.repeatsAnyGlyph = caps.repeatLast.present();
    }
  }
  del_curterm(cur_term);
  return caps;
}

}  // namespace twk
