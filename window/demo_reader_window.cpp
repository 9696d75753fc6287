/*
 * Builds the demo reader window and keeps it in step with the card wallet. Laying a card, taking
 * it off and setting the keys each end in Refresh, which rebuilds the wallet list around the
 * selected id and redraws the reader line, key line, page map and decoding from the wallet's
 * state. The lift-off spin box talks to the wallet directly, and Refresh sets it back to 0 once
 * the wallet reports a lifted card. The key text is fetched anew at every refresh, so the key line
 * follows the operator's key box.
 */
#include "window/demo_reader_window.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <optional>

#include "personalisation/card_key_identity.h"
#include "personalisation/key_text.h"
#include "window/demo_card_wallet.h"
#include "window/demo_page_map.h"

namespace tessel {

namespace {

// The wallet entry that makes a fresh card rather than being one; card ids start at 1.
constexpr int kNewCardEntry = 0;

// Reads the id that Refresh stores under Qt::UserRole on each entry.
int IdOf(const QListWidgetItem* item) { return item->data(Qt::UserRole).toInt(); }

}  // namespace

DemoReaderWindow::DemoReaderWindow(CardWallet& wallet, QWidget* parent)
    : QWidget(parent, Qt::Window), wallet_(wallet) {
    setObjectName(QStringLiteral("DemoReader"));
    setWindowTitle(QStringLiteral("Demo reader"));

    Wallet = new QListWidget(this);
    Wallet->setObjectName(QStringLiteral("Wallet"));
    Wallet->setSelectionMode(QAbstractItemView::SingleSelection);
    LayButton = new QPushButton(QStringLiteral("Lay on reader"), this);
    LayButton->setObjectName(QStringLiteral("LayButton"));
    TakeOffButton = new QPushButton(QStringLiteral("Take off"), this);
    TakeOffButton->setObjectName(QStringLiteral("TakeOffButton"));
    OnReader = new QLabel(this);
    OnReader->setObjectName(QStringLiteral("OnReader"));
    PageMap = new DemoPageMap(this);
    PageDecoding = new DemoPageDecoding(this);
    LiftAfter = new QSpinBox(this);
    LiftAfter->setObjectName(QStringLiteral("LiftAfter"));
    // The minimum, 0, shows as the special text "never".
    LiftAfter->setRange(0, 99);
    LiftAfter->setSpecialValueText(QStringLiteral("never"));
    LiftAfter->setToolTip(
        QStringLiteral("Lift the card off the reader right after this many more page writes"));
    KeyOnReader = new QLabel(this);
    KeyOnReader->setObjectName(QStringLiteral("KeyOnReader"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(LayButton);
    buttons->addWidget(TakeOffButton);
    buttons->addWidget(new QLabel(QStringLiteral("Lift off after page write"), this));
    buttons->addWidget(LiftAfter);
    buttons->addStretch();
    auto* walletRow = new QHBoxLayout;
    walletRow->addWidget(Wallet, 1);
    walletRow->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Wallet"), this));
    layout->addLayout(walletRow);
    layout->addWidget(OnReader);
    layout->addWidget(KeyOnReader);
    layout->addWidget(PageMap);
    layout->addWidget(MakePageLegend(this));
    layout->addWidget(PageDecoding);

    connect(LayButton, &QPushButton::clicked, this, &DemoReaderWindow::LayClick);
    connect(TakeOffButton, &QPushButton::clicked, this, &DemoReaderWindow::TakeOffClick);
    // Only the user's changes reach the wallet: Refresh blocks this signal while it puts the box
    // back to 0.
    connect(LiftAfter, &QSpinBox::valueChanged, this,
            [this](int writes) { wallet_.LiftAfterWrites(writes); });
    connect(Wallet, &QListWidget::itemDoubleClicked, this, &DemoReaderWindow::LayItem);
    // Refresh sets a current entry each time, so the button is enabled after every rebuild.
    connect(Wallet, &QListWidget::itemSelectionChanged, this,
            [this] { LayButton->setEnabled(Wallet->currentItem() != nullptr); });
    // Fills the list first, since sizeHintForRow(0) needs a row to measure.
    Refresh();
    // Room for the starting cards and a few made in a session; more scroll.
    constexpr int kWalletRows = 6;
    // Six rows plus the frame above and below: rows of 20 pixels and a 1-pixel frame give 20 * 6 +
    // 2 = 122 pixels.
    Wallet->setFixedHeight(Wallet->sizeHintForRow(0) * kWalletRows + 2 * Wallet->frameWidth());
}

void DemoReaderWindow::LayClick() { LayItem(Wallet->currentItem()); }

void DemoReaderWindow::LayItem(const QListWidgetItem* item) {
    if (item == nullptr) return;
    const int id = IdOf(item);
    (void)wallet_.Lay(id == kNewCardEntry ? wallet_.NewUltralightC() : id);
    Refresh();
}

void DemoReaderWindow::TakeOffClick() {
    (void)wallet_.TakeOff();
    Refresh();
}

void DemoReaderWindow::SetKeys(const uint8_t (&systemKey)[16],
                               std::function<std::string()> givenKeyText) {
    std::copy(systemKey, systemKey + 16, systemKey_.begin());
    givenKeyText_ = std::move(givenKeyText);
    Refresh();
}

void DemoReaderWindow::Refresh() {
    // Without the blocker, setValue would emit valueChanged and pass the 0 on to LiftAfterWrites.
    if (wallet_.CollectLifted()) {
        const QSignalBlocker quiet(LiftAfter);
        LiftAfter->setValue(0);
    }
    const QListWidgetItem* current = Wallet->currentItem();
    // The id, not the item, outlives clear(): the entry with the same id becomes current again,
    // and if that card is no longer listed the new-card entry does.
    const int selected = current != nullptr ? IdOf(current) : kNewCardEntry;
    Wallet->clear();
    auto* fresh = new QListWidgetItem(QStringLiteral("New empty Ultralight C"), Wallet);
    fresh->setData(Qt::UserRole, kNewCardEntry);
    QListWidgetItem* keep = fresh;
    for (const CardWallet::Card& card : wallet_.InWallet()) {
        auto* entry = new QListWidgetItem(QString::fromStdString(card.Name), Wallet);
        entry->setData(Qt::UserRole, card.Id);
        if (card.Id == selected) keep = entry;
    }
    Wallet->setCurrentItem(keep);

    const std::optional<CardWallet::Card> card = wallet_.OnReader();
    const std::optional<DemoPageImage> pages = wallet_.PagesOnReader();
    QString onReader = QStringLiteral("On the reader: no card");
    if (card) {
        onReader = QStringLiteral("On the reader: %1").arg(QString::fromStdString(card->Name));
        // The reader's other cards only answer the select; they have no pages of the system.
        if (!pages) onReader += QStringLiteral(" (no pages to show)");
    }
    OnReader->setText(onReader);
    KeyBuffer systemKey;
    std::copy(systemKey_.begin(), systemKey_.end(), systemKey.Bytes);
    KeyBuffer givenKey;
    // Text that HexTextToBytes cannot read is ignored, and givenKey stays as it was constructed.
    if (givenKeyText_) (void)HexTextToBytes(givenKeyText_(), givenKey.Bytes);
    const std::optional<CardKeyIdentity> key = wallet_.KeyOnReader(systemKey.Bytes, givenKey.Bytes);
    // With no key identity the line is emptied.
    KeyOnReader->setText(key ? QString::fromStdString(DescribeCardKey(*key)) : QString());
    TakeOffButton->setEnabled(card.has_value());
    // The card id lets the map mark changed pages in bold only while the same card stays on the
    // reader.
    PageMap->ShowPages(card ? std::optional<int>(card->Id) : std::nullopt, pages);
    PageDecoding->ShowPages(pages);
}

}  // namespace tessel
