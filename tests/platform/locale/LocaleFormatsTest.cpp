#include "platform/locale/LocaleFormats.h"

#include <gtest/gtest.h>

namespace Tavric {
namespace {

// 4 March 2026, 13:05:06 local: the afternoon shows the PM marker, the day and month differ.
const QDateTime Afternoon(QDate(2026, 3, 4), QTime(13, 5, 6));

struct Case {
  const char* Name;
  char Separator;
  const char* Date;
  const char* Time;
};

TEST(LocaleFormats, ReadsSeparatorDateAndTime) {
  const Case cases[] = {
      {"en_US", '.', "3/4/26", "1:05:06 PM"},  // 12-hour clock
      {"de_DE", ',', "04.03.26", "13:05:06"}, {"fr_FR", ',', "04/03/2026", "13:05:06"},
      {"zh_CN", '.', "2026/3/4", "13:05:06"},  // the zone stood in front of the time
      {"ar_EG", '.', nullptr, nullptr},        // its separator is not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const LocaleFormats formats = ReadLocaleFormats(QLocale(c.Name));
    EXPECT_EQ(formats.DecimalSeparator, c.Separator);
    EXPECT_FALSE(formats.LongTimeFormat.contains(u't'));
    if (c.Date == nullptr) continue;
    EXPECT_EQ(FormatDate(Afternoon, formats), c.Date);
    EXPECT_EQ(FormatTime(Afternoon, formats), c.Time);
  }
}

TEST(LocaleFormats, UsesTheLocalesOwnMarkerAndQuotedText) {
  // Korean puts its own afternoon marker first; Bulgarian quotes a letter after the time.
  const LocaleFormats korean = ReadLocaleFormats(QLocale("ko_KR"));
  EXPECT_EQ(FormatTime(Afternoon, korean), "오후 1시 5분 6초");
  const LocaleFormats bulgarian = ReadLocaleFormats(QLocale("bg_BG"));
  EXPECT_EQ(FormatTime(Afternoon, bulgarian), "13:05:06 ч.");
}

TEST(LocaleFormats, MorningIn12HourClock) {
  const QDateTime morning(QDate(2026, 12, 31), QTime(0, 0, 59));
  const LocaleFormats formats = ReadLocaleFormats(QLocale("en_US"));
  EXPECT_EQ(FormatTime(morning, formats), "12:00:59 AM");
  EXPECT_EQ(FormatDate(morning, formats), "12/31/26");
}

}  // namespace
}  // namespace Tavric
