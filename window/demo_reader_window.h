#pragma once

#include <QWidget>

class QLabel;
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

  private:
    void LayItem(const QListWidgetItem* item);

    CardWallet& wallet_;
    QListWidget* Wallet = nullptr;
    QPushButton* LayButton = nullptr;
    QPushButton* TakeOffButton = nullptr;
    QLabel* OnReader = nullptr;
    DemoPageMap* PageMap = nullptr;
    DemoPageDecoding* PageDecoding = nullptr;
};

}  // namespace tessel
