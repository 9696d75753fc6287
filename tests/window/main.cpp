#include <QApplication>
#include <QTest>

#include "window_tests.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tessel::test::FormLayoutTest layout;
    tessel::test::StatusLabelTest statusLabel;
    tessel::test::StartUpTest startUp;
    tessel::test::ButtonTest buttons;
    int failed = 0;
    for (QObject* suite : {static_cast<QObject*>(&layout), static_cast<QObject*>(&statusLabel),
                           static_cast<QObject*>(&startUp), static_cast<QObject*>(&buttons)})
        failed += QTest::qExec(suite, argc, argv);
    return failed == 0 ? 0 : 1;
}
