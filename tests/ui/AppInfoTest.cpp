/*
 * Pins the about and exit texts byte for byte, with CRLF line ends and trailing empty lines
 * included. The version is taken from the build's TavricVersion rather than written out, so a new
 * version does not break the tests.
 */
#include <gtest/gtest.h>

#include "TavricVersion.h"
#include "ui/AppInfo.h"

namespace Tavric {
namespace {

TEST(AppInfo, AboutTextHasThreeEmptyLinesAfterCreditDescriptionAndTerms) {
  // TavricVersion is wrapped in std::string so that the + chain joins the literal pieces around it
  // into one string; each empty line is a bare CRLF.
  EXPECT_EQ(AboutText(),
            "Tavric v1.00\r\n"
            "Tavric frequency counter " +
                std::string(TavricVersion) +
                ", (c) 2026 the Tavric developers\r\n"
                "\r\n"
                "Tavric : minimal hardware (low cost) 10 Hz .. 40 MHz frequency counter\r\n"
                "\r\n"
                "Tavric is free software under the MIT licence and comes without any warranty. "
                "Check its readings against a known reference before you rely on them.\r\n"
                "\r\n");
}

TEST(AppInfo, ExitTextIsTitleAndCreditWithOneEmptyLine) {
  // The first two lines are the same as the about text's, followed by exactly one empty line.
  EXPECT_EQ(ExitText(),
            "Tavric v1.00\r\n"
            "Tavric frequency counter " +
                std::string(TavricVersion) +
                ", (c) 2026 the Tavric developers\r\n"
                "\r\n");
}

}  // namespace
}  // namespace Tavric
