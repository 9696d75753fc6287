/*
 * Shows the demo card's pages as a fixed table and its decoded fields as a label, with a colour
 * legend. The table lays pages down kGroups pairs of columns (number, bytes), coloured by region.
 * ShowPages bolds the bytes that changed since the last call for the same card, so a button's
 * effect stands out. DecodedPageLines relies on the wallet's DemoCardContents to decide which
 * record fields are worth decoding.
 */
#include "window/demo_page_map.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidgetItem>

#include "window/demo_card_wallet.h"

namespace tessel {

namespace {

constexpr int kGroups = 4;
// Pages fill each column pair top to bottom before moving right. Page kRows + 1 lands in row 1,
// columns 2 and 3.
constexpr int kRows = kDemoPageCount / kGroups;
constexpr int kColumnsPerGroup = 2;
constexpr int kLegendColumns = 4;
const QString kMaskedBytes = QStringLiteral("** ** ** **");

constexpr PageRegion kLegendOrder[] = {
    PageRegion::Chip,          PageRegion::Marker,     PageRegion::ProgrammingRecord,
    PageRegion::WorkingRecord, PageRegion::Protection, PageRegion::CardKey,
    PageRegion::Free,
};

// Each byte is padded to two hex digits and the whole text is upper-cased, so {0x0a, 0xff, 0x00,
// 0x01} gives "0A FF 00 01".
QString BytesText(const std::array<uint8_t, 4>& bytes) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(bytes[0], 2, 16, QLatin1Char('0'))
        .arg(bytes[1], 2, 16, QLatin1Char('0'))
        .arg(bytes[2], 2, 16, QLatin1Char('0'))
        .arg(bytes[3], 2, 16, QLatin1Char('0'))
        .toUpper();
}

int RowOf(int page) { return page % kRows; }
int ColumnOf(int page) { return (page / kRows) * kColumnsPerGroup; }

}  // namespace

// Free and any value not listed fall through to white.
QColor RegionColour(PageRegion region) {
    switch (region) {
        case PageRegion::Chip:
            return {208, 208, 208};
        case PageRegion::Marker:
            return {255, 224, 138};
        case PageRegion::ProgrammingRecord:
            return {168, 208, 240};
        case PageRegion::WorkingRecord:
            return {184, 224, 176};
        case PageRegion::Protection:
            return {240, 176, 176};
        case PageRegion::CardKey:
            return {200, 176, 224};
        case PageRegion::Free:
            break;
    }
    return {255, 255, 255};
}

// Free and any value not listed fall through to the same text.
QString RegionName(PageRegion region) {
    switch (region) {
        case PageRegion::Chip:
            return QStringLiteral("UID, lock, OTP");
        case PageRegion::Marker:
            return QStringLiteral("marker");
        case PageRegion::ProgrammingRecord:
            return QStringLiteral("programming record");
        case PageRegion::WorkingRecord:
            return QStringLiteral("working record");
        case PageRegion::Protection:
            return QStringLiteral("AUTH0, AUTH1");
        case PageRegion::CardKey:
            return QStringLiteral("card key");
        case PageRegion::Free:
            break;
    }
    return QStringLiteral("not used by the system");
}

DemoPageMap::DemoPageMap(QWidget* parent)
    : QTableWidget(kRows, kGroups * kColumnsPerGroup, parent) {
    setObjectName(QStringLiteral("PageMap"));
    QStringList headers;
    // Each group repeats the pair of headers, giving kGroups * 2 columns in all.
    for (int group = 0; group < kGroups; ++group)
        headers << QStringLiteral("Page") << QStringLiteral("Bytes");
    setHorizontalHeaderLabels(headers);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Row height follows the fixed font's height plus two pixels, so rows stay tight without
    // clipping.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    for (int page = 0; page < kDemoPageCount; ++page) {
        const QColor colour = RegionColour(RegionOf(page));
        auto* number = new QTableWidgetItem(QString::number(page));
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* bytes = new QTableWidgetItem(kMaskedBytes);  // the widest text sizes the column
        for (QTableWidgetItem* item : {number, bytes}) {
            item->setBackground(colour);
            item->setForeground(QColor(Qt::black));
        }
        setItem(RowOf(page), ColumnOf(page), number);
        setItem(RowOf(page), ColumnOf(page) + 1, bytes);
    }
    // shownCard_ is still empty here, so nothing starts bold and every bytes cell starts blank.
    ShowPages(std::nullopt, std::nullopt);
    // The whole card, always: a map with a scroll bar hides what a button just did.
    resizeColumnsToContents();
    // Pinning the minimum to the size hint keeps any layout from squeezing the table below the
    // whole card.
    setMinimumSize(sizeHint());
}

