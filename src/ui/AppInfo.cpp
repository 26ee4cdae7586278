/*
 * Builds the About and Exit box texts from the fixed texts, joining blocks with CR LF; both use
 * the same credit line, so the two boxes always agree on it.
 */
#include "ui/AppInfo.h"

#include "TavricVersion.h"

namespace Tavric {

namespace {
constexpr const char* CrLf = "\r\n";
}

std::string CreditLine() {
  return std::string("Tavric frequency counter ") + TavricVersion + ", (c) 2026 the Tavric developers";
}

std::string AboutText() {
  std::string text = AppTitle;
  text += CrLf;
  text += CreditLine();
  text += CrLf;
  text += CrLf;
  text += DescriptionLine;
  text += CrLf;
  text += CrLf;
  text += TermsOfUse;
  text += CrLf;
  text += CrLf;
  return text;
}

std::string ExitText() {
  std::string text = AppTitle;
  text += CrLf;
  text += CreditLine();
  text += CrLf;
  text += CrLf;
  return text;
}

}  // namespace Tavric
