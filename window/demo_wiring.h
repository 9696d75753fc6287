#pragma once

class QWidget;

namespace tessel {

class DemoReaderWindow;

// The demo reader window refreshes after every click of a button of the operator window, once
// the button's own handler (the card operation) is over. The operator window stays unaware of
// the demo.
void FollowOperatorButtons(const QWidget& operatorWindow, DemoReaderWindow& demo);

// The demo window as the operator window's companion: it follows the buttons, and closing the
// operator window ends the program even while the demo window is open.
void FollowOperatorWindow(const QWidget& operatorWindow, DemoReaderWindow& demo);

}  // namespace tessel
