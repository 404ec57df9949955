#pragma once
// The Display on a host terminal (or a redirected stdout): each Present is one write of the
// bytes the Renderer gives.

#include "platform/host_room.h"

#include <string_view>

#include "platform/display.h"
#include "platform/terminal/renderer.h"

namespace twk {

class TerminalDisplay : public Display {
 public:
  // Draws on `fd` as `options` say. `querySize`: `fd` is a terminal whose size is read;
  // otherwise the size is a fixed 80x25.
  TerminalDisplay(int fd, bool querySize, RendererOptions options);

  // The last frame may show the cards of a sealed register: it is wiped.
  ~TerminalDisplay() override;

  void Present(const Frame& frame) override;
  void Bell() override;
  // Reads the size again and repaints the last frame whole (after SIGWINCH).
  void Resize();
  // Whether the terminal shows the too-small notice instead of the screen.
  bool ShowsNotice() const { return renderer_.ShowsNotice(); }

 private:
  void ReadSize();
  // Writes all of `bytes`; a terminal that has gone away is left to the keyboard to notice.
  void Write(std::string_view bytes);

  int fd_;
  bool querySize_;
  bool broken_ = false;
  Renderer renderer_;
  Frame last_;
  bool presented_ = false;
};

}  // namespace twk
