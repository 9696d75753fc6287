#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "personalisation/operations.h"
#include "personalisation/operator_panel.h"
#include "reader/link_view.h"
#include "register/database_register.h"

class QLabel;
class QTimer;

namespace Ui {
class Form1;
}

namespace tessel {

// The operator's window: the link texts and trace of the reader library, the operator panel
// of the card operations, and the seven buttons that run them.
class RegisterTab;

class TForm1 final : public QMainWindow, public LinkView, public OperatorPanel {
    Q_OBJECT

  public:
    // Shows an error that escaped a handler, in place of the toolkit's default handler.
    using ErrorBox = std::function<void(QWidget* parent, const QString& message)>;

    // Builds the controls, becomes the library's view and looks for the reader; the window
    // is ready to show when the search is over. With an issuance register the operations
    // report to it, and the tab "Журнал" shows it.
    TForm1(TVexaLib& lib, const Installation& settings, DatabaseRegister* issued = nullptr,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Tells, once, without a box in the operator's way, that the settings file is readable by
    // others: a short note in the status bar with the whole warning as its tooltip.
    void ShowSettingsWarning(const QString& warning);

    // Tests observe the box instead of answering a modal dialog.
    void SetErrorBox(ErrorBox box);

    void Button2Click();
    void Button3Click();
    void Button1Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Timer2Timer();

    // LinkView
    void ShowLinkStatus(std::string_view text) override;
    void AddTraceLine(std::string_view line) override;

    // OperatorPanel
    void ShowOutcome(std::string_view text, LabelColour colour) override;
    void ShowCardNote(std::string_view text) override;
    [[nodiscard]] std::string KeyText() const override;
    void SetKeyText(std::string_view text) override;
    [[nodiscard]] std::string FormatText() const override;
    void SelectFormat(int index) override;
    [[nodiscard]] std::string FacilityText() const override;
    void SetFacilityText(std::string_view text) override;
    [[nodiscard]] int CardNumber() const override;
    void SetCardNumber(int value) override;
    [[nodiscard]] bool IncrementNumber() const override;

  private:
    using Operation = Outcome (*)(const CardDesk&);
    // Runs one card operation to its end; nothing it throws leaves the handler.
    void Run(Operation operation);
    void SetLabel2Text(const QString& text);
    void SetLabel2Colour(const QColor& colour);
    void ShowPortRefusals();
    // The card-number box at the next free number for the facility code in Edit4.
    void StartAtNextNumber();

    std::unique_ptr<Ui::Form1> ui_;
    TVexaLib& lib_;
    const Installation settings_;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* settingsWarning_ = nullptr;
    QTimer* Timer2 = nullptr;
    ErrorBox errorBox_;
    DatabaseRegister* issued_ = nullptr;
    RegisterTab* registerTab_ = nullptr;
};

}  // namespace tessel
