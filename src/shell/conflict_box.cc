/*
 * Looks for conflict copies through the given ConflictMerge, lists them in a red box and, on Y,
 * merges the plain ones and reports the outcome in a second box. Show draws a box and Tell adds
 * the wait for Enter. Close follows each box, so the screen is clear and black again on every path
 * that drew one. Encoded copies are listed but left out of the count offered for merging.
 */
#include "shell/conflict_box.h"

#include <algorithm>
#include <vector>

#include "shell/boxes.h"

namespace twk {

namespace {

constexpr int kTop = 6;
constexpr int kLeft = 5;
constexpr int kWidth = 69;
constexpr int kTextColumn = kLeft + 2;
// Rows inside the box: a heading, a blank, up to kListed lines, a blank and the question.
constexpr std::size_t kListed = 8;

// `text` cut to the inside of the box.
std::string Fit(std::string text) {
  // Leaves one blank column at each side: 67 characters from column 7 end at 73, and the right
  // edge stands at 75. A longer text keeps its first 64 characters and gets three dots.
  constexpr std::size_t kRoom = kWidth - 2;
  if (text.size() > kRoom) text = text.substr(0, kRoom - 3) + "...";
  return text;
}

// Draws the box with `heading`, the `lines` (the first kListed, then how many more) and
// `question`, and stands after the question.
void Show(TextScreen& screen, const std::string& heading, const std::vector<std::string>& lines,
          const std::string& question) {
  std::vector<std::string> texts = {Fit(heading), ""};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The last listed row becomes the summary only when there are too many lines: 8 lines all
    // show, while 10 show seven and then "... and 3 more". The box thus never has more than 12
    // inner rows.
    if (i + 1 == kListed && lines.size() > kListed) {
      texts.push_back("... and " + std::to_string(lines.size() - i) + " more");
      break;
    }
    texts.push_back(Fit(lines[i]));
  }
  texts.push_back("");
  texts.push_back(question);
  std::vector<BoxRow> rows;
  // Each BoxRow only views its string, so `texts` must be complete before this loop and stay
  // unchanged until DrawBox returns; growing it later could leave the views dangling.
  for (const std::string& text : texts) rows.push_back({text, kTextColumn});
  screen.ClearScreen();
  screen.SetColor(Colour::kYellow, Colour::kRed);
  DrawBox(screen, kTop, kLeft, kWidth, rows);
  // The question is the last inner row, so its screen row is kTop plus the row count: one listed
  // line makes 5 rows, and the cursor goes to row 11.
  screen.Locate(kTop + static_cast<int>(rows.size()),
                kTextColumn + static_cast<int>(question.size()));
}

void Close(TextScreen& screen) {
  // The colours are set before clearing, or the whole screen would be cleared to red.
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  screen.ClearScreen();
}

// The box until Enter.
void Tell(TextScreen& screen, const std::string& heading, const std::vector<std::string>& lines) {
  Show(screen, heading, lines, "Press Enter to continue");
  WaitForEnter(screen);
  Close(screen);
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void OfferMerge(Session& session, ConflictMerge& merge) {
  TextScreen& screen = session.screen;
  const ConflictCopies copies = merge.Find(session.dataPath);
  if (copies.empty()) return;
  std::vector<std::string> lines;
  for (const std::string& name : copies.registers) lines.push_back(name);
  for (const std::string& name : copies.encoded) lines.push_back(name + "  (encoded: not merged)");
  const std::size_t all = copies.registers.size() + copies.encoded.size();
  const std::string heading =
      Count(all, "conflict copy", "conflict copies") + " of the register, left by a sync engine:";
  // With only encoded copies there is nothing to merge, so they are named without a question.
  if (copies.registers.empty()) return Tell(screen, heading, lines);
  const std::string question = "Merge the cards of " +
                               Count(copies.registers.size(), "copy", "copies") +
                               " into TWK.DAT now (Y/N)? ";
  Show(screen, heading, lines, question);
  const std::string key = WaitForKey(screen);
  // The question box is taken down before the key is judged, so refusing and merging both go on
  // from a clear screen.
  Close(screen);
  if (key != "y" && key != "Y") return;
  MergeReport report;
  std::string reason;
  if (!merge.Merge(session.dataPath, &report, &reason)) {
    return Tell(screen, "Nothing was merged:", {reason});
  }
  std::vector<std::string> added;
  for (const AddedCard& card : report.added) {
    added.push_back(
        card.card.cardName +
        (card.otherVersionKept ? "  (another card has this name and number: both kept)" : ""));
  }
  // `kept` runs parallel to `copies`: an empty string means that copy was removed, any other is
  // the reason it stays. Three entries with one reason give "1 copy kept".
  const auto kept = static_cast<std::size_t>(std::count_if(
      report.kept.begin(), report.kept.end(), [](const std::string& why) { return !why.empty(); }));
  for (std::size_t copy = 0; copy < report.kept.size(); ++copy) {
    if (!report.kept[copy].empty())
      added.push_back("Kept " + report.copies[copy] + ": " + report.kept[copy]);
  }
  Tell(screen,
       "Merged: " + Count(report.added.size(), "card", "cards") + " added to TWK.DAT, " +
           (kept == 0 ? "the copies removed" : Count(kept, "copy", "copies") + " kept"),
       added);
}

}  // namespace twk
