#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QSpinBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tessel {

class CardWallet;
class DemoPageDecoding;
class DemoPageMap;

// The demo reader's own small window: the wallet of virtual cards, the buttons that lay one
// on the simulated reader or take it off, and the page map of the card lying there. It knows
// nothing of the operator window; whoever puts the two side by side tells it to refresh
// after each operation.
class DemoReaderWindow final : public QWidget {
    Q_OBJECT

  public:
    explicit DemoReaderWindow(CardWallet& wallet, QWidget* parent = nullptr);

    // Shows the wallet and the card on the reader as they are now.
    void Refresh();
    // The selected wallet entry goes on the reader ("New empty Ultralight C" makes a card).
    void LayClick();
    void TakeOffClick();
    // The keys the page map names a card's key by: the installation's SystemKey and the text
    // of the operator's key box, read at each refresh. Without them only the factory key is
    // told.
    void SetKeys(const uint8_t (&systemKey)[16], std::function<std::string()> givenKeyText);

  private:
    void LayItem(const QListWidgetItem* item);

    CardWallet& wallet_;
    QListWidget* Wallet = nullptr;
    QPushButton* LayButton = nullptr;
    QPushButton* TakeOffButton = nullptr;
    QLabel* OnReader = nullptr;
    QSpinBox* LiftAfter = nullptr;  // lift the card off after page write n; 0: never
    QLabel* KeyOnReader =
        nullptr;  // "key: factory", "key: mixed, page 44 given, the others factory", ...
    std::array<uint8_t, 16> systemKey_{};
    std::function<std::string()> givenKeyText_;
    DemoPageMap* PageMap = nullptr;
    DemoPageDecoding* PageDecoding = nullptr;
};

}  // namespace tessel
