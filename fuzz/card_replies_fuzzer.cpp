// The card layer against reader replies of any length and content: select, the search's probe,
// reads, pass-through, authentication, card preparation and the seven operations.
//
// Input: three header bytes, then the reader's answers (see AnsweringPort):
//   0: what to run (modulo 14, see kRuns)   1: the page to read, or the number of card bytes
//   to pass through (modulo 24)   2: FrameSequence before the run
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "card/prepare_card.h"
#include "card/vexa_lib.h"
#include "fuzz/answering_port.h"
#include "fuzz/require.h"
#include "personalisation/installation.h"
#include "personalisation/operations.h"

namespace {

using tessel::fuzz::AnsweringPort;
using tessel::fuzz::Require;

constexpr size_t kHeader = 3;
constexpr uint32_t kMaxReplyData = 508;

enum Run : uint8_t {
    kSelect,
    kSearch,
    kReadPages,
    kCheckedRead,
    kTransceive,
    kAuthenticate,
    kPrepare,
    kFirstOperation,
    kRuns = kFirstOperation + 7,
};

class FixedRandom final : public tessel::RandomSource {
  public:
    bool Fill(uint8_t* out, size_t length) override {
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(0x5A ^ (i * 29));
        return true;
    }
};

// The operator's fields as plain values; counts the outcomes shown.
class CountingPanel final : public tessel::OperatorPanel {
  public:
    int Outcomes = 0;
    std::string Key = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    std::string Format = "Wiegand-34";
    std::string Facility = "123456";
    int Number = 42;

    void ShowOutcome(std::string_view, tessel::LabelColour) override { ++Outcomes; }
    void ShowCardNote(std::string_view) override {}
    std::string KeyText() const override { return Key; }
    void SetKeyText(std::string_view text) override { Key = text; }
    std::string FormatText() const override { return Format; }
    void SelectFormat(int index) override { Format = std::to_string(index); }
    std::string FacilityText() const override { return Facility; }
    void SetFacilityText(std::string_view text) override { Facility = text; }
    int CardNumber() const override { return Number; }
    void SetCardNumber(int value) override { Number = value; }
    bool IncrementNumber() const override { return true; }
};

class NullView final : public tessel::LinkView {
  public:
    void ShowLinkStatus(std::string_view) override {}
    void AddTraceLine(std::string_view line) override {
        Require(line.size() <= 8 + 3 * tessel::TReaderLink::kBufferSize,
                "trace lines stay in bounds");
    }
};

// A reply the link must take as the data answer to the request.
bool Usable(const AnsweringPort::Exchange& e) {
    return e.Answered && e.Intact && e.ReplyCommand == e.Command &&
           e.ReplyData.size() <= kMaxReplyData;
}

// A status reply that Execute takes as success, leaving the previous data reply in Reply.
bool Acknowledged(const AnsweringPort::Exchange& e) {
    return e.Answered && e.Intact && e.ReplyCommand == 0x2A && e.ReplyData.size() == 1 &&
           (e.ReplyData[0] == 0 || e.ReplyData[0] == 0x55);
}

const AnsweringPort::Exchange* Last(const AnsweringPort& port, uint8_t command) {
    const auto& all = port.Exchanges();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->Command == command) return &*it;
    return nullptr;
}

const AnsweringPort::Exchange* LastDataReply(const AnsweringPort& port) {
    const auto& all = port.Exchanges();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (Usable(*it)) return &*it;
    return nullptr;
}

// A status of 0 or 0x55 counts as success and leaves the previous data reply in Reply, so the
// select answer the card record comes from is the last data reply taken, whatever its command.
void CheckSelected(const tessel::TVexaLib& lib, const AnsweringPort& port) {
    const AnsweringPort::Exchange* select = Last(port, 0x45);
    const bool acknowledged = select != nullptr && (Usable(*select) || Acknowledged(*select));
    Require(acknowledged, "a card counts as selected only when the reader acknowledged the select");
    const AnsweringPort::Exchange* reply = LastDataReply(port);
    Require(reply != nullptr && reply->ReplyData.size() >= 7,
            "a card counts as selected only with a select answer of 7 bytes or more");
    const auto& answer = reply->ReplyData;
    Require(lib.Card.Selected == 1 && lib.Card.CardType == answer[2] &&
                lib.Card.UidLength == static_cast<uint8_t>(answer.size() - 3),
            "the card record is the select answer's");
    const size_t uid = std::min<size_t>(answer.size() - 3, sizeof lib.Card.Uid);
    Require(std::memcmp(lib.Card.Uid, answer.data() + 3, uid) == 0,
            "the UID is the select answer's");
}

