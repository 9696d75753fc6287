#pragma once

#include <QColor>

namespace tessel {

// The colours of the status label, as the operators know them from the original tool.
[[nodiscard]] QColor ClRed();
[[nodiscard]] QColor ClMoneyGreen();
// The system's active-border colour; a neutral grey where the platform has no such colour.
[[nodiscard]] QColor ClActiveBorder();

}  // namespace tessel
