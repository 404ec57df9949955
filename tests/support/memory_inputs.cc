/*
 * Adapts two sources to sequential reading: a disk file, for which the adapter tracks the offset,
 * and a text held in memory. Open picks one by path.
 */
#include "support/memory_inputs.h"

#include <algorithm>
#include <cstring>

namespace twk::test {

namespace {

class DiskInput : public InputFile {
 public:
  explicit DiskInput(std::unique_ptr<DiskFile> file) : file_(std::move(file)) {}
  ~DiskInput() override { file_->Abandon(); }

  DiskCondition Read(std::span<std::uint8_t> into, std::size_t* got) override {
    const DiskCondition c = file_->Read(offset_, into, got);
    // The offset stays put on failure, so a repeated read starts at the same byte.
    if (c == DiskCondition::kOk) offset_ += *got;
    return c;
  }

 private:
  std::unique_ptr<DiskFile> file_;
  std::uint64_t offset_ = 0;
};

class TextInput : public InputFile {
 public:
  TextInput(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

  // With a 10-byte text, a piece of 7 and a large buffer, successive reads give 7, 3 and then 0
  // bytes, which marks the end.
  DiskCondition Read(std::span<std::uint8_t> into, std::size_t* got) override {
    *got = std::min({into.size(), piece_, text_.size() - at_});
    std::memcpy(into.data(), text_.data() + at_, *got);
    at_ += *got;
    return DiskCondition::kOk;
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace

DiskCondition MemoryInputs::Open(const std::string& path, std::unique_ptr<InputFile>* file) {
  // Each open copies the text and starts at its beginning.
  if (path == "-") {
    *file = std::make_unique<TextInput>(standardInput, piece);
    return DiskCondition::kOk;
  }
  // Asked first because the disk itself answers kAccessDenied for a directory.
  if (disk_.HasDirectory(path)) return DiskCondition::kIsDirectory;
  std::unique_ptr<DiskFile> opened;
  if (DiskCondition c = disk_.OpenForRead(path, &opened); c != DiskCondition::kOk) return c;
  *file = std::make_unique<DiskInput>(std::move(opened));
  return DiskCondition::kOk;
}

}  // namespace twk::test
