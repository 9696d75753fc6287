#include "window/clamping_spin_box.h"

namespace tessel {

QValidator::State ClampingSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid || input.isEmpty() || minimum() < 0) return state;
    for (const QChar c : input)
        if (!c.isDigit() || c.unicode() > '9') return state;
    // Only digits, and still refused: the number is past the maximum, however long it is.
    input = QString::number(maximum());
    pos = static_cast<int>(input.size());
    return QValidator::Acceptable;
}

}  // namespace tessel
