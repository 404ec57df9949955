#include "console/channels.h"

#include <algorithm>
#include <array>
#include <set>

#include "console/channel.h"
#include "console/error.h"
#include "console/file_names.h"
#include "console/number_forms.h"
#include "console/read_item.h"
#include "platform/printer_ports.h"

namespace twk {

namespace {

constexpr std::size_t kAppendSearch = 128;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A disk file or a printer as a print target.
class ChannelSink : public ItemSink {
 public:
  explicit ChannelSink(Channel& ch) : ch_(ch) {}
  int Column() const override {
    return ch_.kind == Channel::Kind::kPrinter ? ch_.printerState->column : ch_.column;
  }
  int Width() const override {
    return ch_.kind == Channel::Kind::kPrinter ? kDeviceWidth : kDiskWidth;
  }
  bool HasFitRule() const override { return ch_.kind == Channel::Kind::kPrinter; }
  void PutByte(std::uint8_t byte) override {
    if (ch_.kind == Channel::Kind::kPrinter) {
      ch_.PutPrinterByte(byte);
    } else {
      ch_.PutDiskByte(byte);
    }
  }
  void LineEnd() override {
    PutByte(13);
    PutByte(10);
  }

 private:
  Channel& ch_;
};

}  // namespace

struct ChannelTable::Impl {
  Impl(TextScreen* s, Disk& d, PrinterPorts* p, DriveMap m)
      : screen(s), disk(d), printers(p), drives(std::move(m)) {}
  // The last item and line may be a sealed register's cards.
  ~Impl() {
    WipeBytes(item.data(), item.size());
    WipeBytes(line.data(), line.size());
  }

  // Both absent for a table without a console, whose devices are missing.
  TextScreen* screen;
  Disk& disk;
  PrinterPorts* printers;
  DriveMap drives;
  // By channel number; slot 0 is never used.
  std::array<std::unique_ptr<Channel>, 256> open{};
  std::array<PrinterState, 3> printerStates{};
  std::uint64_t jobsStarted = 0;
  // Host paths whose temporaries have been swept: each at its first open.
  std::set<std::string> swept;
  // The text of the item read last, for reads into a text of their own.
  std::string item;
  // The record line written last, made before it goes onto its file.
  std::string line;

  Channel& Get(int number) {
    if (number < 1 || number > 255 || !open[number]) RaiseError(ErrorCode::kBadFileNameOrNumber);
    return *open[number];
  }

  Channel& Input(int number) {
    Channel& ch = Get(number);
    if (!ch.IsDiskInput()) RaiseError(ErrorCode::kBadFileMode);
    return ch;
  }

  Channel& Output(int number) {
    Channel& ch = Get(number);
    if (ch.IsDiskInput()) RaiseError(ErrorCode::kBadFileMode);
    return ch;
  }

  // Runs one transfer on output channel `number`. A failure that leaves the channel open puts
  // a disk channel back as it was before the transfer, so that the retried step writes its
  // bytes once; a full disk has closed the channel, which is then freed.
  template <class F>
  void Transfer(int number, F&& body) {
    Channel& ch = Output(number);
    if (!ch.IsDiskOutput()) {
      // A printer may stall for seconds: the user sees the screen as it stands first.
      if (ch.kind == Channel::Kind::kPrinter) screen->Flush();
      body(ch);
      return;
    }
    ch.BeginUndoable();
    try {
      body(ch);
    } catch (const NumberedError&) {
      if (ch.closed) {
        open[number].reset();
      } else {
        ch.Undo();
      }
      throw;
    }
    ch.EndUndoable();
  }

  // Where the bytes of output channel `ch` go: the screen, or `channelSink` made for it.
  ItemSink& SinkOf(Channel& ch, ChannelSink& channelSink) {
    if (ch.kind == Channel::Kind::kScreen) return *screen;
    return channelSink;
  }