QTableWidgetItem* DemoPageMap::NumberItem(int page) const {
    return item(RowOf(page), ColumnOf(page));
}

QTableWidgetItem* DemoPageMap::BytesItem(int page) const {
    return item(RowOf(page), ColumnOf(page) + 1);
}

// Bold marks a page only when the same card id is shown again and its text differs from the last
// call. For example, card 3 shown, then a write to one page, then ShowPages(3, ...) bolds just
// that page; ShowPages(4, ...) or a nullopt card bolds nothing. With no pages every cell is blank,
// and shown_ is updated for all pages either way.
void DemoPageMap::ShowPages(std::optional<int> card, const std::optional<DemoPageImage>& pages) {
    const bool sameCard = card.has_value() && card == shownCard_;
    for (int page = 0; page < kDemoPageCount; ++page) {
        QString text;
        if (pages) text = IsMaskedPage(page) ? kMaskedBytes : BytesText((*pages)[page]);
        QTableWidgetItem* bytes = BytesItem(page);
        QFont font = bytes->font();
        font.setBold(sameCard && text != shown_[page]);
        bytes->setFont(font);
        bytes->setText(text);
        shown_[page] = text;
    }
    shownCard_ = card;
}

// Lines come in a fixed order: uid, then facility and number or format, then the chip's own lines.
// Each is shown as "name: text".
QStringList DecodedPageLines(const DemoPageImage& image) {
    const CardPages pages = KnownPages(image);
    const ChipDecoding chip = DecodeChipPages(pages);
    std::vector<DecodedLine> lines;
    if (chip.Uid) lines.push_back({"uid", *chip.Uid});
    // What the wallet says the card holds, so that a record of zeros on an empty card is not
    // shown as facility 0, number 0.
    const std::string_view contents = DemoCardContents(image);
    // Only these three classifications have a working record worth decoding. Anything else,
    // including "empty", skips the facility and number lines.
    if (contents == "working card" || contents == "working record" ||
        contents == "marker and working record") {
        if (const std::optional<WorkingRecord> record = WorkingRecordOf(pages)) {
            lines.push_back({"facility", std::to_string(record->FacilityCode)});
            lines.push_back({"number", std::to_string(record->CardNumber)});
        }
    }
    if (contents == "programming card") {
        if (const std::optional<std::string> format = ProgrammingFormat(pages))
            lines.push_back({"format", *format});
    }
    for (DecodedLine& line : ChipLines(chip)) lines.push_back(std::move(line));

    QStringList shown;
    for (const DecodedLine& line : lines)
        shown << QString::fromUtf8(line.Name.data(), static_cast<qsizetype>(line.Name.size())) +
                     QStringLiteral(": ") + QString::fromStdString(line.Text);
    return shown;
}

DemoPageDecoding::DemoPageDecoding(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("PageDecoding"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Plain text keeps decoded values from being taken as rich-text markup, and the mouse can
    // select them for copying.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShowPages(std::nullopt);
}

void DemoPageDecoding::ShowPages(const std::optional<DemoPageImage>& pages) {
    // No pages empties the label.
    setText(pages ? DecodedPageLines(*pages).join(QLatin1Char('\n')) : QString());
}

// Entries fill the grid row by row, four per row. The seven regions take rows 0 and 1, and the
// last sits at row 1, column 3.
QWidget* MakePageLegend(QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("Legend"));
    auto* grid = new QGridLayout(legend);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    int index = 0;
    for (PageRegion region : kLegendOrder) {
        auto* entry = new QLabel(RegionName(region), legend);
        entry->setObjectName(QStringLiteral("LegendEntry"));
        entry->setFrameStyle(QFrame::Box | QFrame::Plain);
        entry->setContentsMargins(4, 1, 4, 1);
        QPalette palette = entry->palette();
        palette.setColor(QPalette::Window, RegionColour(region));
        palette.setColor(QPalette::WindowText, QColor(Qt::black));
        entry->setPalette(palette);
        entry->setAutoFillBackground(true);
        grid->addWidget(entry, index / kLegendColumns, index % kLegendColumns);
        ++index;
    }
    auto* note =
        new QLabel(QStringLiteral("** ** ** **  key bytes, never shown; bold: changed"), legend);
    note->setObjectName(QStringLiteral("LegendNote"));
    // Rounding up puts the note on the first row after the entries, row (7 + 3) / 4 = 2, spanning
    // all four columns.
    grid->addWidget(note, (index + kLegendColumns - 1) / kLegendColumns, 0, 1, kLegendColumns);
    return legend;
}

}  // namespace tessel
