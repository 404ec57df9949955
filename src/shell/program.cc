#include "shell/program.h"

#include "console/error.h"
#include "console/line_input.h"
#include "shell/startup.h"

namespace twk {

namespace {

// Runs one of the trap's ends, which abandon every channel and always throw ProgramEnd (a
// host end during their key wait included), and returns how it ends.
template <class F>
ProgramEnd Ending(F&& end) {
  try {
    end();
  } catch (ProgramEnd& programEnd) {
    return std::move(programEnd);
  }
  return {};
}

}  // namespace

ProgramEnd RunProgram(TextScreen& screen, ChannelTable& channels, ErrorTrap& trap,
                      const std::array<MenuEntry, 6>& operations, ConflictMerge* merge) {
  try {
    Session session{screen, channels, trap};
    StartUp(session);
    PromptDataPath(session);
    if (merge) OfferMerge(session, *merge);
    MainMenu(session, operations);
  } catch (ProgramEnd& end) {
    return std::move(end);
  } catch (const BreakKey&) {
    return Ending([&] { trap.Break(); });
  } catch (const NumberedError& error) {
    // Raised outside every step: straight to the report.
    return Ending([&] { trap.Report(error.code(), error.where()); });
  } catch (const HostEnd& end) {
    // The terminal went away, the input ended, or a signal asked the program to end.
    channels.AbandonAllChannels();
    if (end.interrupted) return {.lines = {}, .status = kExitBreak};
    if (end.signal != 0) return {.lines = {}, .status = 0, .signal = end.signal};
    return {.lines = {}, .status = kExitHangUp};
  }
  return {};
}

}  // namespace twk
