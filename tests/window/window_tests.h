/*
 * Declares the window test suites as QObject classes whose private slots QtTest runs as test
 * functions, one class per area of the operator window. A slot ending in _data builds the row
 * table that QtTest feeds, row by row, to the slot of the same name without the suffix. The other
 * slots run once each. The classes hold no state of their own.
 */
#pragma once

#include <QObject>

// Qt's "private slots:" is not C++ that clang-format knows.
// clang-format off
namespace tessel::test {

class FormLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls controlTree_data first to fill the rows, then controlTree once per row. The
    // same pairing holds for every other _data slot below.
    void controlTree_data();
    void controlTree();
    void window();
    void initialState();
    void operatorEntries();
    void tabOrder_data();
    void tabOrder();
};

class StatusLabelTest : public QObject {
    Q_OBJECT
private slots:
    void convention_data();
    void convention();
    void secondMessageIsClearedWithTheFirst();
    void clearedLabelRestsAtActiveBorder();
    void cardNoteOutlivesTheLabel();
    void linkStatusIsPaintedAtOnce();
};

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void searchTexts_data();
    void searchTexts();
    void traceGoesToTheHiddenMemo();
    void windowLeavesTheLibraryAlone();
};

class ButtonTest : public QObject {
    Q_OBJECT
private slots:
    void buttonsRunTheirOperations_data();
    void buttonsRunTheirOperations();
    void noCardIsReportedAndCleared();
    void conversionErrorShowsTheErrorBox();
    void aStopSignalWaitsForTheOperationInHand();
};

class OperatorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cardNumberClampsTypedNumbers_data();
    void cardNumberClampsTypedNumbers();
    void cardNoteFitsItsPanel_data();
    void cardNoteFitsItsPanel();
    void portRefusalsInPanel0Tooltip();
    void settingsWarningInStatusBar();
    void closingTheOperatorWindowEndsTheDemo();
};

class RegisterTabTest : public QObject {
    Q_OBJECT
private slots:
    void withoutARegisterTwoTabs();
    void journalListsFiltersAndStartsAtTheNextNumber();
    void aCardMadeAppearsAndTheExportHasEveryRow();
};

}  // namespace tessel::test
// clang-format on