// The probe counts when the reader answers at 115200 with 40 bytes holding 1C 03 00 at 21-23;
// a bare acknowledgement counts too, with the data reply taken before it.
void CheckReaderFound(const tessel::TVexaLib& lib, const AnsweringPort& port) {
    const std::vector<uint8_t>* lastData = nullptr;
    bool found = false;
    for (const auto& e : port.Exchanges()) {
        if (e.Command == 0x00 && e.Baud == 115200) {
            const std::vector<uint8_t>* answer = Usable(e)         ? &e.ReplyData
                                                 : Acknowledged(e) ? lastData
                                                                   : nullptr;
            if (answer != nullptr) {
                const auto& d = *answer;
                if (d.size() == 40 && d[21] == 0x1C && d[22] == 0x03 && d[23] == 0x00 &&
                    lib.ReaderId[0] == d[35] && lib.ReaderId[1] == d[34] &&
                    lib.ReaderId[2] == d[33] && lib.ReaderId[3] == d[32])
                    found = true;
            }
        }
        if (Usable(e)) lastData = &e.ReplyData;
    }
    Require(found, "a reader is found only on a 40-byte probe answer with 1C 03 00 at 115200");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const uint8_t run = data[0] % kRuns;
    const uint8_t param = data[1];

    tessel::VirtualClock clock;
    AnsweringPort port(clock, data + kHeader, size - kHeader);
    FixedRandom random;
    NullView view;
    CountingPanel panel;
    const tessel::Installation settings = tessel::DefaultInstallation();
    tessel::TVexaLib lib(port, clock, random);
    lib.Form = &view;
    tessel::FrameSequence = data[2];
    tessel::FailCount = 0;
    if (run != kSearch) (void)port.Open(1);

    switch (run) {
        case kSelect: {
            const uint8_t status = lib.SelectCard();
            if (status == 0)
                CheckSelected(lib, port);
            else
                Require(status == 6 && lib.Card.Selected == 0,
                        "a failed select is 6 and leaves no card");
            break;
        }
        case kSearch:
            (void)lib.Execute(0x00, 0);
            if (lib.PortOpen()) CheckReaderFound(lib, port);
            break;
        case kReadPages: {
            uint8_t out[16];
            (void)lib.ReadPages(param, out);
            break;
        }
        case kCheckedRead:
            lib.Card.Selected = 1;
            if (lib.CheckedRead(param) != 0)
                Require(lib.Card.Selected == 0, "a failed read deselects");
            break;
        case kTransceive: {
            uint8_t bytes[24];
            for (uint8_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(0x60 + i);
            uint8_t answer[32];
            (void)lib.Transceive(bytes, param % sizeof bytes, answer);
            break;
        }
        case kAuthenticate: {
            static constexpr uint8_t kKey[16] = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                                                 0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};
            if (lib.AuthenticateCard(kKey) == 0) {
                const AnsweringPort::Exchange* second = Last(port, 0x4A);
                Require(second != nullptr && second->Request.size() == 18 &&
                            second->Request[1] == 0xAF && Usable(*second) &&
                            second->ReplyData.size() >= 9,
                        "authenticated only on an answer to the second pass");
            }
            break;
        }
        case kPrepare: {
            const uint8_t result = tessel::PrepareCard(lib, panel);
            Require(panel.Outcomes == (result == 0 ? 0 : 1), "a failed preparation says so once");
            if (result == 0) {
                CheckSelected(lib, port);
                // The type is judged at the first select; the second only selects again.
                // (That first select may itself have been a bare acknowledgement of an older
                // reply.)
                bool ultralight = false;
                for (const auto& e : port.Exchanges()) {
                    if (e.Command == 0x4A) break;
                    if (Usable(e) && e.ReplyData.size() >= 7) ultralight = e.ReplyData[2] == 0;
                }
                Require(ultralight, "only the Ultralight family is prepared");
                bool silentToVersion = false;
                for (const auto& e : port.Exchanges()) {
                    if (e.Command == 0x4A && e.Request.size() == 2 && e.Request[1] == 0x60 &&
                        e.Answered && e.Intact && e.ReplyCommand == 0x2A &&
                        e.ReplyData.size() == 1 && (e.ReplyData[0] == 6 || e.ReplyData[0] == 7))
                        silentToVersion = true;
                }
                Require(silentToVersion, "an Ultralight C is known by its silence to GET_VERSION");
            }
            break;
        }
        default: {
            static constexpr tessel::Outcome (*kOperations[7])(const tessel::CardDesk&) = {
                tessel::MakeInitializationCard,
                tessel::MakeProgrammingCard,
                tessel::MakeSystemCard,
                tessel::MakeWorkingCard,
                tessel::IdentifyCard,
                tessel::LoadProgrammingSettings,
                tessel::RemoveCard,
            };
            (void)kOperations[run - kFirstOperation](tessel::CardDesk{lib, panel, settings});
            Require(panel.Outcomes == 1, "every operation ends with exactly one message");
            break;
        }
    }
    Require(lib.ReplyLength <= kMaxReplyData, "a reply holds at most 508 data bytes");
    // The reader library says goodbye on its way out; the port goes first so it says it to no one.
    port.Close();
    return 0;
}
