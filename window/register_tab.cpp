/*
 * Shows the issuance register as a read-only table filtered by facility and card number, and
 * exports the whole register to CSV. Each change of either filter box reruns Refresh, which
 * empties the table and refills it from DatabaseRegister::Rows, stopping at kShownRows. Export
 * writes the CSV header and then every row, with no filter, through WriteCsvLine. A failed
 * register read, in either path, shows the register's target and problem on a red label above the
 * table; a file that cannot be written shows its own message on that label.
 */
#include "window/register_tab.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "register/register_row.h"
#include "window/label_colours.h"

namespace tessel {

namespace {

// The newest rows the tab shows; the export always has them all.
constexpr int kShownRows = 1000;
// Must match both the count of comma-separated names in kRegisterCsvHeader and the fields Refresh
// lists per row.
constexpr int kColumns = 10;

QString ChooseCsvFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Экспорт журнала"),
                                        QStringLiteral("register.csv"),
                                        QStringLiteral("CSV (*.csv)"));
}

// A filter box's value; empty or not a number: no filter.
template <typename Integer>
std::optional<Integer> Filter(const QLineEdit* box) {
    bool ok = false;
    const qulonglong value = box->text().trimmed().toULongLong(&ok);
    // Text that is not a number, or an empty box, fails toULongLong; a value above the type's
    // maximum also gives no filter rather than wrapping, e.g. 3000000000 for int.
    if (!ok || value > static_cast<qulonglong>(std::numeric_limits<Integer>::max()))
        return std::nullopt;
    return static_cast<Integer>(value);
}

QLineEdit* FilterBox(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxLength(maxLength);
    return box;
}

}  // namespace

RegisterTab::RegisterTab(DatabaseRegister& issued, QWidget* parent)
    : QWidget(parent), issued_(issued), chooseFile_(ChooseCsvFile) {
    setObjectName(QStringLiteral("TabSheet3"));
    // At most 15 digits for facility and 5 for number keep any typed value within uint64_t and
    // int.
    facility_ = FilterBox(this, "RegisterFacility", 15);
    number_ = FilterBox(this, "RegisterNumber", 5);
    auto* exportButton = new QPushButton(QStringLiteral("Экспорт CSV..."), this);
    exportButton->setObjectName(QStringLiteral("RegisterExport"));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("RegisterProblem"));
    problem_->setWordWrap(true);
    problem_->hide();

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("RegisterTable"));
    // The export's header line gives the column titles, split at each comma.
    table_->setHorizontalHeaderLabels(QString::fromLatin1(kRegisterCsvHeader).split(u','));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Фасилити"), this), 0, 0);
    grid->addWidget(facility_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Номер карты"), this), 0, 2);
    grid->addWidget(number_, 0, 3);
    grid->addWidget(exportButton, 0, 5);
    grid->setColumnStretch(4, 1);
    grid->addWidget(problem_, 1, 0, 1, 6);
    grid->addWidget(table_, 2, 0, 1, 6);

    // Every keystroke in a filter box reruns the query.
    connect(facility_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(number_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
    Refresh();
}

void RegisterTab::Refresh() {
    RowFilter filter;
    filter.Facility = Filter<uint64_t>(facility_);
    filter.Number = Filter<int>(number_);
    table_->setRowCount(0);
    int shown = 0;
    // The callback keeps being called past kShownRows but adds nothing, so the read still runs to
    // the end and its result is known.
    const bool read = issued_.Rows(filter, true, [&](const RegisterRow& row) {
        if (shown == kShownRows) return;
        table_->insertRow(shown);
        // In the column order of kRegisterCsvHeader; the pointers are used only within this call.
        const std::string* fields[kColumns] = {
            &row.Time, &row.Station,  &row.User,   &row.Operation, &row.Kind,
            &row.Uid,  &row.Facility, &row.Number, &row.Format,    &row.Outcome};
        for (int c = 0; c < kColumns; ++c)
            table_->setItem(shown, c, new QTableWidgetItem(QString::fromStdString(*fields[c])));
        ++shown;
    });
    // A good read also hides a problem left by an earlier refresh or export.
    if (read) {
        problem_->hide();
    } else {
        ShowProblem();
    }
}

void RegisterTab::Export() {
    const QString path = chooseFile_(this);
    // An empty path, as on a cancelled dialog, writes nothing.
    if (path.isEmpty()) return;
    // From UTF-16, so that a folder with Cyrillic in its name (a Windows user's own) opens
    // on every system, not only where file names are UTF-8.
    std::ofstream out(std::filesystem::path(path.toStdU16String()),
                      std::ios::binary | std::ios::trunc);
    if (!out) {
        problem_->setText(QStringLiteral("Не удалось записать файл ") + path);
        problem_->show();
        return;
    }
    out << kRegisterCsvHeader << '\n';
    // Empty filter and false, unlike the table's query, so the file gets every row; a failed read
    // leaves the file with what was written before it.
    if (!issued_.Rows({}, false, [&](const RegisterRow& row) { WriteCsvLine(out, row); })) {
        ShowProblem();
        return;
    }
    // Flushing first makes a late write error show in the stream state checked next.
    out.flush();
    if (!out) {
        problem_->setText(QStringLiteral("Не удалось записать файл ") + path);
        problem_->show();
    }
}

void RegisterTab::ShowProblem() {
    problem_->setText(QStringLiteral("Журнал недоступен ") +
                      QString::fromStdString(issued_.Target() + ": " + issued_.Problem()));
    QPalette palette = problem_->palette();
    palette.setColor(problem_->backgroundRole(), ClRed());
    problem_->setPalette(palette);
    // A QLabel paints no background of its own; without auto-fill the red palette would not show.
    problem_->setAutoFillBackground(true);
    problem_->show();
}

}  // namespace tessel
