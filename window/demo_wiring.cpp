#include "window/demo_wiring.h"

#include <QAbstractButton>

#include "window/demo_reader_window.h"

namespace tessel {

void FollowOperatorButtons(const QWidget& operatorWindow, DemoReaderWindow& demo) {
    // Connected after the window's own handlers, so these run after the operation.
    for (QAbstractButton* button : operatorWindow.findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, &demo, &DemoReaderWindow::Refresh);
}

void FollowOperatorWindow(const QWidget& operatorWindow, DemoReaderWindow& demo) {
    FollowOperatorButtons(operatorWindow, demo);
    // The application ends when its last window that counts closes; the demo does not count.
    demo.setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace tessel
