#pragma once

// The program's fixed texts: its title and the lines of the About and Exit boxes.

#include <string>

namespace Tavric {

inline constexpr const char* AppTitle = "Tavric v1.00";
inline constexpr const char* DescriptionLine =
    "Tavric : minimal hardware (low cost) 10 Hz .. 40 MHz frequency counter";
inline constexpr const char* TermsOfUse =
    "Tavric is free software under the MIT licence and comes without any warranty. "
    "Check its readings against a known reference before you rely on them.";

// The help document built into the program.
inline constexpr const char* HelpDocument = "qrc:/help/Tavric.html";

// "Tavric frequency counter <version>, (c) ...": the same line in the About and Exit boxes.
[[nodiscard]] std::string CreditLine();
// Title, credit, description and terms, each block followed by one empty line.
[[nodiscard]] std::string AboutText();
// Title and credit, followed by one empty line.
[[nodiscard]] std::string ExitText();

}  // namespace Tavric
