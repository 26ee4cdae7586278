#pragma once

// The program's own lines on stderr, kept apart from what the libraries print there.
//
// The sound libraries (PortAudio, ALSA with its PulseAudio plug-in, JACK) print their diagnostics
// through the C stream `stderr`, at any moment and from their own threads: PortAudio's audio
// thread, for one, prints its failed calls when the sound server goes away. None of it helps the
// operator. After KeepLibraryOutputOffStderr that stream leads to /dev/null, while our own lines
// and Qt's messages still reach file descriptor 2 through the stream it had at start, but for the
// SVG renderer's (category qt.svg), which are about the icons' markup. What is
// written to the descriptor itself (the C library's and the sanitizers' crash reports) is not
// touched.

#include <functional>
#include <string_view>

namespace Tavric {

// Once, at the start of the program.
void KeepLibraryOutputOffStderr();

// One line (a newline is added) to the process's standard error. Any thread.
void WriteDiagnostic(std::string_view line);

using DiagnosticLog = std::function<void(std::string_view line)>;

}  // namespace Tavric
