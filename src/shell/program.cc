#include "shell/program.h"

#include "console/error.h"
#include "console/line_input.h"
#include "shell/startup.h"

namespace twk {

namespace {

// Runs one of the trap's ends, which abandon every channel and always throw ProgramEnd (a
// host end during their key wait included), and returns the lines it ends with.
template <class F>
std::vector<std::string> Ending(F&& end) {
  try {
    end();
  } catch (const ProgramEnd& programEnd) {
    return programEnd.lines;
  }
  return {};
}

}  // namespace

std::vector<std::string> RunProgram(TextScreen& screen, ChannelTable& channels, ErrorTrap& trap,
                                    const std::array<MenuEntry, 6>& operations) {
  try {
    Session session{screen, channels, trap};
    StartUp(session);
    PromptDataPath(session);
    MainMenu(session, operations);
  } catch (const ProgramEnd& end) {
    return end.lines;
  } catch (const BreakKey&) {
    return Ending([&] { trap.Break(); });
  } catch (const NumberedError& error) {
    // Raised outside every step: straight to the report.
    return Ending([&] { trap.Report(error.code(), error.where()); });
  } catch (const HostEnd&) {
    // The terminal went away or a signal asked the program to end.
    channels.AbandonAllChannels();
  }
  return {};
}

}  // namespace twk
