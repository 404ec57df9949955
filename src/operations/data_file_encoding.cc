#include "operations/data_file_encoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "platform/secure_buffer.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/device_prompts.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

struct Conversion {
  const char* source;
  const char* destination;
  bool encodes;      // EncodeByte, else DecodeByte
  bool clearsFirst;  // the screen is cleared once more, before the first byte
  const char* notice;
  const char* question;
};

// Both read to the physical end: the encoded file holds byte 26 as data, and encoding carries
// whatever follows a byte 26 of TWK.DAT, so that deleting the original loses nothing. Only
// end-of-file marks at the very end of TWK.DAT are left out.
const Conversion kEncode{.source = "TWK.DAT",
                         .destination = "TWK.ENC",
                         .encodes = true,
                         .clearsFirst = false,
                         .notice = "*** Encoding ***",
                         .question = "File has been ENCODED. Delete original file Y/N:"};
const Conversion kDecode{.source = "TWK.ENC",
                         .destination = "TWK.DAT",
                         .encodes = false,
                         .clearsFirst = true,
                         .notice = "*** Decoding ***",
                         .question = "File has been DECODED. Delete Encoded file Y/N:"};

// What each byte becomes: EncodeByte or DecodeByte with `seed`.
std::array<std::uint8_t, 256> ShiftTable(bool encodes, int seed) {
  std::array<std::uint8_t, 256> shift;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    shift[b] = encodes ? EncodeByte(byte, seed) : DecodeByte(byte, seed);
  }
  return shift;
}

// The converted bytes on their way to channel 2, a block at a time. They may be a sealed
// register's cards: wiped when they go.
class BlockOut {
 public:
  explicit BlockOut(ChannelTable& channels) : channels_(channels) {}
  ~BlockOut() { WipeBytes(bytes_.data(), bytes_.size()); }
  BlockOut(const BlockOut&) = delete;
  BlockOut& operator=(const BlockOut&) = delete;

  // `count` copies of `byte`.
  void Repeat(std::uint8_t byte, std::uint64_t count) {
    while (count > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Room()));
      std::fill_n(bytes_.data() + fill_, n, byte);
      Took(n);
      count -= n;
    }
  }
  // Each of `source` through `shift`.
  void Shift(std::span<const std::uint8_t> source, const std::array<std::uint8_t, 256>& shift) {
    while (!source.empty()) {
      const std::size_t n = std::min(source.size(), Room());
      const std::uint8_t* from = source.data();
      std::uint8_t* to = bytes_.data() + fill_;
      for (std::size_t i = 0; i < n; ++i) to[i] = shift[from[i]];
      Took(n);
      source = source.subspan(n);
    }
  }
  // Prints what is held.
  void Send() {
    channels_.PrintBytes(2, std::span(bytes_).first(fill_));
    fill_ = 0;
  }

 private:
  std::size_t Room() const { return bytes_.size() - fill_; }
  void Took(std::size_t n) {
    fill_ += n;
    if (fill_ == bytes_.size()) Send();
  }

  ChannelTable& channels_;
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(64 << 10);
  std::size_t fill_ = 0;
};

// The seed screen, drawn again until an acceptable seed is typed.
int AskSeed(TextScreen& screen) {
  for (;;) {
    screen.ClearScreen();
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    QuestionBox(screen, 11, 5, 69);
    float seed = 0;
    InputLine(screen, "Enter seed number [1 - 254]: ", false, seed);
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    if (SeedAccepted(seed)) return static_cast<int>(seed);
  }
}

