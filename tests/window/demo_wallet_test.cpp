// The demo reader window: the wallet of virtual cards, laying them on the simulated reader and
// taking them off, and the page map of the card lying there.

#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <array>
#include <set>

#include "demo_fixture.h"
#include "demo_window_tests.h"
#include "personalisation/examine_card.h"

namespace tessel::test {

namespace {

const QString kMasked = QStringLiteral("** ** ** **");
const QString kFirstCard = QStringLiteral("Ultralight C 0444454D4F0001");
const QString kSecondCard = QStringLiteral("Ultralight C 0444454D4F0002");

QString Hex(const std::array<uint8_t, 4>& bytes) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(bytes[0], 2, 16, QLatin1Char('0'))
        .arg(bytes[1], 2, 16, QLatin1Char('0'))
        .arg(bytes[2], 2, 16, QLatin1Char('0'))
        .arg(bytes[3], 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The legend's colours by their texts.
QMap<QString, QColor> LegendColours(const QWidget& demo) {
    QMap<QString, QColor> colours;
    for (const QLabel* entry : demo.findChildren<QLabel*>(QStringLiteral("LegendEntry")))
        colours.insert(entry->text(), entry->palette().color(QPalette::Window));
    return colours;
}

std::set<int> BoldPages(const DemoPageMap& map) {
    std::set<int> pages;
    for (int page = 0; page < kDemoPageCount; ++page)
        if (map.BytesItem(page)->font().bold()) pages.insert(page);
    return pages;
}

}  // namespace

void DemoWalletTest::startingWallet() {
    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.demo.get()));

    QCOMPARE(f.demo->windowTitle(), QStringLiteral("Demo reader"));
    // The operator window and the demo are two top-level windows.
    QVERIFY(f.demo->isWindow());
    QCOMPARE(f.WalletTexts(), (QStringList{QStringLiteral("New empty Ultralight C"),
                                           QStringLiteral("MIFARE Classic A1B2C3D4"),
                                           QStringLiteral("Ultralight EV1 04E1527A3C4880")}));
    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: %1 — empty").arg(kFirstCard));
    QCOMPARE(f.UidInSlot(), QStringLiteral("0444454D4F0001"));
    QVERIFY(f.DemoControl<QPushButton>("TakeOffButton")->isEnabled());
    // The card the operator window found at start-up is the wallet's.
    QCOMPARE(f.form.Panel0()->text(), QStringLiteral("Reader 78.56.34.12 at COM3"));
}

void DemoWalletTest::layAndTakeOffMoveCards() {
    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.demo.get()));

    // Taken off, the card goes back into the wallet and the slot is empty.
    f.ClickDemoButton("TakeOffButton");
    QCOMPARE(f.UidInSlot(), QString());
    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: no card"));
    QVERIFY(!f.DemoControl<QPushButton>("TakeOffButton")->isEnabled());
    QCOMPARE(f.WalletTexts().last(), kFirstCard + QStringLiteral(" — empty"));
    QCOMPARE(f.BytesShown(0), QString());

    // A card of another kind lies on the reader and leaves the wallet; it has no pages.
    f.LayEntry(QStringLiteral("MIFARE Classic"));
    QCOMPARE(f.UidInSlot(), QStringLiteral("A1B2C3D4"));
    QVERIFY(f.Entry(QStringLiteral("MIFARE Classic")) == nullptr);
    QCOMPARE(f.OnReader(),
             QStringLiteral("On the reader: MIFARE Classic A1B2C3D4 (no pages to show)"));
    QCOMPARE(f.BytesShown(4), QString());

    // Each new card has a UID of its own; the card it replaces goes back into the wallet.
    f.LayEntry(QStringLiteral("New empty Ultralight C"));
    QCOMPARE(f.UidInSlot(), QStringLiteral("0444454D4F0002"));
    QVERIFY(f.Entry(QStringLiteral("MIFARE Classic A1B2C3D4")) != nullptr);
    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: %1 — empty").arg(kSecondCard));
    QCOMPARE(f.BytesShown(1), QStringLiteral("4D 4F 00 02"));
    // "New empty Ultralight C" stays, to be used again.
    QCOMPARE(f.WalletTexts().first(), QStringLiteral("New empty Ultralight C"));

    // A double-click lays a card made earlier back on the reader.
    f.LayEntry(kFirstCard, true);
    QCOMPARE(f.UidInSlot(), QStringLiteral("0444454D4F0001"));
    QVERIFY(f.Entry(kFirstCard) == nullptr);
    QVERIFY(f.Entry(kSecondCard) != nullptr);
    QCOMPARE(f.WalletTexts(), (QStringList{QStringLiteral("New empty Ultralight C"),
                                           QStringLiteral("MIFARE Classic A1B2C3D4"),
                                           QStringLiteral("Ultralight EV1 04E1527A3C4880"),
                                           kSecondCard + QStringLiteral(" — empty")}));

    // The operator window sees the card that lies there now.
    f.PressOperatorButton("Button7");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Пустая карта"));
    f.LayEntry(QStringLiteral("Ultralight EV1"));
    f.PressOperatorButton("Button7");
    QCOMPARE(f.form.Label2()->text(), QStringLiteral("Не Ultralight C "));
}

