#include "platform/diagnostics/Diagnostics.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string_view>

namespace Tavric {

namespace {

// The C library's stream to descriptor 2 as the program started.
std::FILE* const OwnStderr = stderr;

}  // namespace

void KeepLibraryOutputOffStderr() {
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) return;
  // The C library documents its three standard streams as plain variables that may be set.
  stderr = null;
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The SVG renderer's complaints about the icons' markup say nothing to the operator.
    if (context.category != nullptr && std::string_view(context.category).starts_with("qt.svg")) return;
    WriteDiagnostic(qFormatLogMessage(type, context, message).toStdString());
  });
}

void WriteDiagnostic(std::string_view line) {
  flockfile(OwnStderr);
  std::fwrite(line.data(), 1, line.size(), OwnStderr);
  std::fputc('\n', OwnStderr);
  std::fflush(OwnStderr);
  funlockfile(OwnStderr);
}

}  // namespace Tavric
