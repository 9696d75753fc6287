#pragma once

#include <QSpinBox>

namespace tessel {

// A spin box that takes every digit typed: a number past the maximum becomes the maximum
// (typed 70000 gives 65535), as the operators' original spin edit did, where QSpinBox would
// refuse the keystroke and leave 7000. No Q_OBJECT: it is a QSpinBox to everything else.
class ClampingSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
};

}  // namespace tessel
