#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "register/database_register.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace tessel {

// The tab "Журнал": the issuance register newest first, filtered by facility code or card
// number, and its export to a CSV file for a controller's enrolment.
class RegisterTab final : public QWidget {
    Q_OBJECT

  public:
    // Where the export goes; empty: not exported.
    using FileChooser = std::function<QString(QWidget* parent)>;

    RegisterTab(DatabaseRegister& issued, QWidget* parent = nullptr);

    // Tests choose the file in place of the dialog.
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Reads the register again, with the filter as typed.
    void Refresh();
    void Export();

  private:
    void ShowProblem();

    DatabaseRegister& issued_;
    QLineEdit* facility_ = nullptr;
    QLineEdit* number_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* problem_ = nullptr;
    FileChooser chooseFile_;
};

}  // namespace tessel
