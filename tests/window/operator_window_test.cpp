#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "demo_fixture.h"
#include "form_fixture.h"
#include "window_tests.h"

namespace tessel::test {

namespace {

// The room a status panel gives its text: inside the frame, after the indent.
int TextRoom(const QLabel* panel) {
    return panel->contentsRect().width() - 2 * panel->margin() - qMax(0, panel->indent());
}

}  // namespace

// QSpinBox alone refuses the keystroke that passes the maximum ("99999" stays "9999", and that
// number is issued); the operators' spin edit took it and clamped.
void OperatorWindowTest::cardNumberClampsTypedNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("70000") << QStringLiteral("70000") << 65535;
    QTest::newRow("99999") << QStringLiteral("99999") << 65535;
    QTest::newRow("65535") << QStringLiteral("65535") << 65535;
    QTest::newRow("65536") << QStringLiteral("65536") << 65535;
    QTest::newRow("1234567") << QStringLiteral("1234567") << 65535;
    QTest::newRow("123") << QStringLiteral("123") << 123;
    QTest::newRow("0") << QStringLiteral("0") << 0;
}

void OperatorWindowTest::cardNumberClampsTypedNumbers() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    auto* box = f.Control<QSpinBox>("CSpinEdit1");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), QString::number(value));
    QCOMPARE(f.form->CardNumber(), value);
    // Letters are still refused.
    QTest::keyClicks(box, QStringLiteral("x"));
    QCOMPARE(box->text(), QString::number(value));
}

// "Нет карты " must be read whole in its 50-pixel panel with the fonts this system has, also
// where the status bar's font is larger than the one the window was laid out for.
void OperatorWindowTest::cardNoteFitsItsPanel_data() {
    QTest::addColumn<qreal>("points");
    QTest::newRow("form's font") << 0.0;
    QTest::newRow("10 points") << 10.0;
    QTest::newRow("12 points") << 12.0;
}

void OperatorWindowTest::cardNoteFitsItsPanel() {
    QFETCH(qreal, points);
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::None);
    if (points > 0) {
        QFont font = f.Control<QStatusBar>("StatusBar1")->font();
        font.setPointSizeF(points);
        f.Control<QStatusBar>("StatusBar1")->setFont(font);
    }
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->Button7Click();

    const QLabel* panel = f.Panel1();
    QCOMPARE(panel->text(), QStringLiteral("Нет карты "));
    QCOMPARE(panel->width(), 50);
    const int needed = QFontMetrics(panel->font()).horizontalAdvance(panel->text().trimmed());
    QVERIFY2(needed <= TextRoom(panel),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(needed).arg(TextRoom(panel))));
    // Still the status bar's face, only as small as it must be.
    QCOMPARE(panel->font().family(), f.Control<QStatusBar>("StatusBar1")->font().family());
    QVERIFY(panel->font().pointSizeF() >= 6.0);
}

// Panel 0 keeps its link texts; why a port that is there did not open is in its tooltip.
void OperatorWindowTest::portRefusalsInPanel0Tooltip() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    QCOMPARE(f.Panel0()->text(), QStringLiteral("No reader"));
    QCOMPARE(f.Panel0()->toolTip(), QString());

    f.port.RefuseOpen(2, {SerialPort::OpenRefusal::Busy, {}});
    f.port.RefuseOpen(4, {SerialPort::OpenRefusal::Denied, "dialout"});
    f.form->Button7Click();
    QCOMPARE(f.Panel0()->text(), QStringLiteral("No reader"));
    QCOMPARE(f.Panel0()->toolTip(), QStringLiteral("Ports that could not be opened:\n"
                                                   "COM2: busy, held by another program\n"
                                                   "COM4: permission denied (join group dialout)"));
    QVERIFY(f.errors.isEmpty());

    // Freed, the ports are no longer named by the next search.
    f.port.RefuseOpen(2, {});
    f.port.RefuseOpen(4, {});
    f.form->Button7Click();
    QCOMPARE(f.Panel0()->toolTip(), QString());
}

// Others may read the installation's keys: said in the status bar, out of the operator's way;
// panels 0 and 1 keep their texts.
void OperatorWindowTest::settingsWarningInStatusBar() {
    FormFixture f;
    const QString text = QStringLiteral("/etc/tessel.ini: the settings file holds the keys");
    f.form->ShowSettingsWarning(text);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const auto* note = f.Control<QLabel>("StatusBar1SettingsWarning");
    QVERIFY(note != nullptr);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Файл настроек открыт другим"));
    QCOMPARE(note->toolTip(), text);
    QCOMPARE(f.Panel0()->text(), QStringLiteral("Reader 78.56.34.12 at COM3"));
    QCOMPARE(f.Panel1()->text(), QString());
    QVERIFY(QGuiApplication::modalWindow() == nullptr);
    QVERIFY(f.errors.isEmpty());
}

// In demo mode the operator window is still the program: closing it ends the run, demo window
// or not.
void OperatorWindowTest::closingTheOperatorWindowEndsTheDemo() {
    DemoFixture d;
    QVERIFY(QTest::qWaitForWindowExposed(d.demo.get()));
    // The program's own event loop, as main runs it; a watchdog ends it if closing does not.
    bool watchdog = false;
    QTimer::singleShot(0, d.form.form.get(), [&] { d.form.form->close(); });
    QTimer::singleShot(5000, qApp, [&] {
        watchdog = true;
        QCoreApplication::quit();
    });
    QApplication::exec();
    QVERIFY2(!watchdog, "the program kept running with the demo window");
}

}  // namespace tessel::test
