/*
 * Finds out whether a terminal shows direct colour while keeping the keys typed during the wait.
 * AskDirectColour writes the query, then passes each read to DirectColourReply::Feed, which cuts
 * the stream into sequences: colour reports go to ReportsDirectColour, the device attributes end
 * the wait, and keys are collected in typed_. An unfinished sequence stays in held_ until a later
 * read completes it, so Finish must run before typed() is taken.
 */
#include "platform/terminal/colour_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/posix/write_all.h"

namespace twk {
namespace {

// Empty fields are kept, which the six-field colour form needs: "38:2::1:2:3" gives "38", "2", "",
// "1", "2", "3". The parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool IsDirectColour(const std::vector<std::string_view>& fields) {
  // 38:2:r:g:b, or 38:2:space:r:g:b with the colour space left empty
  if (fields.size() == 5)
    return fields[0] == "38" && fields[1] == "2" && fields[2] == "1" && fields[3] == "2" &&
           fields[4] == "3";
  if (fields.size() == 6)
    return fields[0] == "38" && fields[1] == "2" && fields[2].empty() && fields[3] == "1" &&
           fields[4] == "2" && fields[5] == "3";
  return false;
}

// One step through `b`, which starts with Esc: the length of a complete sequence, 0 when more
// bytes are needed.
std::size_t SequenceLength(std::string_view b) {
  if (b.size() < 2) return 0;
  if (b[1] == 'P') {
    std::size_t end = b.find("\x1b\\", 2);
    return end == std::string_view::npos ? 0 : end + 2;
  }
  // Esc before another byte counts as a one-byte sequence, so the byte after it is looked at again
  // on its own.
  if (b[1] != '[') return 1;
  for (std::size_t i = 2; i < b.size(); ++i) {
    if (b[i] >= 0x40 && b[i] <= 0x7E) return i + 1;
    if (b[i] < 0x20) return i;  // broken off: what came so far is typed bytes
  }
  return 0;
}

}  // namespace

bool ReportsDirectColour(std::string_view reply) {
  if (reply.empty() || reply.back() != 'm') return false;
  reply.remove_suffix(1);
  std::vector<std::string_view> params = Split(reply, ';');
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].find(':') != std::string_view::npos) {
      if (IsDirectColour(Split(params[i], ':'))) return true;
    } else if (i + 4 < params.size()) {
      // The semicolon form spreads the colour over five parameters, so a window of five is tried
      // at each position; a palette answer such as 38;5;16 never matches.
      if (IsDirectColour({params[i], params[i + 1], params[i + 2], params[i + 3], params[i + 4]}))
        return true;
    }
  }
  return false;
}

bool DirectColourReply::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::string_view b = held_;
  std::size_t pos = 0;
  while (pos < b.size() && !done_) {
    std::string_view rest = b.substr(pos);
    if (rest[0] != '\x1b') {
      typed_ += rest[0];
      ++pos;
      continue;
    }
    std::size_t length = SequenceLength(rest);
    if (length == 0) break;
    std::string_view sequence = rest.substr(0, length);
    if (sequence.substr(0, 2) == "\x1bP") {
      std::string_view body = sequence.substr(2, sequence.size() - 4);
      if (body.substr(0, 3) == "1$r") trueColor_ = ReportsDirectColour(body.substr(3));
    } else if (sequence.size() > 3 && sequence[2] == '?' && sequence.back() == 'c') {
      // Bytes after this answer are not decoded; they move to typed_ below.
      done_ = true;
    } else {
      typed_.append(sequence);
    }
    pos += length;
  }
  // `b` is a view of held_, so the consumed bytes can be erased only after the loop.
  held_.erase(0, pos);
  if (done_) {
    typed_ += held_;
    held_.clear();
  }
  return done_;
}

void DirectColourReply::Finish() {
  typed_ += held_;
  held_.clear();
}

bool AskDirectColour(int inFd, int outFd, int timeoutMs, std::string& typed) {
  if (!WriteAll(outFd, kDirectColourQuery)) return false;
  DirectColourReply reply;
  // One deadline covers all reads, so bytes trickling in cannot stretch the wait past `timeoutMs`.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done = false;
  while (!done) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{inFd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buf[512];
    ssize_t n = read(inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = reply.Feed({buf, static_cast<std::size_t>(n)});
  }
  reply.Finish();
  typed += reply.typed();
  return reply.trueColor();
}

}  // namespace twk