  // Prints `item` (when given) on output channel `number`, then the line end when `endLine`;
  // the screen draws a frame on the clock as its own printing does.
  void Print(int number, const PrintItem* item, bool endLine) {
    Transfer(number, [&](Channel& ch) {
      if (ch.IsDiskOutput() && (!item || item->kind() == PrintItem::Kind::kText)) {
        // A text on a disk file has no fit rule: its bytes go in as they are.
        if (item) ch.PutDiskBytes(AsBytes(item->text()));
        if (endLine) ch.PutDiskBytes(AsBytes("\r\n"));
        return;
      }
      ChannelSink channelSink(ch);
      ItemSink& sink = SinkOf(ch, channelSink);
      if (item) PrintItemOn(sink, *item);
      if (endLine) sink.LineEnd();
      if (ch.kind == Channel::Kind::kScreen) screen->MaybeFlush();
    });
  }

  bool HostPathOpen(const std::string& hostPath, int except) const {
    for (int number = 1; number <= 255; ++number) {
      const Channel* ch = open[number].get();
      if (number != except && ch && ch->kind == Channel::Kind::kDisk && ch->hostPath == hostPath)
        return true;
    }
    return false;
  }

  std::unique_ptr<Channel> OpenDevice(std::string_view name, OpenMode mode) {
    const std::string head = DeviceOf(name);
    auto ch = std::make_unique<Channel>();
    ch->mode = mode;
    if (head == "SCRN") {
      if (!screen) RaiseError(ErrorCode::kDeviceUnavailable);
      if (mode != OpenMode::kOutput) RaiseError(ErrorCode::kBadFileMode);
      ch->kind = Channel::Kind::kScreen;
      return ch;
    }
    if (head.starts_with("LPT")) {
      if (mode != OpenMode::kOutput) RaiseError(ErrorCode::kBadFileMode);
      int port = head[3] - '0';
      if (!printers || !printers->HasPort(port)) RaiseError(ErrorCode::kDeviceUnavailable);
      ch->kind = Channel::Kind::kPrinter;
      ch->printerState = &printerStates[port - 1];
      ch->job = printers->StartJob(port);
      ch->jobSerial = ++jobsStarted;
      return ch;
    }
    // KYBD:, CONS:, COM1:, COM2: and PIPE: are not there on this machine.
    RaiseError(ErrorCode::kDeviceUnavailable);
  }

  std::unique_ptr<Channel> OpenDiskFile(std::string_view name, int number, OpenMode mode,
                                        FileEnd end) {
    auto fileName = NormaliseName(name, drives);
    if (!fileName) RaiseError(ErrorCode::kBadFileName);
    HostPath host;
    if (ErrorCode code = ResolveName(*fileName, drives, disk, &host)) RaiseError(code);
    if (host.exists && host.kind != EntryKind::kFile) RaiseError(ErrorCode::kPathFileAccessError);
    // What a killed writer left beside the file goes at the file's first use, whatever the
    // use: a failure to sweep is the open's own to tell, and a file written now is swept by
    // its writer.
    if (swept.insert(host.path).second) disk.SweepTemporaries(host.path);
    auto ch = std::make_unique<Channel>();
    ch->kind = Channel::Kind::kDisk;
    ch->mode = mode;
    ch->end = end;
    ch->hostPath = host.path;
    DiskCondition c = DiskCondition::kOk;
    switch (mode) {
      case OpenMode::kInput:
        if (!host.exists) RaiseError(ErrorCode::kFileNotFound);
        c = disk.OpenForRead(host.path, &ch->file);
        break;
      case OpenMode::kOutput:
        if (HostPathOpen(host.path, number)) RaiseError(ErrorCode::kFileAlreadyOpen);
        c = disk.OpenForReplace(host.path, &ch->file);
        break;
      case OpenMode::kAppend:
        if (HostPathOpen(host.path, number)) RaiseError(ErrorCode::kFileAlreadyOpen);
        c = disk.OpenForAppend(host.path, &ch->file);
        break;
    }
    if (c != DiskCondition::kOk) RaiseDiskError(c);
    if (mode == OpenMode::kAppend) FindAppendPosition(*ch);
    return ch;
  }