void DemoWalletTest::pageMapShowsRegionsAndMasksKeys() {
    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.demo.get()));
    // Something to hide on every key page: a key of the card's own and a key image inside a
    // programming record.
    const std::array<uint8_t, 16> key = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                         0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    QStringList secrets;
    f.WithUltralightInSlot([&](sim::UltralightC& card) {
        card.SetKey(key);
        for (uint8_t page = 21; page <= 24; ++page) card.SetPage(page, {0xB0, 0xB1, page, 0xB3});
        for (uint8_t page = 21; page <= 24; ++page) secrets << Hex(card.Page(page));
        for (uint8_t page = 44; page <= 47; ++page) secrets << Hex(card.Page(page));
    });
    f.demo->Refresh();

    struct Range {
        int First;
        int Last;
        const char* Legend;
        bool Masked;
    };
    const Range ranges[] = {
        {0, 3, "UID, lock, OTP", false},
        {4, 7, "marker", false},
        {8, 15, "not used by the system", false},
        {16, 20, "programming record", false},
        {21, 24, "programming record", true},
        {25, 27, "programming record", false},
        {28, 35, "not used by the system", false},
        {36, 39, "working record", false},
        {40, 41, "UID, lock, OTP", false},
        {42, 43, "AUTH0, AUTH1", false},
        {44, 47, "card key", true},
    };
    const QMap<QString, QColor> legend = LegendColours(*f.demo);
    QCOMPARE(legend.size(), 7);
    const DemoPageMap& map = *f.PageMap();
    const QImage drawn = f.PageMap()->viewport()->grab().toImage();
    std::array<std::array<uint8_t, 4>, kDemoPageCount> pages{};
    f.WithUltralightInSlot([&](sim::UltralightC& card) {
        for (int page = 0; page < kDemoPageCount; ++page)
            pages[page] = card.Page(static_cast<uint8_t>(page));
    });

    int page = 0;
    for (const Range& range : ranges) {
        QCOMPARE(range.First, page);  // the table covers every page once
        const QColor colour = legend.value(QString::fromUtf8(range.Legend));
        QVERIFY2(colour.isValid(), range.Legend);
        for (; page <= range.Last; ++page) {
            const QString where = QStringLiteral("page %1").arg(page);
            QCOMPARE(map.NumberItem(page)->text(), QString::number(page));
            QCOMPARE(map.BytesItem(page)->text(), range.Masked ? kMasked : Hex(pages[page]));
            for (const QTableWidgetItem* item : {map.NumberItem(page), map.BytesItem(page)}) {
                QCOMPARE(item->background().color(), colour);
                const QRect cell = map.visualItemRect(item);
                QVERIFY2(cell.isValid(), qPrintable(where));
                QCOMPARE(drawn.pixelColor(cell.topLeft() + QPoint(2, 2)), colour);
            }
        }
    }
    QCOMPARE(page, kDemoPageCount);
    // Neighbouring regions are told apart.
    QVERIFY(legend.value(QStringLiteral("marker")) !=
            legend.value(QStringLiteral("UID, lock, OTP")));
    QStringList names;
    for (const QColor& colour : legend) names << colour.name();
    names.removeDuplicates();
    QCOMPARE(names.size(), 7);

    // No key byte is anywhere in the map's texts.
    for (int row = 0; row < map.rowCount(); ++row)
        for (int column = 0; column < map.columnCount(); ++column)
            for (const QString& secret : secrets)
                QVERIFY2(!map.item(row, column)->text().contains(secret), qPrintable(secret));
}

void DemoWalletTest::operationsShowOnTheMap_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("facility");
    QTest::addColumn<QString>("contents");
    QTest::addColumn<QList<int>>("changed");  // pages the last button must have changed

    QTest::newRow("initialization card")
        << QStringList{"Button2"} << QStringLiteral("0") << QStringLiteral("initialization card")
        << QList<int>{4, 5, 6, 7};
    QTest::newRow("programming card") << QStringList{"Button3"} << QStringLiteral("0")
                                      << QStringLiteral("programming card") << QList<int>{16, 42};
    QTest::newRow("system card") << QStringList{"Button1"} << QStringLiteral("0")
                                 << QStringLiteral("system card") << QList<int>{4, 42};
    QTest::newRow("working card") << QStringList{"Button5"} << QStringLiteral("5")
                                  << QStringLiteral("working card") << QList<int>{36, 42};
    // Facility 0 and number 0 leave pages 36-39 as they were; the protection still shows.
    QTest::newRow("working card of zeros") << QStringList{"Button5"} << QStringLiteral("0")
                                           << QStringLiteral("working card") << QList<int>{42};
    QTest::newRow("programming card removed")
        << QStringList{"Button3", "Button9"} << QStringLiteral("0") << QStringLiteral("empty")
        << QList<int>{16, 42};
}

