// Start-up: the window becomes the library's view and looks for the reader before it opens.

#include <QTest>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "window_tests.h"

Q_DECLARE_METATYPE(std::vector<uint32_t>)

namespace tessel::test {

void StartUpTest::searchTexts_data() {
    QTest::addColumn<bool>("readerOnCom3");
    QTest::addColumn<std::vector<uint32_t>>("silentPorts");
    QTest::addColumn<QString>("text");

    using Ports = std::vector<uint32_t>;
    const QString found = QStringLiteral("Reader 78.56.34.12 at COM3");
    QTest::newRow("no reader") << false << Ports{} << QStringLiteral("No reader");
    QTest::newRow("silent ports, no reader")
        << false << Ports{1, 2, 255} << QStringLiteral("No reader");
    QTest::newRow("reader") << true << Ports{} << found;
    QTest::newRow("reader behind a silent port") << true << Ports{1, 7} << found;
}

void StartUpTest::searchTexts() {
    QFETCH(bool, readerOnCom3);
    QFETCH(std::vector<uint32_t>, silentPorts);
    QFETCH(QString, text);

    FormFixture f(readerOnCom3 ? FormFixture::Reader::OnCom3 : FormFixture::Reader::None,
                  FormFixture::Card::None, silentPorts);

    // The constructor returns when the search is over, its last text in panel 0.
    QCOMPARE(f.Panel0()->text(), text);
    QCOMPARE(f.lib.Form, static_cast<LinkView*>(f.form.get()));
    QCOMPARE(f.lib.PortOpen(), readerOnCom3);
    // Nothing about the reader concerns the card note or the status label.
    QCOMPARE(f.Panel1()->text(), QString());
    QCOMPARE(f.Label2()->text(), QString());
}

void StartUpTest::traceGoesToTheHiddenMemo() {
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::None);
    const QStringList lines = f.Memo1Text().split(QLatin1Char('\n'));

    // The form's own line stays first; the start-up command follows with its reply.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Memo1"));
    QCOMPARE(lines[1], QStringLiteral("TX 00: "));
    QVERIFY2(lines[2].startsWith(QStringLiteral("RX 00: ")), qPrintable(lines[2]));

    // With no reader, the command never reaches a port and nothing is traced.
    FormFixture none(FormFixture::Reader::None, FormFixture::Card::None);
    QCOMPARE(none.Memo1Text(), QStringLiteral("Memo1"));
}

void StartUpTest::windowLeavesTheLibraryAlone() {
    FormFixture f(FormFixture::Reader::OnCom3, FormFixture::Card::EmptyUltralightC);
    f.form.reset();
    QCOMPARE(f.lib.Form, nullptr);
    // The library outlives the window (it says goodbye to the reader at program end); its
    // texts and trace then go nowhere.
    QCOMPARE(f.lib.Execute(0x22, 0), uint8_t{0});
}

}  // namespace tessel::test
