#pragma once
// The Keyboard on a host terminal (or a redirected stdin): bytes read from the descriptor go
// through a KeyDecoder; waits block in poll() on the descriptor and the signal self-pipe.

#include "platform/host_room.h"

#include <functional>

#include "platform/keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace twk {

class TerminalKeyboard : public Keyboard {
 public:
  // Reads keys from `fd`; `signalFd` is the read end of the self-pipe to which the signal
  // handlers write the signal's number. `options` as in KeyDecoder.
  TerminalKeyboard(int fd, int signalFd, KeyDecoderOptions options);

  // Pending terminating signals throw HostEnd(signal); the end of input (hang-up, EOF) throws
  // HostEnd(0) once no typed key is left.
  std::optional<KeyEvent> Poll() override;
  bool Wait(std::optional<Clock::time_point> deadline) override;
  void Discard() override;
  void CheckEnd() override;

  // Takes bytes that were read from the terminal before the keyboard existed (keys typed while
  // the terminal was being asked something), ahead of anything read later.
  void Feed(std::string_view bytes);

  // Called, from whichever keyboard call takes in the signal, when the terminal has changed
  // size.
  void OnResize(std::function<void()> handler) { onResize_ = std::move(handler); }
  // Called when the program, put in the background without being stopped, is found in the
  // foreground again (a shell's `fg` sends no signal then): the terminal is to be taken again.
  void OnForeground(std::function<void()> handler) { onForeground_ = std::move(handler); }
  // Asked after each read: while it says the too-small notice is showing, typed keys are
  // dropped, and Ctrl+C ends the program at once (HostEnd::Interrupted).
  void AtNotice(std::function<bool()> showing) { atNotice_ = std::move(showing); }

 private:
  // Takes in what the descriptor and the self-pipe hold, waiting at most `timeoutMs` for
  // something to arrive (-1: no limit).
  void Pump(int timeoutMs);
  void ReadInput();
  void ReadSignals();
  void ThrowIfSignalled();

  int fd_;
  int signalFd_;
  KeyDecoder decoder_;
  Clock::time_point lastByte_{};
  bool ended_ = false;
  bool resized_ = false;
  bool background_ = false;
  bool interrupted_ = false;
  std::function<void()> onResize_;
  std::function<void()> onForeground_;
  std::function<bool()> atNotice_;
};

}  // namespace twk
