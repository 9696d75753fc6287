#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"
#include "window/Unit1.h"

namespace tessel::test {

// The reader's id as it sends it; the status text shows it in reverse.
inline constexpr std::array<uint8_t, 4> kReaderId = {0x12, 0x34, 0x56, 0x78};

// The window over a reader library on in-process ports and a virtual clock, so that the
// search it runs at start-up over all 255 ports takes milliseconds.
class FormFixture {
  public:
    enum class Reader { None, OnCom3 };
    enum class Card { None, EmptyUltralightC };

    // `silentPorts` open but never answer, like a modem or a busy adapter.
    explicit FormFixture(Reader reader = Reader::OnCom3, Card card = Card::EmptyUltralightC,
                         const std::vector<uint32_t>& silentPorts = {},
                         const Installation& settings = DefaultInstallation(),
                         DatabaseRegister* issued = nullptr) {
        for (uint32_t number : silentPorts) port.AddSilentPort(number);
        if (reader == Reader::OnCom3) port.Attach(3, simulatedReader);
        if (card == Card::EmptyUltralightC)
            simulatedReader.LayCard(std::make_unique<sim::UltralightC>());
        form = std::make_unique<TForm1>(lib, settings, issued);
        form->SetErrorBox([this](QWidget*, const QString& message) { errors << message; });
    }

    template <typename T = QWidget>
    [[nodiscard]] T* Control(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QLabel* Label2() const { return Control<QLabel>("Label2"); }
    [[nodiscard]] QLabel* Panel0() const { return Control<QLabel>("StatusBar1Panel0"); }
    [[nodiscard]] QLabel* Panel1() const { return Control<QLabel>("StatusBar1Panel1"); }
    [[nodiscard]] QTimer* Timer2() const {
        return form->findChild<QTimer*>(QStringLiteral("Timer2"));
    }
    [[nodiscard]] QString Memo1Text() const {
        return Control<QPlainTextEdit>("Memo1")->toPlainText();
    }

    VirtualClock clock;
    sim::SimulatedPort port{clock};
    sim::SimulatedReader simulatedReader{115200, kReaderId};
    TVexaLib lib{port, clock};
    std::unique_ptr<TForm1> form;
    // Messages of the error box, in place of the modal dialog.
    QStringList errors;
};

}  // namespace tessel::test
