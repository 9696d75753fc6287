#include "window/demo_wiring.h"

#include <QAbstractButton>

#include "window/demo_reader_window.h"

namespace tessel {

void FollowOperatorButtons(const QWidget& operatorWindow, DemoReaderWindow& demo) {
    // Connected after the window's own handlers, so these run after the operation.
    for (QAbstractButton* button : operatorWindow.findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, &demo, &DemoReaderWindow::Refresh);
}

}  // namespace tessel
