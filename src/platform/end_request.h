#pragma once
// The one "end requested" state of the program: an ending signal (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT) recorded by its handler, seen by every long wait and long read in any layer.
// Checking it does not consume it, so each layer that meets it ends in turn.

#include "platform/keyboard.h"

namespace twk {

// Clears the state and makes the descriptor of EndFd; called before the handlers are set.
// False when no pipe can be made (EndFd is then -1 and only EndSignal tells).
bool PrepareEndRequest();

// Async-signal-safe: records `sig` unless an end is recorded already, and makes EndFd
// readable.
void RequestEnd(int sig);

// The recorded signal, 0 while no end is requested.
int EndSignal();

// A descriptor that becomes readable once an end is requested and stays so, for poll();
// -1 before PrepareEndRequest.
int EndFd();

// Throws HostEnd(the signal) when an end is requested.
void ThrowIfEndRequested();

}  // namespace twk
