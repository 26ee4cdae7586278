#pragma once

// The decimal separator and the date and time formats of the system's regional settings,
// read at start-up and again whenever the window is told the locale changed.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <string>

namespace Tavric {

struct LocaleFormats {
  char DecimalSeparator = '.';
  QString ShortDateFormat;        // QDateTime format string
  QString LongTimeFormat;         // hours, minutes, seconds, AM/PM where 12-hour; no time zone
  QLocale Locale = QLocale::c();  // names of months and days, AM/PM texts for the formats
};

[[nodiscard]] LocaleFormats ReadLocaleFormats(const QLocale& locale = QLocale::system());

[[nodiscard]] std::string FormatDate(const QDateTime& moment, const LocaleFormats& formats);
[[nodiscard]] std::string FormatTime(const QDateTime& moment, const LocaleFormats& formats);

}  // namespace Tavric