  // The end of the file, or its first byte 26 among the last 128 bytes. A last line that has no
  // line end gets CR LF first, so the appended card never fuses with it.
  void FindAppendPosition(Channel& ch) {
    std::uint64_t length = 0;
    if (DiskCondition c = ch.file->Size(&length); c != DiskCondition::kOk) {
      RaiseDiskError(c);
    }
    // One byte more than is searched: the one before the append position.
    std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kAppendSearch + 1));
    std::vector<std::uint8_t> tail(tailSize);
    std::size_t got = 0;
    while (got < tailSize) {
      std::size_t n = 0;
      DiskCondition c = ch.file->Read(length - tailSize + got, std::span(tail).subspan(got), &n);
      if (c != DiskCondition::kOk) RaiseDiskError(c);
      if (n == 0) break;
      got += n;
    }
    tail.resize(got);
    const std::size_t searched = tailSize > kAppendSearch ? 1 : 0;
    auto eof = std::find(tail.begin() + static_cast<std::ptrdiff_t>(std::min(searched, got)),
                         tail.end(), std::uint8_t{26});
    ch.oldLength = length;
    ch.appendStart = length - tailSize + static_cast<std::uint64_t>(eof - tail.begin());
    ch.offset = ch.appendStart;
    ch.highWater = length;
    if (eof != tail.begin() && eof[-1] != 13 && eof[-1] != 10) {
      ch.PutDiskByte(13);
      ch.PutDiskByte(10);
      ch.lineEndOwed = true;
    }
  }

  // Closes one open channel; on failure it stays open (unless a full disk closed it).
  void Close(int number) {
    if (number < 1 || number > 255 || !open[number]) return;
    Channel& ch = *open[number];
    if (ch.kind == Channel::Kind::kDisk) {
      if (ch.IsDiskInput()) {
        ch.file->Abandon();
      } else {
        Transfer(number, [](Channel& c) { c.Commit(); });
      }
    } else if (ch.kind == Channel::Kind::kPrinter) {
      screen->Flush();
      if (PrinterCondition c = ch.job->Finish(); c != PrinterCondition::kOk) {
        RaiseError(PrinterErrorCode(c));
      }
    }
    open[number].reset();
  }
};

ChannelTable::ChannelTable(TextScreen& screen, Disk& disk, PrinterPorts& printers, DriveMap drives)
    : impl_(std::make_unique<Impl>(&screen, disk, &printers, std::move(drives))) {}

ChannelTable::ChannelTable(Disk& disk, DriveMap drives)
    : impl_(std::make_unique<Impl>(nullptr, disk, nullptr, std::move(drives))) {}

ChannelTable::~ChannelTable() {
  AbandonAllChannels();
}

void ChannelTable::OpenChannel(std::string_view name, int channel, OpenMode mode, FileEnd end) {
  if (name.empty() || channel < 1 || channel > 255) RaiseError(ErrorCode::kBadFileNameOrNumber);
  if (impl_->open[channel]) RaiseError(ErrorCode::kFileAlreadyOpen);
  auto ch = IsDeviceName(name) ? impl_->OpenDevice(name, mode)
                               : impl_->OpenDiskFile(name, channel, mode, end);
  impl_->open[channel] = std::move(ch);
}

void ChannelTable::OpenReplacement(int channel, int source) {
  if (channel < 1 || channel > 255) RaiseError(ErrorCode::kBadFileNameOrNumber);
  if (impl_->open[channel]) RaiseError(ErrorCode::kFileAlreadyOpen);
  Channel& from = impl_->Input(source);
  if (impl_->HostPathOpen(from.hostPath, source)) RaiseError(ErrorCode::kFileAlreadyOpen);
  auto ch = std::make_unique<Channel>();
  ch->kind = Channel::Kind::kDisk;
  ch->mode = OpenMode::kOutput;
  ch->hostPath = from.hostPath;
  if (DiskCondition c = from.file->OpenReplacement(&ch->file); c != DiskCondition::kOk) {
    RaiseDiskError(c);
  }
  impl_->open[channel] = std::move(ch);
}

