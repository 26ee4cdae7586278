#include "platform/locale/LocaleFormats.h"

namespace Tavric {

namespace {

// Separators are single bytes in our number texts; a locale whose separator is not ASCII
// (Arabic's U+066B, say) gets the point.
char SeparatorOf(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7F) {
    return static_cast<char>(point.at(0).unicode());
  }
  return '.';
}

bool IsBlank(QChar c) {
  return c.isSpace();
}

// Drops the time-zone fields ("t" runs outside quotes) with the blank that joined them to the
// rest: "h:mm:ss AP t" -> "h:mm:ss AP", "t HH:mm:ss" -> "HH:mm:ss".
QString WithoutTimeZone(const QString& format) {
  QString result;
  bool quoted = false;
  bool dropNextBlank = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') {
      while (i + 1 < format.size() && format.at(i + 1) == u't') ++i;
      if (!result.isEmpty() && IsBlank(result.back())) {
        result.chop(1);
      } else {
        dropNextBlank = true;
      }
      continue;
    }
    if (dropNextBlank && IsBlank(c)) {
      dropNextBlank = false;
      continue;
    }
    dropNextBlank = false;
    result += c;
  }
  return result.trimmed();
}

}  // namespace

LocaleFormats ReadLocaleFormats(const QLocale& locale) {
  LocaleFormats formats;
  formats.DecimalSeparator = SeparatorOf(locale);
  formats.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
  formats.LongTimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
  formats.Locale = locale;
  return formats;
}

std::string FormatDate(const QDateTime& moment, const LocaleFormats& formats) {
  return formats.Locale.toString(moment, formats.ShortDateFormat).toStdString();
}

std::string FormatTime(const QDateTime& moment, const LocaleFormats& formats) {
  return formats.Locale.toString(moment, formats.LongTimeFormat).toStdString();
}

}  // namespace Tavric
