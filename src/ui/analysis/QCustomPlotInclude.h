#pragma once

// QCustomPlot's header uses Qt's keywords "signals" and "foreach", which QT_NO_KEYWORDS turns
// off for our own code: they are defined for that header alone.

#define signals Q_SIGNALS
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef foreach
#undef signals