void ChannelTable::CloseChannel(std::initializer_list<int> channels) {
  for (int number : channels) impl_->Close(number);
}

void ChannelTable::CloseAllChannels() {
  for (int number = 1; number <= 255; ++number) impl_->Close(number);
}

void ChannelTable::AbandonAllChannels() {
  for (auto& ch : impl_->open) {
    if (!ch) continue;
    ch->Abandon();
    if (ch->job) ch->job->Abandon();
    ch.reset();
  }
}

void ChannelTable::PrintText(int channel, const PrintItem& item) {
  impl_->Print(channel, &item, false);
}

void ChannelTable::PrintLine(int channel, const PrintItem& item) {
  impl_->Print(channel, &item, true);
}

void ChannelTable::PrintLine(int channel) {
  impl_->Print(channel, nullptr, true);
}

void ChannelTable::WriteFields(int channel, std::initializer_list<FieldValue> items) {
  impl_->Transfer(channel, [&](Channel& ch) {
    if (ch.IsDiskOutput()) {
      // A disk file takes every byte as it is: the line goes in whole, made where it has room
      // for the longest it can be: in the channel's buffer, or beside it when it is longer.
      std::size_t most = 2;
      for (const FieldValue& item : items) {
        most += 1 + (item.isText() ? item.text().size() + 2 : kWriteNumberMost);
      }
      const auto make = [&](char* const start) {
        char* at = start;
        for (const FieldValue& item : items) {
          if (at != start) *at++ = ',';
          if (item.isText()) {
            *at++ = '"';
            at = std::copy(item.text().begin(), item.text().end(), at);
            *at++ = '"';
          } else {
            at = PutWriteNumber(at, item.number());
          }
        }
        *at++ = '\r';
        *at++ = '\n';
        return static_cast<std::size_t>(at - start);
      };
      if (const std::span<std::uint8_t> room = ch.DiskRoom(most); !room.empty()) {
        ch.StoreRoom(make(reinterpret_cast<char*>(room.data())));
        return;
      }
      std::string& line = impl_->line;
      if (line.size() < most) line.resize(most);
      ch.PutDiskBytes(AsBytes(std::string_view(line.data(), make(line.data()))));
      return;
    }
    ChannelSink channelSink(ch);
    ItemSink& sink = impl_->SinkOf(ch, channelSink);
    bool first = true;
    for (const FieldValue& item : items) {
      if (!first) sink.PutByte(',');
      first = false;
      if (item.isText()) {
        sink.PutByte('"');
        PutText(sink, item.text());
        sink.PutByte('"');
      } else {
        PutText(sink, FormatWriteNumber(item.number()));
      }
    }
    sink.LineEnd();
  });
}

std::string ChannelTable::ReadText(int channel) {
  return ReadItemText(impl_->Input(channel), ItemKind::kText);
}

void ChannelTable::ReadText(int channel, std::string& text) {
  // Read beside it, so that a failed read leaves it as it was; the storage of the two goes
  // round between them.
  ReadItemInto(impl_->Input(channel), ItemKind::kText, impl_->item);
  text.swap(impl_->item);
}

bool ChannelTable::ReadWrittenRecord(int channel, const WrittenRecordTargets& into) {
  return twk::ReadWrittenRecord(impl_->Input(channel), into);
}

long ChannelTable::ReadWrittenRecords(int channel, const WrittenRecordTargets& into,
                                      const std::function<void()>& each) {
  Channel& ch = impl_->Input(channel);
  long read = 0;
  for (; twk::ReadWrittenRecord(ch, into); ++read) each();
  return read;
}

long ChannelTable::ReadBareLines(int channel, std::size_t texts, std::size_t numbers,
                                 std::span<char> out, std::size_t* written) {
  return twk::ReadBareLines(impl_->Input(channel), texts, numbers, out, written);
}

