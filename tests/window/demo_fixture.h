#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "form_fixture.h"
#include "window/demo_card_wallet.h"
#include "window/demo_page_map.h"
#include "window/demo_reader_window.h"
#include "window/demo_wiring.h"

namespace tessel::test {

// The operator window and the demo reader window side by side, as the program shows them in
// demo mode: one simulated reader, its cards in the wallet, a new empty Ultralight C on it.
class DemoFixture {
  public:
    DemoFixture() : wallet(form.simulatedReader) {
        (void)wallet.Lay(wallet.NewUltralightC());
        demo = std::make_unique<DemoReaderWindow>(wallet);
        FollowOperatorWindow(*form.form, *demo);
        form.form->show();
        demo->show();
    }

    template <typename T = QWidget>
    [[nodiscard]] T* DemoControl(const char* name) const {
        return demo->findChild<T*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QListWidget* Wallet() const { return DemoControl<QListWidget>("Wallet"); }
    [[nodiscard]] DemoPageMap* PageMap() const { return DemoControl<DemoPageMap>("PageMap"); }
    [[nodiscard]] QString OnReader() const { return DemoControl<QLabel>("OnReader")->text(); }

    [[nodiscard]] QStringList WalletTexts() const {
        QStringList texts;
        for (int row = 0; row < Wallet()->count(); ++row) texts << Wallet()->item(row)->text();
        return texts;
    }
    // The wallet entry whose text starts so; null when there is none.
    [[nodiscard]] QListWidgetItem* Entry(const QString& start) const {
        for (int row = 0; row < Wallet()->count(); ++row)
            if (Wallet()->item(row)->text().startsWith(start)) return Wallet()->item(row);
        return nullptr;
    }
    [[nodiscard]] QString BytesShown(int page) const { return PageMap()->BytesItem(page)->text(); }

    // Brings the button's tab of the operator window to the front and clicks it.
    void PressOperatorButton(const char* name) {
        auto* button = form.Control<QPushButton>(name);
        QVERIFY2(button != nullptr, name);
        auto* pages = form.Control<QTabWidget>("PageControl1");
        for (QWidget* w = button; w != nullptr; w = w->parentWidget())
            if (pages->indexOf(w) >= 0) pages->setCurrentWidget(w);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickDemoButton(const char* name) {
        auto* button = DemoControl<QPushButton>(name);
        QVERIFY2(button != nullptr && button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Selects the wallet entry and clicks "Lay on reader", or double-clicks the entry.
    void LayEntry(const QString& start, bool doubleClick = false) {
        QListWidgetItem* entry = Entry(start);
        QVERIFY2(entry != nullptr, qPrintable(start));
        if (doubleClick) {
            const QPoint centre = Wallet()->visualItemRect(entry).center();
            // The first click selects, as it would for the operator.
            QTest::mouseClick(Wallet()->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(Wallet()->viewport(), Qt::LeftButton, {}, centre);
        } else {
            Wallet()->setCurrentItem(entry);
            ClickDemoButton("LayButton");
        }
    }

    // The UID of the card in the reader's slot as its select answer gives it; empty when the
    // slot is empty.
    [[nodiscard]] QString UidInSlot() {
        QString uid;
        form.simulatedReader.WithCard([&](sim::SimulatedCard* card) {
            if (card == nullptr) return;
            const std::vector<uint8_t> answer = card->SelectAnswer();
            card->Reset();
            for (size_t i = 3; i < answer.size(); ++i)
                uid += QStringLiteral("%1").arg(answer[i], 2, 16, QLatin1Char('0')).toUpper();
        });
        return uid;
    }
    // Runs `f` on the Ultralight C in the reader's slot (test side, all pages).
    template <typename F>
    void WithUltralightInSlot(F f) {
        bool found = false;
        form.simulatedReader.WithCard([&](sim::SimulatedCard* card) {
            if (auto* ultralight = dynamic_cast<sim::UltralightC*>(card)) {
                found = true;
                f(*ultralight);
            }
        });
        QVERIFY(found);
    }

    FormFixture form{FormFixture::Reader::OnCom3, FormFixture::Card::None};
    CardWallet wallet;
    std::unique_ptr<DemoReaderWindow> demo;
};

}  // namespace tessel::test
