// The tab "Журнал": only with an issuance register, over an SQLite file here (the register's
// own tests run the same code against PostgreSQL).

#include "window/register_tab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "form_fixture.h"
#include "register/open_register.h"
#include "window_tests.h"

namespace tessel::test {

namespace {

// A register already holding 12.5, 12.9 and 3.1, in that order.
struct Journal {
    // Members are built in declaration order, so the temporary folder exists before the register
    // file is opened inside it, and the register is destroyed before the folder is removed.
    Journal() {
        issued = OpenRegister(folder.filePath(QStringLiteral("issued.db")).toStdString());
        for (const auto& [facility, number] : {std::pair{12, 5}, {12, 9}, {3, 1}}) {
            // Finish runs only when Begin answered Recorded, closing the issue as a made card.
            if (issued->Begin({"make", "working", static_cast<uint64_t>(facility), number, {}}) ==
                IssueAnswer::Recorded)
                issued->Finish(IssueEnd::Made, CardState{});
        }
    }
    QTemporaryDir folder;
    std::unique_ptr<DatabaseRegister> issued;
};

QStringList Column(const QTableWidget* table, int column) {
    QStringList out;
    // Reads one column's text from every row; each of those cells must hold an item.
    for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, column)->text();
    return out;
}

}  // namespace

void RegisterTabTest::withoutARegisterTwoTabs() {
    FormFixture f;
    QCOMPARE(f.Control<QTabWidget>("PageControl1")->count(), 2);
    QVERIFY(f.form->findChild<RegisterTab*>() == nullptr);
}

void RegisterTabTest::journalListsFiltersAndStartsAtTheNextNumber() {
    Journal journal;
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::EmptyUltralightC, {},
                  DefaultInstallation(), journal.issued.get());
    auto* pages = f.Control<QTabWidget>("PageControl1");
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(2), QStringLiteral("Журнал"));

    auto* table = f.Control<QTableWidget>("RegisterTable");
    // Newest first: 3.1, then 12.9, then 12.5. Column 6 is the facility and column 7 the number.
    QCOMPARE(Column(table, 6), (QStringList{"3", "12", "12"}));  // newest first
    QCOMPARE(Column(table, 7), (QStringList{"1", "9", "5"}));
    // Filters narrow the table as they are typed: facility 12 leaves 9 and 5, and adding number 5
    // leaves only 5.
    QTest::keyClicks(f.Control<QLineEdit>("RegisterFacility"), "12");
    QCOMPARE(Column(table, 7), (QStringList{"9", "5"}));
    QTest::keyClicks(f.Control<QLineEdit>("RegisterNumber"), "5");
    QCOMPARE(Column(table, 7), (QStringList{"5"}));

    // The card-number box follows the facility code the operator types.
    auto* facility = f.Control<QLineEdit>("Edit4");
    auto* number = f.Control<QSpinBox>("CSpinEdit1");
    facility->clear();
    QTest::keyClicks(facility, "12");
    // For facility 12 the box moves one past 9, its last and highest number, giving 10. Facility 3
    // gives 1 + 1 = 2, and facility 77, which has no entries, gives 0.
    QCOMPARE(number->value(), 10);
    facility->clear();
    QTest::keyClicks(facility, "3");
    QCOMPARE(number->value(), 2);
    facility->clear();
    QTest::keyClicks(facility, "77");
    QCOMPARE(number->value(), 0);
}

void RegisterTabTest::aCardMadeAppearsAndTheExportHasEveryRow() {
    Journal journal;
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::EmptyUltralightC, {},
                  DefaultInstallation(), journal.issued.get());
    auto* facility = f.Control<QLineEdit>("Edit4");
    facility->clear();
    QTest::keyClicks(facility, "12");
    // With facility 12 and the number box at 10, the new card is recorded as 12.10 and shows on
    // top.
    f.form->Button5Click();
    QCOMPARE(f.Label2()->text(), QStringLiteral("Карта создана "));
    auto* table = f.Control<QTableWidget>("RegisterTable");
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, 7)->text(), QStringLiteral("10"));
    QCOMPARE(table->item(0, 9)->text(), QStringLiteral("made"));

    // The same number again is refused, in red, and the card is not touched.
    f.form->SetCardNumber(10);
    f.form->Button5Click();
    QCOMPARE(f.Label2()->text(), QStringLiteral("Номер уже выдан "));

    // A Cyrillic file name, as a Russian operator's folders have.
    const QString path = journal.folder.filePath(QStringLiteral("журнал.csv"));
    auto* tab = f.form->findChild<RegisterTab*>();
    QVERIFY(tab != nullptr);
    // The chooser is replaced so the export writes to `path` without opening a dialog.
    tab->SetFileChooser([&](QWidget*) { return path; });
    QTest::mouseClick(f.Control<QPushButton>("RegisterExport"), Qt::LeftButton);
    // The path goes through UTF-16 into std::filesystem so that the Cyrillic file name opens as
    // given.
    std::ifstream in(std::filesystem::path(path.toStdU16String()));
    std::stringstream text;
    text << in.rdbuf();
    QStringList lines = QString::fromStdString(text.str()).split(u'\n', Qt::SkipEmptyParts);
    // Six lines: the header, the three rows from the journal, the made card and the refused
    // attempt. The refusal is also a register row, and the export lists rows oldest first.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0],
             QStringLiteral("time,station,user,operation,kind,uid,facility,number,format,outcome"));
    QVERIFY2(lines[4].endsWith(",12,10,,made"), qPrintable(lines[4]));
    QVERIFY2(lines[5].endsWith(",12,10,,refused"), qPrintable(lines[5]));
}

}  // namespace tessel::test
