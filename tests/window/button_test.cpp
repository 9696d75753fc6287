// The seven buttons run their card operations on the window's controls, and whatever an
// operation throws ends in the error box, not in the event loop.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <csignal>

#include "form_fixture.h"
#include "personalisation/card_layout.h"
#include "tests/support/write_watched_card.h"
#include "window/stop_signals.h"
#include "window_tests.h"

namespace tessel::test {

namespace {

const QColor kRed(255, 0, 0);
const QColor kMoneyGreen(192, 220, 192);
const QColor kActiveBorder(180, 180, 180);

// Brings the button's tab to the front and clicks it, as the operator would.
void Press(FormFixture& f, const QString& name) {
    auto* button = f.form->findChild<QPushButton*>(name);
    QVERIFY2(button != nullptr, qPrintable(name));
    auto* pages = f.Control<QTabWidget>("PageControl1");
    for (QWidget* w = button; w != nullptr; w = w->parentWidget())
        if (pages->indexOf(w) >= 0) pages->setCurrentWidget(w);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

QColor BackgroundOf(const QLabel* label) { return label->palette().color(label->backgroundRole()); }

void FireTimer(QTimer* timer) {
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

}  // namespace

void ButtonTest::buttonsRunTheirOperations_data() {
    QTest::addColumn<QString>("facility");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    // An empty Ultralight C on the reader; each row's message is one only its own operation
    // gives.
    QTest::newRow("Button2") << QStringLiteral("0") << QStringLiteral("Ok.") << kMoneyGreen;
    QTest::newRow("Button3") << QStringLiteral("0")
                             << QStringLiteral("Карта программирования создана ") << kMoneyGreen;
    QTest::newRow("Button1") << QStringLiteral("0") << QStringLiteral("Карта создана ")
                             << kMoneyGreen;
    QTest::newRow("Button5") << QStringLiteral("281474976710656")
                             << QStringLiteral("Фасилити должен быть меньше 281474976710656")
                             << kRed;
    QTest::newRow("Button7") << QStringLiteral("0") << QStringLiteral("Пустая карта")
                             << kMoneyGreen;
    QTest::newRow("Button8") << QStringLiteral("0") << QStringLiteral("Ошибка аутентефикации ")
                             << kRed;
    QTest::newRow("Button9") << QStringLiteral("0") << QStringLiteral("Ошибка стирания! ") << kRed;
}

void ButtonTest::buttonsRunTheirOperations() {
    QFETCH(QString, facility);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.Control<QLineEdit>("Edit4")->setText(facility);
    Press(f, QString::fromLatin1(QTest::currentDataTag()));

    QCOMPARE(f.Label2()->text(), text);
    QCOMPARE(BackgroundOf(f.Label2()), colour);
    QVERIFY(f.Timer2()->isActive());
    QVERIFY(f.errors.isEmpty());
}

void ButtonTest::noCardIsReportedAndCleared() {
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::None);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    Press(f, QStringLiteral("Button7"));

    QCOMPARE(f.Label2()->text(), QStringLiteral("Неудача.Код ошибки 1."));
    QCOMPARE(BackgroundOf(f.Label2()), kRed);
    QCOMPARE(f.Panel1()->text(), QStringLiteral("Нет карты "));
    QVERIFY(f.Timer2()->isActive());

    // The card preparation's message clears like any other; its note stays.
    FireTimer(f.Timer2());
    QCOMPARE(f.Label2()->text(), QString());
    QCOMPARE(BackgroundOf(f.Label2()), kActiveBorder);
    QCOMPARE(f.Panel1()->text(), QStringLiteral("Нет карты "));
}

void ButtonTest::conversionErrorShowsTheErrorBox() {
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.Control<QLineEdit>("Edit4")->setText(QStringLiteral("12x"));
    f.Control<QCheckBox>("CheckBox1")->setChecked(true);
    f.Control<QSpinBox>("CSpinEdit1")->setValue(7);
    f.simulatedReader.ClearRequests();

    Press(f, QStringLiteral("Button5"));

    QCOMPARE(f.errors.size(), 1);
    QVERIFY(!f.errors.first().isEmpty());
    // The error ends the operation before anything else happens.
    QCOMPARE(f.Label2()->text(), QString());
    QVERIFY(!f.Timer2()->isActive());
    QCOMPARE(f.Control<QSpinBox>("CSpinEdit1")->value(), 7);
    QVERIFY(f.simulatedReader.Requests().empty());

    // The window goes on working.
    Press(f, QStringLiteral("Button7"));
    QCOMPARE(f.Label2()->text(), QStringLiteral("Пустая карта"));
    QCOMPARE(f.errors.size(), 1);
}

// SIGTERM during a key page write: the operation ends and shows its message first, and the
// window is told to quit with 143 only once the event loop runs again.
void ButtonTest::aStopSignalWaitsForTheOperationInHand() {
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const sim::UltralightC card;
    // The program is told to stop as the first key page goes on.
    f.simulatedReader.LayCard(std::make_unique<WriteWatchedCard>(card, [](uint8_t page) {
        if (page == kKeyPage) std::raise(SIGTERM);
    }));
    int status = 0;
    const StopSignals stop([&status](int s) { status = s; });
    f.Control<QLineEdit>("Edit4")->setText(QStringLiteral("12"));
    Press(f, QStringLiteral("Button5"));
    QCOMPARE(f.Label2()->text(), QStringLiteral("Карта создана "));
    QCOMPARE(card.Page(kAuth0Page)[0], kAuth0Protected);
    QCOMPARE(status, 0);
    QTRY_COMPARE(status, 143);
}

}  // namespace tessel::test
