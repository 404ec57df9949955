#include "platform/terminal/key_decoder.h"

#include "platform/terminal/key_maps.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace twk {
namespace {

constexpr char kEsc = '\x1b';

// What one step of decoding found at the front of the bytes.
struct Step {
  std::size_t used = 0;         // bytes consumed; 0 means "wait for more"
  std::optional<KeyEvent> key;  // none: the bytes are dropped
};

constexpr Step kNeedMore{};

Step CharKey(unsigned char c) {
  if (c == 0x7F) return {1, KeyEvent{key::kBackspace, 0}};  // terminals send DEL for Backspace
  if (c == 0) return {1, KeyEvent{0, scan::kCtrl2}};        // Ctrl+2, as the PC reports it
  return {1, KeyEvent{c, 0}};
}

Step MapUnicode(std::size_t used, char32_t cp) {
  std::optional<std::uint8_t> code = Cp437FromUnicode(cp);
  if (!code) return {used, kNoPcKey};
  return {used, KeyEvent{*code, 0}};
}

// A typed character in UTF-8; bytes that are not one are dropped.
Step Utf8Key(std::string_view b) {
  const Utf8Step step = DecodeUtf8(b);
  if (step.used == 0) return kNeedMore;
  if (!step.ch) return {step.used, std::nullopt};
  return MapUnicode(step.used, *step.ch);
}

// A decimal parameter of a sequence; 0 when it is empty, too long or not digits.
unsigned Number(std::string_view digits) {
  unsigned n = 0;
  if (digits.empty() || digits.size() > 7) return 0u;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0u;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// xterm's modifyOtherKeys form of a character key, CSI 27 ; modifier ; character ~, or nullopt
// when `sequence` is not one.
std::optional<Step> ModifiedCharacter(std::string_view sequence, int extra) {
  constexpr std::string_view kLead = "\x1b[27;";
  if (sequence.substr(0, kLead.size()) != kLead || sequence.back() != '~') return std::nullopt;
  std::string_view params = sequence.substr(kLead.size(), sequence.size() - kLead.size() - 1);
  std::size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  unsigned modifier = Number(params.substr(0, semicolon));
  unsigned ch = Number(params.substr(semicolon + 1));
  if (modifier < 1 || modifier > 16) return Step{sequence.size(), std::nullopt};
  int modifiers = static_cast<int>((modifier - 1) & (kShift | kAlt | kCtrl)) | extra;
  return Step{sequence.size(), PcCharacterKey(ch, modifiers)};
}

// A key in kitty's keyboard protocol, CSI number [; modifier] u, or nullopt when `sequence` is
// not one. The modifier's lock bits (Caps Lock, Num Lock) and those the PC lacks are ignored.
std::optional<Step> KittyCharacter(std::string_view sequence, int extra) {
  if (sequence.size() < 4 || sequence.back() != 'u') return std::nullopt;
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  std::size_t semicolon = params.find(';');
  unsigned number = Number(params.substr(0, semicolon));
  unsigned modifier =
      semicolon == std::string_view::npos ? 1 : Number(params.substr(semicolon + 1));
  if (number == 0 || modifier == 0) return Step{sequence.size(), std::nullopt};
  int modifiers = static_cast<int>((modifier - 1) & (kShift | kAlt | kCtrl)) | extra;
  return Step{sequence.size(), KittyKey(number, modifiers)};
}

// kitty's F1 to F4 without modifiers.
std::optional<PcKey> KittyFunctionKey(std::string_view sequence) {
  if (sequence == "\x1b[P") return PcKey::kF1;
  if (sequence == "\x1b[Q") return PcKey::kF2;
  if (sequence == "\x1b[R") return PcKey::kF3;
  if (sequence == "\x1b[S") return PcKey::kF4;
  return std::nullopt;
}

// `b` starts with Esc and '[' or 'O'. A known sequence gives its key (with `extra` modifiers
// added); an unknown complete one is dropped whole; a byte that cannot belong to a sequence
// ends it there, dropped. `kittyKeys` as in KeyDecoder.
Step DecodeSequence(std::string_view b, bool kittyKeys, int extra = kNoModifier) {
  std::size_t end;  // one past the sequence's final byte, or b.size() + 1 if incomplete
  std::size_t i = 2;
  if (b[1] == '[' && b.size() > 2 && b[2] == '[') {
    end = 4;  // the Linux console's ESC [ [ letter
  } else {
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i == b.size()) {
      end = b.size() + 1;
    } else if (b[i] >= 0x40 && b[i] <= 0x7E) {
      end = i + 1;
    } else {
      end = i;  // malformed: drop up to the stray byte, which decodes on its own
    }
  }
  if (end <= b.size()) {
    if (std::optional<Step> step = ModifiedCharacter(b.substr(0, end), extra)) return *step;
    if (std::optional<Step> step = KittyCharacter(b.substr(0, end), extra)) return *step;
    if (kittyKeys) {
      if (std::optional<PcKey> key = KittyFunctionKey(b.substr(0, end))) {
        return {end, KeyEvent{0, PcScanCode(*key, extra)}};
      }
    }
    if (std::optional<unsigned char> ch = KeypadCharacter(b.substr(0, end))) {
      return {end, PcCharacterKey(*ch, extra)};
    }
  }
  for (std::size_t k = 3; k <= end && k <= b.size(); ++k) {
    if (const KeySequence* entry = LookUpSequence(b.substr(0, k))) {
      return {k, KeyEvent{0, PcScanCode(entry->key, entry->modifiers | extra)}};
    }
  }
  if (end > b.size()) return kNeedMore;
  return {end, std::nullopt};
}

bool StartsSequence(char c) {
  return c == '[' || c == 'O';
}

// The start of a status report the terminal sends back (DECRQSS: ESC P 1 $ r ... ESC \), from
// an answer to the colour question at start that came too late.
constexpr std::string_view kReportLeads[] = {"\x1bP1$r", "\x1bP0$r"};
constexpr std::size_t kLongestReport = 256;

bool StartsReport(std::string_view b) {
  for (std::string_view lead : kReportLeads) {
    std::size_t n = std::min(b.size(), lead.size());
    if (b.substr(0, n) == lead.substr(0, n)) return true;
  }
  return false;
}

// A complete report is dropped whole; anything else that begins ESC P is Alt+P.
std::optional<Step> StatusReport(std::string_view b) {
  if (!StartsReport(b)) return std::nullopt;
  if (b.size() < kReportLeads[0].size()) return kNeedMore;
  std::size_t end = b.find("\x1b\\", kReportLeads[0].size());
  if (end != std::string_view::npos) return Step{end + 2, std::nullopt};
  if (b.size() > kLongestReport) return std::nullopt;
  return kNeedMore;
}

Step DecodeEscape(std::string_view b, bool kittyKeys) {
  if (b.size() < 2) return kNeedMore;
  unsigned char next = static_cast<unsigned char>(b[1]);
  if (StartsSequence(b[1])) return DecodeSequence(b, kittyKeys);
  if (next == 'P') {
    if (std::optional<Step> report = StatusReport(b)) return *report;
  }
  if (next == kEsc) {
    // Alt with a key that sends a sequence arrives as Esc before the sequence.
    if (b.size() < 3) return kNeedMore;
    if (!StartsSequence(b[2])) return {1, KeyEvent{key::kEsc, 0}};
    Step inner = DecodeSequence(b.substr(1), kittyKeys, kAlt);
    if (inner.used == 0) return kNeedMore;
    return {inner.used + 1, inner.key};
  }
  if (next == 0x7F || next == 0x08) return {2, KeyEvent{0, scan::kAltBackspace}};
  if (next == '\r') return {2, KeyEvent{0, scan::kAltEnter}};
  if (std::optional<std::uint8_t> scan = AltScanCode(next)) return {2, KeyEvent{0, *scan}};
  return {1, KeyEvent{key::kEsc, 0}};  // Esc, then the next byte on its own
}

// Resolves held bytes when no more come: Esc alone is the key; anything else is dropped.
Step Expire(std::string_view b) {
  if (b[0] != kEsc) return {b.size(), std::nullopt};
  if (b.size() == 1 || b[1] == kEsc) return {1, KeyEvent{key::kEsc, 0}};
  if (b.size() == 2 && b[1] == 'O') return {2, KeyEvent{0, *AltScanCode('O')}};
  // Alt+P, then whatever keys made it look like the start of a report
  if (b[1] == 'P' && StartsReport(b)) return {2, KeyEvent{0, *AltScanCode('P')}};
  return {b.size(), std::nullopt};
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  Decode(false);
}

void KeyDecoder::Timeout(int ms) {
  if (ms >= kEscapeTimeoutMs) Decode(true);
}

std::optional<KeyEvent> KeyDecoder::Next() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Decode(bool timedOut) {
  std::string_view b = held_;
  std::size_t pos = 0;
  while (pos < b.size()) {
    std::string_view rest = b.substr(pos);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    Step step;
    if (c == kEsc) {
      step = DecodeEscape(rest, kittyKeys_);
    } else if (c == '\n' && lineFeedIsEnter_) {
      step = CharKey('\r');
    } else if (c < 0x80) {
      step = CharKey(c);
    } else if (utf8_) {
      step = Utf8Key(rest);
    } else {
      step = MapUnicode(1, c);  // Latin-1: the byte is the code point
    }
    if (step.used == 0) {
      if (!timedOut) break;
      step = Expire(rest);
    }
    if (step.key) keys_.push_back(*step.key);
    pos += step.used;
  }
  held_.erase(0, pos);
}

}  // namespace twk
