#include "console/line_input.h"

#include <optional>

#include "console/error.h"
#include "console/number_forms.h"
#include "console/reply_editor.h"

namespace twk {

namespace {

std::size_t SkipBlanks(std::string_view reply, std::size_t from) {
  while (from < reply.size() && reply[from] == ' ') ++from;
  return from;
}

// The reply as one text: quoted up to the next quote (commas included), or up to the first
// comma with trailing blanks dropped. Nothing but blanks may follow.
std::optional<std::string> ToText(std::string_view reply, TextCheck check) {
  std::size_t at = SkipBlanks(reply, 0);
  std::string value;
  if (at < reply.size() && reply[at] == '"') {
    const std::size_t close = reply.find('"', at + 1);
    const std::size_t end = close == std::string_view::npos ? reply.size() : close;
    value = reply.substr(at + 1, end - at - 1);
    at = close == std::string_view::npos ? end : close + 1;
  } else {
    const std::size_t comma = reply.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? reply.size() : comma;
    value = reply.substr(at, end - at);
    value.erase(value.find_last_not_of(' ') + 1);
    at = end;
  }
  if (SkipBlanks(reply, at) < reply.size()) return std::nullopt;
  if (check && !check(value)) return std::nullopt;
  return value;
}

// Prompts, edits and converts until `convert` accepts the reply (it returns false to refuse,
// or raises the error whose message precedes "Redo from start").
template <class Convert>
void ReadReply(TextScreen& screen, std::string_view prompt, bool withQuestionMark,
               Convert convert) {
  for (;;) {
    PutText(screen, prompt);
    if (withQuestionMark) PutText(screen, "? ");
    if (screen.col() > kScreenCols) screen.LineEnd();
    const std::string reply = ReplyEditor(screen).Edit();
    std::optional<int> error;
    try {
      if (convert(reply)) return;
    } catch (const NumberedError& e) {
      error = e.code();
    }
    screen.LineEnd();
    if (error) {
      PutText(screen, ErrorMessage(*error));
      screen.LineEnd();
    }
    PutText(screen, "Redo from start");
    screen.LineEnd();
  }
}

}  // namespace

void InputLine(TextScreen& screen, std::string_view prompt, bool withQuestionMark,
               std::string& target, TextCheck check) {
  ReadReply(screen, prompt, withQuestionMark, [&](std::string_view reply) {
    std::optional<std::string> value = ToText(reply, check);
    if (value) target = std::move(*value);
    return value.has_value();
  });
}

void InputLine(TextScreen& screen, std::string_view prompt, bool withQuestionMark, float& target) {
  ReadReply(screen, prompt, withQuestionMark, [&](std::string_view reply) {
    std::optional<float> value = ParseWholeNumber(reply);
    if (value) target = *value;
    return value.has_value();
  });
}

}  // namespace twk
