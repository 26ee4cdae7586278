/*
 * Checks the warning texts as a table: each entry of AllWarnings must have a text whose Which is
 * that warning, whose Name matches ToString and is unique, and whose Explanation is not empty.
 * Each summary must fill all its facts. Two exact summaries and the joined names of a two-warning
 * set are pinned down.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "highres/SignalWarnings.h"

namespace Tavric {
namespace {

TEST(WarningTexts, EachWarningHasItsOwnNameSentenceAndSummary) {
  std::set<std::string_view> names;
  for (const Warning warning : AllWarnings) {
    const WarningText& text = TextOf(warning);
    EXPECT_EQ(text.Which, warning);
    EXPECT_EQ(ToString(warning), text.Name);
    // The set's insert reports false for a name already seen, so two warnings sharing a name fail
    // here.
    EXPECT_TRUE(names.insert(text.Name).second) << text.Name;
    EXPECT_FALSE(text.Explanation.empty()) << text.Name;
    // Every summary says how many gates of how many were warned.
    const std::string line = SummaryLine(warning, {3, 40, 100, 250});
    EXPECT_NE(line.find("3 of 40 gates"), std::string::npos) << line;
    // A leftover brace means a placeholder was left unfilled.
    EXPECT_EQ(line.find('{'), std::string::npos) << line;
  }
}

TEST(WarningTexts, SummaryFillsEveryFact) {
  EXPECT_EQ(
      SummaryLine(Warning::NoiseExits, {7, 60, 120, 431}),
      "noise exits likely in 7 of 60 gates: the trigger level 120 lies within the noise; 431 or more would "
      "be safe");
  EXPECT_EQ(SummaryLine(Warning::Gap, {1, 9, 100, 0}),
            "samples missing before 1 of 9 gates: the phase record starts afresh there");
  // Flags are combined as raw bits, and their names are joined with '|'.
  EXPECT_EQ(WarningNames(
                WarningSet{static_cast<uint32_t>(Warning::Clipped) | static_cast<uint32_t>(Warning::Offset)}),
            "clipped|offset");
}

}  // namespace
}  // namespace Tavric