float ChannelTable::ReadNumber(int channel) {
  ReadItemInto(impl_->Input(channel), ItemKind::kNumber, impl_->item);
  return ParseNumber(impl_->item);
}

std::string ChannelTable::ReadChars(int count, int channel) {
  Channel& ch = impl_->Input(channel);
  if (count < 1) RaiseError(ErrorCode::kIllegalFunctionCall);
  std::string text;
  while (static_cast<int>(text.size()) < count) {
    auto bytes = ch.Available();
    if (bytes.empty()) RaiseError(ErrorCode::kInputPastEnd);
    std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(count) - text.size());
    ch.TakeInto(text, n);
  }
  return text;
}

std::optional<std::uint8_t> ChannelTable::ReadByte(int channel) {
  Channel& ch = impl_->Input(channel);
  std::optional<std::uint8_t> b = ch.Peek();
  if (b) ch.Advance();
  return b;
}

void ChannelTable::PrintByte(int channel, std::uint8_t byte) {
  if (Channel& ch = impl_->Output(channel); ch.IsDiskOutput() && ch.fill < ch.buffer.size()) {
    // The buffer takes it without a write, so nothing can fail or need undoing.
    ch.PutDiskByte(byte);
    return;
  }
  const char text = static_cast<char>(byte);
  const PrintItem item(std::string_view(&text, 1));
  impl_->Print(channel, &item, false);
}

std::span<const std::uint8_t> ChannelTable::ReadBlock(int channel) {
  Channel& ch = impl_->Input(channel);
  const std::span<const std::uint8_t> bytes = ch.Available();
  ch.Advance(bytes.size());
  return bytes;
}

void ChannelTable::PrintBytes(int channel, std::span<const std::uint8_t> bytes) {
  Channel& ch = impl_->Output(channel);
  if (!ch.IsDiskOutput()) {
    // A device lays out every byte on its own (the fit rule, the screen's frame clock).
    for (std::uint8_t b : bytes) PrintByte(channel, b);
    return;
  }
  if (ch.fill + bytes.size() <= ch.buffer.size()) {
    // The buffer takes them without a write, so nothing can fail or need undoing.
    ch.PutDiskBytes(bytes);
    return;
  }
  impl_->Transfer(channel, [&](Channel& c) { c.PutDiskBytes(bytes); });
}

bool ChannelTable::AtEndOfFile(int channel) {
  return !impl_->Input(channel).Peek();
}

std::optional<EntryKind> ChannelTable::KindOf(std::string_view name) {
  if (IsDeviceName(name)) return std::nullopt;
  const std::optional<FileName> fileName = NormaliseName(name, impl_->drives);
  HostPath host;
  if (!fileName ||
      ResolveName(*fileName, impl_->drives, impl_->disk, &host) != ErrorCode::kNoError ||
      !host.exists) {
    return std::nullopt;
  }
  return host.kind;
}

void ChannelTable::DeleteFile(std::string_view name) {
  if (IsDeviceName(name)) RaiseError(ErrorCode::kBadFileName);
  auto pattern = NormaliseName(name, impl_->drives, true);
  if (!pattern) RaiseError(ErrorCode::kBadFileName);
  std::vector<std::string> matches;
  if (ErrorCode code = MatchFiles(*pattern, impl_->drives, impl_->disk, &matches)) {
    RaiseError(code == ErrorCode::kPathNotFound ? ErrorCode::kFileNotFound : code);
  }
  if (matches.empty()) RaiseError(ErrorCode::kFileNotFound);
  for (const std::string& path : matches) {
    if (impl_->HostPathOpen(path, 0)) RaiseError(ErrorCode::kFileAlreadyOpen);
    DiskCondition c = impl_->disk.RemoveFile(path);
    if (c != DiskCondition::kOk && c != DiskCondition::kNotFound) RaiseDiskError(c);
  }
}

