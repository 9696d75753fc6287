#pragma once

#include <QColor>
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

[[nodiscard]] QColor RegionColour(PageRegion region);
[[nodiscard]] QString RegionName(PageRegion region);

// The colours of the page map with their meanings, as a small panel of coloured labels.
[[nodiscard]] QWidget* MakePageLegend(QWidget* parent);

}  // namespace tessel
