#pragma once

// The recorder's moments from a clock, written in the locale's short date and long time formats.

#include <functional>

#include "platform/locale/LocaleFormats.h"
#include "recorder/Recorder.h"

namespace Tavric {

using RecorderClock = std::function<RecorderTime()>;
[[nodiscard]] RecorderTime SystemClock();

class LocaleCalendar final : public RecorderCalendar {
 public:
  // `formats` is read at every line, so a change of the locale shows in the next one.
  LocaleCalendar(const LocaleFormats& formats, RecorderClock clock)
      : Formats(formats), Clock(std::move(clock)) {}

  [[nodiscard]] RecorderTime Now() const override { return Clock(); }
  void AppendDateAndTime(RecorderTime moment, std::string& line) const override;

 private:
  const LocaleFormats& Formats;
  RecorderClock Clock;
};

}  // namespace Tavric