FileStamp ChannelTable::Stamp(int channel) {
  Channel& ch = impl_->Input(channel);
  FileStamp stamp;
  if (DiskCondition c = ch.file->Stamp(&stamp); c != DiskCondition::kOk) {
    RaiseDiskError(c);
  }
  return stamp;
}

bool ChannelTable::DeleteFileIfUnchanged(std::string_view name, const FileStamp& read) {
  if (IsDeviceName(name)) RaiseError(ErrorCode::kBadFileName);
  auto fileName = NormaliseName(name, impl_->drives);
  if (!fileName) RaiseError(ErrorCode::kBadFileName);
  HostPath host;
  if (ErrorCode code = ResolveName(*fileName, impl_->drives, impl_->disk, &host)) {
    RaiseError(code == ErrorCode::kPathNotFound ? ErrorCode::kFileNotFound : code);
  }
  if (!host.exists) RaiseError(ErrorCode::kFileNotFound);
  if (host.kind != EntryKind::kFile) RaiseError(ErrorCode::kPathFileAccessError);
  if (impl_->HostPathOpen(host.path, 0)) RaiseError(ErrorCode::kFileAlreadyOpen);
  DiskCondition c = impl_->disk.RemoveFileIfUnchanged(host.path, read);
  if (c == DiskCondition::kChanged) return false;
  if (c != DiskCondition::kOk) RaiseDiskError(c);
  return true;
}

ChannelMark ChannelTable::Mark(int channel) {
  Channel& ch = impl_->Input(channel);
  return {ch.offset + ch.pos, ch.moreData};
}

void ChannelTable::Rewind(int channel, ChannelMark mark) {
  Channel& ch = impl_->Input(channel);
  if (mark.offset >= ch.offset && mark.offset <= ch.offset + ch.fill) {
    ch.pos = static_cast<std::size_t>(mark.offset - ch.offset);
  } else {
    ch.offset = mark.offset;
    ch.fill = 0;
    ch.pos = 0;
  }
  ch.moreData = mark.moreData;
}

PrinterMark ChannelTable::MarkPrinters() const {
  PrinterMark mark;
  for (std::size_t i = 0; i < mark.column.size(); ++i) {
    mark.column[i] = impl_->printerStates[i].column;
    mark.lastWasReturn[i] = impl_->printerStates[i].lastWasReturn;
  }
  for (int number = 1; number <= 255; ++number) {
    if (const Channel* ch = impl_->open[number].get(); ch && ch->job) {
      mark.jobs.push_back({number, ch->jobSerial, ch->job->Position()});
    }
  }
  return mark;
}

void ChannelTable::RewindPrinters(const PrinterMark& mark) {
  for (std::size_t i = 0; i < mark.column.size(); ++i) {
    impl_->printerStates[i].column = mark.column[i];
    impl_->printerStates[i].lastWasReturn = mark.lastWasReturn[i];
  }
  for (int number = 1; number <= 255; ++number) {
    Channel* ch = impl_->open[number].get();
    if (!ch || !ch->job) continue;
    // A job started since the mark sends everything again.
    std::uint64_t position = 0;
    for (const PrinterMark::Job& job : mark.jobs) {
      if (job.channel == number && job.serial == ch->jobSerial) position = job.position;
    }
    ch->job->RewindTo(position);
  }
}

void ChannelTable::CopyRest(int from, int to) {
  Channel& source = impl_->Input(from);
  const ChannelMark start = Mark(from);
  try {
    impl_->Transfer(to, [&](Channel& ch) {
      ChannelSink channelSink(ch);
      ItemSink& sink = impl_->SinkOf(ch, channelSink);
      if (ch.IsDiskOutput()) {
        ch.TakeRest(source);
        return;
      }
      for (auto bytes = source.Available(); !bytes.empty(); bytes = source.Available()) {
        for (std::uint8_t b : bytes) sink.PutByte(b);
        source.Advance(bytes.size());
      }
    });
  } catch (const NumberedError&) {
    Rewind(from, start);
    throw;
  }
}

}  // namespace twk
