/*
 * Connects the in-memory doubles into a session and installs the retrying error handler.
 */
#include "support/session_fixture.h"

namespace twk::test {

namespace {

DriveMap FixtureDrives() {
  DriveMap drives;
  drives.roots[0] = "/A";
  drives.roots[2] = "/";
  drives.workingDirectory = "/";
  return drives;
}

}  // namespace

SessionFixture::SessionFixture() : channels(screen, disk, printers, FixtureDrives()) {
  disk.AddDirectory("/A");
  screen.SetColor(14, 0, 0);
  trap.SetErrorHandler([this] {
    // Recorded before onError runs, so the callback already finds the current code in `errors`.
    errors.push_back(trap.ErrorCode());
    if (onError) onError();
    trap.RetryFailedStep();
  });
}

}  // namespace twk::test
