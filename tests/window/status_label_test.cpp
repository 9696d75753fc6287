// The status label: a message with its colour, cleared by Timer2 1.5 s after the timer was
// started from rest; and the two status-bar panels.

#include <QEvent>
#include <QImage>
#include <QList>
#include <QProperty>
#include <QTest>
#include <QTimerEvent>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "window_tests.h"

namespace tessel::test {

namespace {

const QColor kRed(255, 0, 0);
const QColor kMoneyGreen(192, 220, 192);
// The active-border colour where the platform has none to ask for.
const QColor kActiveBorder(180, 180, 180);

// The interval's end, delivered as the event loop would deliver it.
void FireTimer(QTimer* timer) {
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

QColor BackgroundOf(const QLabel* label) { return label->palette().color(label->backgroundRole()); }

// What the label shows at its top-right corner, clear of any glyph.
QColor DrawnColour(QLabel* label) {
    return label->grab().toImage().pixelColor(label->width() - 1, 0);
}

}  // namespace

struct ShownOutcome {
    std::string Text;
    LabelColour Colour;
};

}  // namespace tessel::test

Q_DECLARE_METATYPE(std::vector<tessel::test::ShownOutcome>)

namespace tessel::test {

void StatusLabelTest::convention_data() {
    QTest::addColumn<std::vector<ShownOutcome>>("outcomes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");  // invalid: the toolkit's own, nothing filled

    QTest::newRow("failure") << std::vector<ShownOutcome>{{"Неудача.Код ошибки 1.",
                                                           LabelColour::Red}}
                             << QStringLiteral("Неудача.Код ошибки 1.") << kRed;
    QTest::newRow("success keeps its trailing blank")
        << std::vector<ShownOutcome>{{"Карта создана ", LabelColour::MoneyGreen}}
        << QStringLiteral("Карта создана ") << kMoneyGreen;
    QTest::newRow("unchanged colour stays red")
        << std::vector<ShownOutcome>{{"Не удалось произвести запись ", LabelColour::Red},
                                     {"Не удалось создать карту программирования_k. ",
                                      LabelColour::Unchanged}}
        << QStringLiteral("Не удалось создать карту программирования_k. ") << kRed;
    QTest::newRow("unchanged colour on a fresh label")
        << std::vector<ShownOutcome>{{"Ошибка!Не удалось поменять ключ ", LabelColour::Unchanged}}
        << QStringLiteral("Ошибка!Не удалось поменять ключ ") << QColor();
    QTest::newRow("green after red")
        << std::vector<ShownOutcome>{{"Не Ultralight C ", LabelColour::Red},
                                     {"Ok.", LabelColour::MoneyGreen}}
        << QStringLiteral("Ok.") << kMoneyGreen;
}

void StatusLabelTest::convention() {
    QFETCH(std::vector<ShownOutcome>, outcomes);
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    for (const ShownOutcome& outcome : outcomes) f.form->ShowOutcome(outcome.Text, outcome.Colour);

    QLabel* label = f.Label2();
    QCOMPARE(label->text(), text);
    // The label sizes itself to its text.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() > 3);
    QVERIFY(f.Timer2()->isActive());
    QCOMPARE(label->autoFillBackground(), colour.isValid());
    if (colour.isValid()) {
        QCOMPARE(BackgroundOf(label), colour);
        QCOMPARE(DrawnColour(label), colour);
    }
}

void StatusLabelTest::secondMessageIsClearedWithTheFirst() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    QTimer* timer = f.Timer2();
    f.form->ShowOutcome("Неудача.Код ошибки 1.", LabelColour::Red);
    QVERIFY(timer->isActive());

    // Starting a running QTimer stops and starts it again; the label must not do that.
    int activeChanges = 0;
    const QPropertyNotifier watch = timer->bindableActive().addNotifier([&] { ++activeChanges; });
    f.form->ShowOutcome("Карта создана ", LabelColour::MoneyGreen);
    QCOMPARE(activeChanges, 0);
    QVERIFY(timer->isActive());
    QCOMPARE(f.Label2()->text(), QStringLiteral("Карта создана "));

    // So the end of the first message's interval takes the second message with it.
    FireTimer(timer);
    QCOMPARE(f.Label2()->text(), QString());
    QVERIFY(!timer->isActive());

    // From rest, the next message starts a fresh interval.
    f.form->ShowOutcome("Ok.", LabelColour::MoneyGreen);
    QVERIFY(timer->isActive());
}

void StatusLabelTest::clearedLabelRestsAtActiveBorder() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->ShowOutcome("Карта создана ", LabelColour::MoneyGreen);
    FireTimer(f.Timer2());

    QLabel* label = f.Label2();
    QCOMPARE(label->text(), QString());
    QVERIFY(!f.Timer2()->isActive());
    QVERIFY(label->autoFillBackground());
    QCOMPARE(BackgroundOf(label), kActiveBorder);
    QCOMPARE(DrawnColour(label), kActiveBorder);
    QCOMPARE(label->geometry(), QRect(15, 395, 3, 13));

    // A message that keeps the colour shows on the resting colour.
    f.form->ShowOutcome("Ошибка!Не карта программирования ", LabelColour::Unchanged);
    QCOMPARE(BackgroundOf(label), kActiveBorder);
}

void StatusLabelTest::cardNoteOutlivesTheLabel() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    f.form->ShowCardNote("Нет карты ");
    f.form->ShowOutcome("Неудача.Код ошибки 1.", LabelColour::Red);
    FireTimer(f.Timer2());
    f.form->ShowOutcome("Карта создана ", LabelColour::MoneyGreen);
    FireTimer(f.Timer2());

    QCOMPARE(f.Panel1()->text(), QStringLiteral("Нет карты "));
    QCOMPARE(f.Panel0()->text(), QStringLiteral("No reader"));
}

namespace {

// Notes the panel's text each time it is painted.
class PaintLog final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) Texts << static_cast<QLabel*>(watched)->text();
        return false;
    }
    QStringList Texts;
};

}  // namespace

void StatusLabelTest::linkStatusIsPaintedAtOnce() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    PaintLog log;
    f.Panel0()->installEventFilter(&log);

    // A search holds the event loop, so each text must be on screen before the next step.
    f.form->ShowLinkStatus("Search reader at COM7");
    QCOMPARE(log.Texts, QStringList{QStringLiteral("Search reader at COM7")});
    f.form->ShowLinkStatus("No reader");
    QCOMPARE(log.Texts.last(), QStringLiteral("No reader"));
}

}  // namespace tessel::test
