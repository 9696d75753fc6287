// The operator's program: one window over the global reader library.

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "card/no_core_dumps.h"
#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "personalisation/printable_text.h"
#include "reader/platform_port.h"
#include "register/open_register.h"
#include "tessel_version.h"
#include "window/Unit1.h"
#include "window/demo_card_wallet.h"
#include "window/demo_reader.h"
#include "window/demo_reader_window.h"
#include "window/demo_wiring.h"
#include "window/stop_signals.h"

namespace {

void ShowError(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Tessel"), message);
}

// The wallet's window beside the operator's, following what each of its buttons does.
std::unique_ptr<tessel::DemoReaderWindow> ShowDemoWindow(tessel::CardWallet& wallet,
                                                         const QWidget& form) {
    auto demo = std::make_unique<tessel::DemoReaderWindow>(wallet);
    tessel::FollowOperatorWindow(form, *demo);
    constexpr int kGap = 16;
    demo->move(form.frameGeometry().right() + kGap, form.frameGeometry().top());
    demo->show();
    return demo;
}

int RunWindow(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Personalises MIFARE Ultralight C cards of the access-control system."));
    const QCommandLineOption help = parser.addHelpOption();
    // Handled in main, before the window system is needed; listed here for --help.
    parser.addOption(QCommandLineOption(QStringLiteral("version"),
                                        QStringLiteral("Print the version and exit.")));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Work with a simulated reader and a wallet of virtual cards."));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the installation settings from <file>."),
                                    QStringLiteral("file"));
    parser.addOption(demo);
    parser.addOption(config);
    // Unknown options and a missing file name end the program here with a message. Qt's own
    // message would repeat the argument as typed, escape sequences and all.
    if (!parser.parse(QApplication::arguments())) {
        const std::string message =
            "tessel: " + tessel::PrintableText(parser.errorText().toStdString());
#ifdef _WIN32
        ShowError(QString::fromStdString(message));
#else
        std::fprintf(stderr, "%s\n", message.c_str());
#endif
        return 1;
    }
    if (parser.isSet(help)) parser.showHelp(0);

    const tessel::SettingsResult loaded =
        tessel::LoadInstallationOrDefault(parser.value(config).toStdString());
    if (!loaded.Settings) {
        ShowError(QString::fromStdString(loaded.Error));
        return 1;
    }
    if (!loaded.Warning.empty())
        std::fprintf(stderr, "tessel: warning: %s\n", loaded.Warning.c_str());
    const tessel::Installation& settings = *loaded.Settings;
    if (!settings.Ports.empty()) tessel::UsePortList(settings.Ports);

    std::unique_ptr<tessel::DemoReader> demoReader;
    if (parser.isSet(demo)) {
        demoReader = std::make_unique<tessel::DemoReader>();
        if (!demoReader->Start()) {
            ShowError(QStringLiteral("The simulated reader could not get a pseudo-terminal."));
            return 1;
        }
    }

    // The demo shows the issuance register at work, in a file that goes with the program.
    std::string registerTarget = settings.Register;
    QTemporaryDir demoFolder;
    if (registerTarget.empty() && demoReader && demoFolder.isValid())
        registerTarget = demoFolder.filePath(QStringLiteral("demo-register.db")).toStdString();
    std::unique_ptr<tessel::DatabaseRegister> issued;
    if (!registerTarget.empty()) issued = tessel::OpenRegister(registerTarget);

    // Any quit by a signal waits for the card operation in hand.
    const tessel::StopSignals stopSignals([](int status) { QCoreApplication::exit(status); });
    tessel::TForm1 form(demoReader ? demoReader->Lib() : tessel::VexaLib, settings, issued.get());
    if (!loaded.Warning.empty()) form.ShowSettingsWarning(QString::fromStdString(loaded.Warning));
    form.show();
    std::unique_ptr<tessel::DemoReaderWindow> demoWindow;
    if (demoReader) {
        demoWindow = ShowDemoWindow(demoReader->Wallet(), form);
        const auto* keyBox = form.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        demoWindow->SetKeys(settings.SystemKey, [keyBox] {
            return keyBox != nullptr ? keyBox->currentText().toStdString() : std::string();
        });
    }
    const int status = app.exec();
    // While the simulated reader is still there to hear it.
    tessel::VexaLib.SayGoodbye();
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    tessel::ForbidCoreDumps();
    // Before the application object, which needs a display: packaging asks without one.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::fputs(TESSEL_VERSION "\n", stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessel"));
    try {
        if (const int status = RunWindow(app); status != 0) return status;
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QString());
    }
    return 0;
}
