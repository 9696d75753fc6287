#include "window/Unit1.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <exception>
#include <utility>
#include <vector>

#include "personalisation/card_layout.h"
#include "personalisation/key_text.h"
#include "ui_Unit1.h"
#include "window/label_colours.h"
#include "window/register_tab.h"

namespace tessel {

namespace {

constexpr uint8_t kProbeCommand = 0x00;
constexpr int kTimer2Interval = 1500;
constexpr int kPanel0Width = 300;
constexpr int kPanel1Width = 50;
constexpr int kPanelIndent = 2;
// An empty auto-sized label keeps this box, as the operators' original window did.
constexpr QSize kEmptyLabelSize(3, 13);

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The panels keep their widths; where the platform's font is wider than the one the window was
// laid out for, a text shrinks until it fits (down to a readable 6 points).
void FitFontToWidth(QLabel& panel) {
    QFont font = panel.parentWidget()->font();
    const int room = panel.contentsRect().width() - 2 * panel.margin() - panel.indent();
    while (QFontMetrics(font).horizontalAdvance(panel.text()) > room && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    panel.setFont(font);
}

QLabel* AddPanel(QStatusBar* bar, const char* name, int width) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedWidth(width);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A fixed small gap, as status panels have; QLabel's own default for a framed label is
    // half an 'x', too much for a 50-pixel panel.
    panel->setIndent(kPanelIndent);
    bar->addWidget(panel);
    return panel;
}

void ShowCritical(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, parent->windowTitle(), message);
}

}  // namespace

