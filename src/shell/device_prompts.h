#pragma once
// The questions put before an operation touches the data disk or a printer: screen or printer,
// which printer, disk and printer ready. Each leaves the colours its contract names.

#include "shell/session.h"

namespace twk {

// Asks " Send output to [S]creen or [P]rinter " until S, s, P or p is pressed, sets
// session.outputChoice, and opens channel 2 for output on "SCRN:" (after InsertDiskPrompt in
// yellow on red) or on session.printerDevice (after ChoosePrinter, InsertDiskPrompt in yellow
// on black and PrinterReadyPromptWithNotice). Ends in yellow on black. Device errors of the
// open go to the trap.
void ChooseOutputDevice(Session& session);

// Draws the "Insert data disk - press enter" box (rows 15-17, columns 23-57) in the colours
// current at the call over whatever the screen shows, waits for Enter, ends in yellow on black.
void InsertDiskPrompt(Session& session);

// Clears the screen black, shows the "Turn on printer and press ENTER" box (rows 11-13,
// columns 23-57) and waits for Enter. Ends in yellow on red.
void PrinterReadyPrompt(Session& session);

// As PrinterReadyPrompt (cleared in the current colours), then a black screen with
// "Please wait......Printing" at row 12, column 28. Ends in yellow on black.
void PrinterReadyPromptWithNotice(Session& session);

// Asks "Use Printer Number [ 1 - 3 ]:" in a red box until the number is exactly 1, 2 or 3,
// and sets session.printerDevice to "LPT1:", "LPT2:" or "LPT3:". Ends in yellow on black.
void ChoosePrinter(Session& session);

// Says "FILE CHANGED SINCE READ. PRESS ENTER." where the cursor stands and waits for Enter: a
// write that rested on an earlier read found the file changed by another program and wrote
// nothing. The caller then ends its operation.
void FileChangedPrompt(Session& session);

}  // namespace twk
