// The operator's program: one window over the global reader library.

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <string>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "reader/platform_port.h"
#include "register/open_register.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_reader.h"
#include "window/Unit1.h"
#include "window/demo_card_wallet.h"
#include "window/demo_reader_window.h"
#include "window/demo_wiring.h"

namespace {

void ShowError(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Tessel"), message);
}

// A simulated reader with an empty Ultralight C from its wallet of virtual cards, served on a
// pseudo-terminal so that the program finds it through its ordinary serial ports, exactly as
// it finds a real reader.
class DemoReader {
  public:
    DemoReader() : server_(reader_), wallet_(reader_) {
        (void)wallet_.Lay(wallet_.NewUltralightC());
    }
    [[nodiscard]] bool Start() { return server_.Start(); }
    [[nodiscard]] const std::string& Path() const { return server_.Path(); }
    [[nodiscard]] tessel::CardWallet& Wallet() { return wallet_; }

  private:
    tessel::sim::SimulatedReader reader_;
    tessel::sim::PtyReaderServer server_;
    tessel::CardWallet wallet_;
};

// The wallet's window beside the operator's, following what each of its buttons does.
std::unique_ptr<tessel::DemoReaderWindow> ShowDemoWindow(tessel::CardWallet& wallet,
                                                         const QWidget& form) {
    auto demo = std::make_unique<tessel::DemoReaderWindow>(wallet);
    tessel::FollowOperatorButtons(form, *demo);
    constexpr int kGap = 16;
    demo->move(form.frameGeometry().right() + kGap, form.frameGeometry().top());
    demo->show();
    return demo;
}

int RunWindow(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Personalises MIFARE Ultralight C cards of the access-control system."));
    parser.addHelpOption();
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Work with a simulated reader and a wallet of virtual cards."));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read the installation settings from <file>."),
                                    QStringLiteral("file"));
    parser.addOption(demo);
    parser.addOption(config);
    // Unknown options and a missing file name end the program here with a message.
    parser.process(app);

    const tessel::SettingsResult loaded =
        tessel::LoadInstallationOrDefault(parser.value(config).toStdString());
    if (!loaded.Settings) {
        ShowError(QString::fromStdString(loaded.Error));
        return 1;
    }
    const tessel::Installation& settings = *loaded.Settings;
    if (!settings.Ports.empty()) tessel::UsePortList(settings.Ports);

    std::unique_ptr<DemoReader> demoReader;
    if (parser.isSet(demo)) {
        demoReader = std::make_unique<DemoReader>();
        if (!demoReader->Start()) {
            ShowError(QStringLiteral("The simulated reader could not get a pseudo-terminal."));
            return 1;
        }
        tessel::UsePortList({demoReader->Path()});
    }

    // The demo shows the issuance register at work, in a file that goes with the program.
    std::string registerTarget = settings.Register;
    QTemporaryDir demoFolder;
    if (registerTarget.empty() && demoReader && demoFolder.isValid())
        registerTarget = demoFolder.filePath(QStringLiteral("demo-register.db")).toStdString();
    std::unique_ptr<tessel::DatabaseRegister> issued;
    if (!registerTarget.empty()) issued = tessel::OpenRegister(registerTarget);

    tessel::TForm1 form(tessel::VexaLib, settings, issued.get());
    form.show();
    std::unique_ptr<tessel::DemoReaderWindow> demoWindow;
    if (demoReader) demoWindow = ShowDemoWindow(demoReader->Wallet(), form);
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessel"));
    try {
        if (RunWindow(app) != 0) return 1;
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QString());
    }
    return 0;
}
