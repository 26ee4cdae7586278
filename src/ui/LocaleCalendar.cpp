/*
 * Reads the recorder's time from the given clock and writes a moment as the local date, a tab,
 * then the local time.
 */
#include "ui/LocaleCalendar.h"

#include <QDateTime>

namespace Tavric {

RecorderTime SystemClock() {
  return std::chrono::system_clock::now();
}

void LocaleCalendar::AppendDateAndTime(RecorderTime moment, std::string& line) const {
  // Any part of the moment finer than milliseconds is dropped.
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count());
  line += FormatDate(local, Formats);
  line += '\t';
  line += FormatTime(local, Formats);
}

}  // namespace Tavric
