#include "window/label_colours.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessel {

QColor ClRed() { return QColor(255, 0, 0); }

QColor ClMoneyGreen() { return QColor(192, 220, 192); }

QColor ClActiveBorder() {
#ifdef _WIN32
    const COLORREF colour = GetSysColor(COLOR_ACTIVEBORDER);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
#else
    // Qt's palette has no border role; this is the Windows default of that colour.
    return QColor(180, 180, 180);
#endif
}

}  // namespace tessel