// One conversion, source to destination, byte by byte with the notice redrawn for each byte.
void Convert(Session& session, const Conversion& c) {
  TextScreen& screen = session.screen;
  ChannelTable& channels = session.channels;
  const int seed = AskSeed(screen);
  screen.SetColor(Colour::kWhite, Colour::kBlue);
  InsertDiskPrompt(session);

  const std::string source = session.dataPath + c.source;
  const std::string destination = session.dataPath + c.destination;
  FileStamp read;
  // The whole conversion is one step: after a device error it starts again from the first
  // byte, and the destination is replaced only by a complete file.
  SaveAsOneStep(channels, session.trap, [&] {
    channels.OpenChannel(source, 1, OpenMode::kInput, FileEnd::kPhysical);
    read = channels.Stamp(1);
    channels.OpenChannel(destination, 2, OpenMode::kOutput);
    if (c.clearsFirst) screen.ClearScreen();
    RepeatedDrawing notice;
    const auto drawNotice = [&] {
      screen.ClearScreen();
      screen.Locate(12, 32);
      screen.PrintLine(c.notice);
    };
    // The bytes go in blocks, as the bytes one by one would: the destination is a disk file, so
    // printing them leaves the screen alone, and the notice of each byte of a block after its
    // first finds the screen as that one left it.
    const std::array<std::uint8_t, 256> shift = ShiftTable(c.encodes, seed);
    BlockOut out(channels);
    // Bytes 26 of the source being encoded wait until something else follows them: the ones
    // at its very end are end-of-file marks, not data.
    std::uint64_t endMarks = 0;
    for (auto block = channels.ReadBlock(1); !block.empty(); block = channels.ReadBlock(1)) {
      // The notice's steps: one per data byte, the first shown where it comes, the others
      // once the block is through.
      std::uint64_t steps = 0;
      for (std::span<const std::uint8_t> rest = block; !rest.empty();) {
        // A run of data bytes, then (encoding) the bytes 26 that follow it.
        const void* mark = c.encodes ? std::memchr(rest.data(), 26, rest.size()) : nullptr;
        const std::size_t data =
            mark ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - rest.data())
                 : rest.size();
        if (data > 0) {
          out.Repeat(shift[26], endMarks);
          endMarks = 0;
          if (steps == 0) notice.Show(screen, drawNotice);
          steps += data;
          out.Shift(rest.first(data), shift);
          rest = rest.subspan(data);
        }
        const std::size_t marks = static_cast<std::size_t>(
            std::find_if(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 26; }) -
            rest.begin());
        endMarks += marks;
        rest = rest.subspan(marks);
      }
      if (steps > 1) notice.Show(screen, drawNotice, steps - 1);
      out.Send();
    }
    channels.CloseChannel(1);
    channels.CloseChannel(2);
  });

  screen.ClearScreen();
  screen.Locate(12, 16);
  screen.PrintLine(c.question);
  const std::string key = WaitForKey(screen);
  if (key != "y" && key != "Y") return;
  // The source goes only while it is still the file converted: a change that another program
  // made since is kept.
  bool deleted = true;
  session.trap.Step([&] { deleted = channels.DeleteFileIfUnchanged(source, read); });
  if (!deleted) {
    screen.Locate(14, 22);
    FileChangedPrompt(session);
  }
}

void DrawEncodingMenu(TextScreen& screen) {
  screen.ClearScreen();
  // The border turns red and stays so while the submenu is shown.
  screen.SetColor(Colour::kYellow, Colour::kRed, Colour::kRed);
  screen.SetColor(Colour::kYellow, Colour::kBlack);
  const BoxRow rows[] = {
      BoxRow{}, BoxRow{"1 - Encode File", 33}, BoxRow{}, BoxRow{"2 - Decode File", 33},
      BoxRow{}, BoxRow{"3 - Main Menu", 33},   BoxRow{}};
  DrawBox(screen, 9, 26, 28, rows);
  screen.Locate(19, 32);
}

}  // namespace

bool SeedAccepted(float seed) {
  return seed >= 1 && seed <= 254 && seed != 13 && seed == std::floor(seed);
}

std::uint8_t EncodeByte(std::uint8_t source, int seed) {
  int e = source + seed;
  if (e > 255) e -= 255;
  return static_cast<std::uint8_t>(e);
}

std::uint8_t DecodeByte(std::uint8_t encoded, int seed) {
  int b = encoded - seed;
  if (b < 0) b += 255;
  return static_cast<std::uint8_t>(b);
}

void EncodingMenu(Session& session) {
  TextScreen& screen = session.screen;
  for (;;) {
    float choice = 0;
    do {
      DrawEncodingMenu(screen);
      InputLine(screen, "Enter selection:", false, choice);
    } while (choice > 3 || choice < 1);
    // Halves go to the even neighbour: 2.5 decodes, 2.6 leaves.
    switch (static_cast<int>(std::nearbyint(choice))) {
      case 1:
        Convert(session, kEncode);
        break;
      case 2:
        Convert(session, kDecode);
        break;
      default:
        ReturnToMenu(session);
        return;
    }
  }
}

}  // namespace twk
