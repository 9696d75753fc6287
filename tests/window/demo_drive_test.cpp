// Both windows driven as a trainee would: make a programming card, swap cards on the demo
// reader, and load the card's settings back into the operator window.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include "demo_fixture.h"
#include "demo_window_tests.h"

namespace tessel::test {

void DemoDriveTest::programmingCardSettingsComeBack() {
    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.form.form.get()));
    QVERIFY(QTest::qWaitForWindowExposed(f.demo.get()));
    auto* key = f.form.Control<QComboBox>("ComboBox2");
    auto* format = f.form.Control<QComboBox>("ComboBox3");
    const QString siteKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");

    // Settings: a key and format of the site's own, then "Создать карту программирования".
    key->setEditText(siteKey);
    format->setCurrentText(QStringLiteral("Wiegand-34"));
    f.PressOperatorButton("Button3");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Карта программирования создана "));
    QCOMPARE(f.OnReader(),
             QStringLiteral("On the reader: Ultralight C 0444454D4F0001 — programming card"));
    QCOMPARE(f.BytesShown(42), QStringLiteral("10 00 00 00"));
    for (int page = 21; page <= 24; ++page)
        QCOMPARE(f.BytesShown(page), QStringLiteral("** ** ** **"));

    // The programming card goes into the wallet, a new empty card onto the reader...
    f.ClickDemoButton("TakeOffButton");
    QVERIFY(f.Entry(QStringLiteral("Ultralight C 0444454D4F0001 — programming card")) != nullptr);
    f.LayEntry(QStringLiteral("New empty Ultralight C"));
    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: Ultralight C 0444454D4F0002 — empty"));
    // ...which is not a programming card: loading from it fails and changes nothing.
    key->setCurrentIndex(1);
    format->setCurrentText(QStringLiteral("DS1990A"));
    const QString otherKey = key->currentText();
    QVERIFY(otherKey != siteKey);
    f.PressOperatorButton("Button8");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Ошибка аутентефикации "));
    QCOMPARE(key->currentText(), otherKey);

    // The programming card back on the reader; "Загрузить настройки с карты программирования".
    f.LayEntry(QStringLiteral("Ultralight C 0444454D4F0001"), true);
    QCOMPARE(f.OnReader(),
             QStringLiteral("On the reader: Ultralight C 0444454D4F0001 — programming card"));
    QVERIFY(f.Entry(QStringLiteral("Ultralight C 0444454D4F0002 — empty")) != nullptr);
    f.PressOperatorButton("Button8");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Карта загружена"));
    QCOMPARE(key->currentText(), siteKey);
    QCOMPARE(format->currentText(), QStringLiteral("Wiegand-34"));
    QVERIFY(f.form.errors.isEmpty());
    // Reading a card writes nothing.
    QCOMPARE(f.OnReader(),
             QStringLiteral("On the reader: Ultralight C 0444454D4F0001 — programming card"));
}

// The working card lifted off after its fifth page write (the first key page): the map names the
// mixed key without a key byte, identification says so, and pressing again finishes the card.
void DemoDriveTest::aCardLiftedTooEarlyIsFinishedByPressingAgain() {
    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.demo.get()));
    auto* key = f.form.Control<QComboBox>("ComboBox2");
    const QString siteKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    key->setEditText(siteKey);
    f.demo->SetKeys(DefaultInstallation().SystemKey,
                    [key] { return key->currentText().toStdString(); });
    auto* keyShown = f.DemoControl<QLabel>("KeyOnReader");
    QCOMPARE(keyShown->text(), QStringLiteral("key: factory"));

    f.DemoControl<QSpinBox>("LiftAfter")->setValue(5);
    f.PressOperatorButton("Button5");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Ошибка смены пароля "));
    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: no card"));
    QCOMPARE(f.DemoControl<QSpinBox>("LiftAfter")->value(), 0);

    f.LayEntry(QStringLiteral("Ultralight C 0444454D4F0001"), true);
    QCOMPARE(keyShown->text(), QStringLiteral("key: mixed, page 44 given, the others factory"));
    QVERIFY(!keyShown->text().contains(QStringLiteral("00 11")));
    f.PressOperatorButton("Button7");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Карта не дописана "));
    f.PressOperatorButton("Button5");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Карта создана "));
    QCOMPARE(keyShown->text(), QStringLiteral("key: given"));
    QCOMPARE(f.BytesShown(42), QStringLiteral("10 00 00 00"));
}

}  // namespace tessel::test
