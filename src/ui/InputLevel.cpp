#include "ui/InputLevel.h"

#include "measurement/LevelBands.h"

namespace Tavric {

void ShowInputLevel(TGauge& gauge, int32_t minSample, int32_t maxSample) {
  gauge.SetProgress(PeakLevel(minSample, maxSample));
  // The band follows the value the gauge holds, not the one written.
  const LevelColors colors = LevelBandColors(gauge.Progress());
  gauge.SetForeColor(colors.ForeColor);
  gauge.SetBackColor(colors.BackColor);
}

}  // namespace Tavric
