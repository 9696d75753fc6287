#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTableWidget>
#include <array>
#include <optional>

#include "window/demo_page_regions.h"

class QTableWidgetItem;

namespace tessel {

// The card on the demo reader, page by page: number and four bytes in hex, each page in the
// colour of its region, in four groups of twelve pages side by side so that the whole card
// fits the window at once. Pages that changed since the last look show bold.
class DemoPageMap final : public QTableWidget {
    Q_OBJECT

  public:
    explicit DemoPageMap(QWidget* parent = nullptr);

    // The pages of card `card` (nullopt: no card, or one with no pages to show). Bold marks
    // what differs from the last call, when it showed the same card.
    void ShowPages(std::optional<int> card, const std::optional<DemoPageImage>& pages);

    [[nodiscard]] QTableWidgetItem* NumberItem(int page) const;
    [[nodiscard]] QTableWidgetItem* BytesItem(int page) const;

  private:
    std::optional<int> shownCard_;
    std::array<QString, kDemoPageCount> shown_;
};

// Under the page map: what the pages of the card on the reader mean, decoded by the same code
// as `tessel-cli inspect`, one item a line ("auth0: 0x10: pages 16 and up need the key ...").
class DemoPageDecoding final : public QLabel {
    Q_OBJECT

  public:
    explicit DemoPageDecoding(QWidget* parent = nullptr);
    void ShowPages(const std::optional<DemoPageImage>& pages);
};

// The lines DemoPageDecoding shows for a card's pages: uid, the chip's pages, and the working
// record's facility and number or the programming record's format where the card holds one.
[[nodiscard]] QStringList DecodedPageLines(const DemoPageImage& image);

[[nodiscard]] QColor RegionColour(PageRegion region);
[[nodiscard]] QString RegionName(PageRegion region);

// The colours of the page map with their meanings, as a small panel of coloured labels.
[[nodiscard]] QWidget* MakePageLegend(QWidget* parent);

}  // namespace tessel
