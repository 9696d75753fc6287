/*
 * Runs every window test suite in turn under one QApplication, adds up the failures that
 * QTest::qExec reports, and exits with 1 if any suite had a failure.
 */
#include <QApplication>
#include <QTest>

#include "demo_window_tests.h"
#include "window_tests.h"

int main(int argc, char* argv[]) {
    // The QApplication must exist before any suite creates widgets.
    QApplication app(argc, argv);
    tessel::test::FormLayoutTest layout;
    tessel::test::StatusLabelTest statusLabel;
    tessel::test::StartUpTest startUp;
    tessel::test::ButtonTest buttons;
    tessel::test::DemoWalletTest demoWallet;
    tessel::test::DemoDriveTest demoDrive;
    tessel::test::OperatorWindowTest operatorWindow;
    tessel::test::RegisterTabTest registerTab;
    int failed = 0;
    // Each suite gets the same command-line arguments.
    for (QObject* suite :
         {static_cast<QObject*>(&layout), static_cast<QObject*>(&statusLabel),
          static_cast<QObject*>(&startUp), static_cast<QObject*>(&buttons),
          static_cast<QObject*>(&demoWallet), static_cast<QObject*>(&demoDrive),
          static_cast<QObject*>(&operatorWindow), static_cast<QObject*>(&registerTab)})
        failed += QTest::qExec(suite, argc, argv);
    // The failure total becomes a plain 0 or 1 exit code.
    return failed == 0 ? 0 : 1;
}