TForm1::TForm1(TVexaLib& lib, const Installation& settings, DatabaseRegister* issued,
               QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::Form1>()),
      lib_(lib),
      settings_(settings),
      errorBox_(ShowCritical),
      issued_(issued) {
    // The form's face, or one of its metrics where the platform lacks it, so that captions
    // fit the controls laid out for it.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    ui_->setupUi(this);

    // Designer cannot put widgets into status-bar panels, nor hold a timer.
    panel0_ = AddPanel(ui_->StatusBar1, "StatusBar1Panel0", kPanel0Width);
    panel1_ = AddPanel(ui_->StatusBar1, "StatusBar1Panel1", kPanel1Width);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kTimer2Interval);

    ui_->ComboBox2->addItem(QString::fromStdString(BytesToHexText(settings_.DefaultKey, 16)));
    ui_->ComboBox2->addItem(QString::fromStdString(BytesToHexText(kFactoryKey, 16)));
    ui_->ComboBox2->addItem(QString());
    ui_->ComboBox2->setCurrentIndex(0);

    connect(ui_->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui_->Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(ui_->Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(ui_->Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    if (issued_ != nullptr) {
        registerTab_ = new RegisterTab(*issued_, ui_->PageControl1);
        ui_->PageControl1->addTab(registerTab_, QStringLiteral("Журнал"));
        StartAtNextNumber();
        connect(ui_->Edit4, &QLineEdit::textEdited, this, &TForm1::StartAtNextNumber);
    }

    lib_.Form = this;
    // Finds the reader before the window first shows; the result shows in panel 0.
    (void)lib_.Execute(kProbeCommand, 0);
}

TForm1::~TForm1() {
    // The library outlives the window and says goodbye to the reader at program end.
    if (lib_.Form == static_cast<LinkView*>(this)) lib_.Form = nullptr;
}

void TForm1::SetErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

void TForm1::Button2Click() { Run(MakeInitializationCard); }
void TForm1::Button3Click() { Run(MakeProgrammingCard); }
void TForm1::Button1Click() { Run(MakeSystemCard); }
void TForm1::Button5Click() { Run(MakeWorkingCard); }
void TForm1::Button7Click() { Run(IdentifyCard); }
void TForm1::Button8Click() { Run(LoadProgrammingSettings); }
void TForm1::Button9Click() { Run(RemoveCard); }

void TForm1::Run(Operation operation) {
    try {
        IssueRegister& issues = issued_ != nullptr ? *issued_ : NoRegister();
        (void)operation(CardDesk{lib_, *this, settings_, issues});
        if (registerTab_ != nullptr) registerTab_->Refresh();
    } catch (const std::exception& error) {
        errorBox_(this, QString::fromUtf8(error.what()));
    } catch (...) {
        errorBox_(this, QString());
    }
}

void TForm1::Timer2Timer() {
    SetLabel2Text(QString());
    SetLabel2Colour(ClActiveBorder());
    Timer2->stop();
}

void TForm1::ShowLinkStatus(std::string_view text) {
    panel0_->setText(FromUtf8(text));
    ShowPortRefusals();
    // The search blocks the event loop, so each step is painted now or never.
    panel0_->repaint();
}

void TForm1::AddTraceLine(std::string_view line) { ui_->Memo1->appendPlainText(FromUtf8(line)); }

void TForm1::ShowOutcome(std::string_view text, LabelColour colour) {
    SetLabel2Text(FromUtf8(text));
    if (colour == LabelColour::Red) SetLabel2Colour(ClRed());
    if (colour == LabelColour::MoneyGreen) SetLabel2Colour(ClMoneyGreen());
    // A running timer keeps its interval: the label clears when the first message's time is up.
    if (!Timer2->isActive()) Timer2->start();
}

void TForm1::ShowCardNote(std::string_view text) {
    panel1_->setText(FromUtf8(text));
    FitFontToWidth(*panel1_);
}

void TForm1::ShowPortRefusals() {
    // The link texts stay as they are; why a port that is there did not open is told on
    // request, in the tooltip, without a box in the operator's way.
    const std::vector<std::string>& refusals = lib_.PortRefusals();
    QString tip;
    if (!refusals.empty()) {
        tip = QStringLiteral("Ports that could not be opened:");
        for (const std::string& refusal : refusals) tip += QLatin1Char('\n') + FromUtf8(refusal);
    }
    if (panel0_->toolTip() != tip) panel0_->setToolTip(tip);
}

void TForm1::ShowSettingsWarning(const QString& warning) {
    if (settingsWarning_ == nullptr) {
        settingsWarning_ = new QLabel(ui_->StatusBar1);
        settingsWarning_->setObjectName(QStringLiteral("StatusBar1SettingsWarning"));
        ui_->StatusBar1->addPermanentWidget(settingsWarning_);
    }
    settingsWarning_->setText(QStringLiteral("Файл настроек открыт другим"));
    settingsWarning_->setToolTip(warning);
}

std::string TForm1::KeyText() const { return ui_->ComboBox2->currentText().toStdString(); }

void TForm1::SetKeyText(std::string_view text) { ui_->ComboBox2->setEditText(FromUtf8(text)); }

std::string TForm1::FormatText() const { return ui_->ComboBox3->currentText().toStdString(); }

void TForm1::SelectFormat(int index) { ui_->ComboBox3->setCurrentIndex(index); }

std::string TForm1::FacilityText() const { return ui_->Edit4->text().toStdString(); }

void TForm1::SetFacilityText(std::string_view text) { ui_->Edit4->setText(FromUtf8(text)); }

int TForm1::CardNumber() const {
    // Text still being typed counts as what it shows; no number at all counts (and shows) as
    // 0, the nearest value in range.
    ui_->CSpinEdit1->interpretText();
    return ui_->CSpinEdit1->value();
}

void TForm1::SetCardNumber(int value) { ui_->CSpinEdit1->setValue(value); }

bool TForm1::IncrementNumber() const { return ui_->CheckBox1->isChecked(); }

void TForm1::StartAtNextNumber() {
    bool ok = false;
    const qulonglong facility = ui_->Edit4->text().trimmed().toULongLong(&ok);
    if (!ok) return;
    // Unreadable: the box keeps its number; the tab says why, and making a card would refuse.
    const std::optional<int> next = issued_->NextNumber(facility);
    if (next && *next <= ui_->CSpinEdit1->maximum()) ui_->CSpinEdit1->setValue(*next);
}

void TForm1::SetLabel2Text(const QString& text) {
    ui_->Label2->setText(text);
    if (text.isEmpty())
        ui_->Label2->resize(kEmptyLabelSize);
    else
        ui_->Label2->adjustSize();
}

void TForm1::SetLabel2Colour(const QColor& colour) {
    QPalette palette = ui_->Label2->palette();
    palette.setColor(ui_->Label2->backgroundRole(), colour);
    ui_->Label2->setPalette(palette);
    ui_->Label2->setAutoFillBackground(true);
}

}  // namespace tessel