void DemoWalletTest::operationsShowOnTheMap() {
    QFETCH(QStringList, buttons);
    QFETCH(QString, facility);
    QFETCH(QString, contents);
    QFETCH(QList<int>, changed);

    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.form.form.get()));
    f.form.Control<QLineEdit>("Edit4")->setText(facility);
    f.form.Control<QSpinBox>("CSpinEdit1")->setValue(facility == QLatin1String("0") ? 0 : 7);

    std::array<QString, kDemoPageCount> before;
    for (const QString& button : buttons) {
        for (int page = 0; page < kDemoPageCount; ++page) before[page] = f.BytesShown(page);
        // Nothing refreshes the demo window but the operator's click.
        f.PressOperatorButton(qPrintable(button));
        QCOMPARE(BoldPages(*f.PageMap()).empty(), false);
    }
    QVERIFY(f.form.errors.isEmpty());
    QCOMPARE(f.form.Label2()->palette().color(f.form.Label2()->backgroundRole()),
             QColor(192, 220, 192));

    QCOMPARE(f.OnReader(), QStringLiteral("On the reader: %1 — %2").arg(kFirstCard, contents));
    // What the map shows is what the card holds now, bold where the last button changed it.
    std::set<int> differs;
    f.WithUltralightInSlot([&](sim::UltralightC& card) {
        for (int page = 0; page < kDemoPageCount; ++page) {
            if (IsMaskedPage(page)) continue;
            const QString now = Hex(card.Page(static_cast<uint8_t>(page)));
            QCOMPARE(f.BytesShown(page), now);
            if (now != before[page]) differs.insert(page);
        }
    });
    QCOMPARE(BoldPages(*f.PageMap()), differs);
    for (int page : changed) QVERIFY2(differs.count(page) == 1, qPrintable(QString::number(page)));
    for (int page = 44; page < kDemoPageCount; ++page) QCOMPARE(f.BytesShown(page), kMasked);

    // A button that writes nothing leaves nothing bold.
    f.PressOperatorButton("Button7");
    QVERIFY(BoldPages(*f.PageMap()).empty());
}

void DemoWalletTest::pageDecodingIsTheInspections_data() {
    QTest::addColumn<QString>("button");  // empty: the new card as it is
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty card") << QString()
                                << QStringList{"auth0: 0x30: no page needs the key", "lock: none"};
    QTest::newRow("working card")
        << QStringLiteral("Button5")
        << QStringList{"facility: 5", "number: 7",
                       "auth0: 0x10: pages 16 and up need the key for writing and reading"};
    QTest::newRow("programming card")
        << QStringLiteral("Button3") << QStringList{"format: Wiegand-26", "counter: 0 (never set)"};
    QTest::newRow("system card") << QStringLiteral("Button1")
                                 << QStringList{"otp: 00 00 00 00: no bit set"};
}

// The page map's decoding and the command line's inspection of the same card say the same,
// item for item: both come from the one card decoding.
void DemoWalletTest::pageDecodingIsTheInspections() {
    QFETCH(QString, button);
    QFETCH(QStringList, expected);

    DemoFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.form.form.get()));
    f.form.Control<QLineEdit>("Edit4")->setText(QStringLiteral("5"));
    f.form.Control<QSpinBox>("CSpinEdit1")->setValue(7);
    if (!button.isEmpty())
        f.PressOperatorButton(qPrintable(button));
    else
        f.demo->Refresh();
    const QStringList shown =
        f.DemoControl<QLabel>("PageDecoding")->text().split(QLatin1Char('\n'));
    for (const QString& line : expected) QVERIFY2(shown.contains(line), qPrintable(line));

    const Installation settings = DefaultInstallation();
    CardInspection inspection;
    QCOMPARE(InspectCard(CardDesk{f.form.lib, *f.form.form, settings}, inspection),
             Outcome::Success);
    QStringList inspected;
    for (const DecodedLine& line : InspectionLines(inspection))
        inspected << QString::fromUtf8(line.Name.data(), static_cast<qsizetype>(line.Name.size())) +
                         QStringLiteral(": ") + QString::fromStdString(line.Text);
    for (const QString& line : shown) QVERIFY2(inspected.contains(line), qPrintable(line));
    // Everything the page map decodes: the UID and the chip's pages at least.
    QVERIFY(shown.size() >= 6);
}

}  // namespace tessel::test
