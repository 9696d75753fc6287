/*
 * Models the reader's side of the serial link. Host bytes feed a FrameDecoder one at a time, and
 * each complete request is recorded and run by Execute against the card in the slot. The reply is
 * encoded into the output queue as Pending bytes, each tagged with a delay and the current baud
 * rate. Every public method takes Impl's single mutex, so a serving thread and code that swaps
 * cards see consistent state. Answer applies the configured faults around Execute, then any rate
 * switch and any card removal the exchange scheduled.
 */
#include "simulator/simulated_reader.h"

#include <algorithm>
#include <cstring>

#include "simulator/frame_codec.h"

namespace tessel::sim {

namespace {

// Request codes the reader answers; Execute gives any other code a bad-request status.
constexpr uint8_t kProbe = 0x00;
constexpr uint8_t kSwitchRate = 0x01;
constexpr uint8_t kGoodbye = 0x03;
constexpr uint8_t kResetField = 0x22;
constexpr uint8_t kHalt = 0x43;
constexpr uint8_t kSelect = 0x45;
constexpr uint8_t kPassThrough = 0x4A;
constexpr uint8_t kReadPages = 0x51;
constexpr uint8_t kWritePage = 0x52;

// Status codes, each sent as a reply's only data byte.
constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusSendAgain = 0x01;
constexpr uint8_t kStatusBadRequest = 0x02;
constexpr uint8_t kStatusCardSilent = 0x07;
constexpr uint8_t kStatusWritten = 0x55;

constexpr uint32_t kFastRate = 115200;
// A write request must carry exactly 17 data bytes, of which Execute uses the first five: the page
// number and four page bytes.
constexpr size_t kProbeLength = 40;
constexpr size_t kWriteLength = 17;

}  // namespace

struct SimulatedReader::Impl {
    mutable std::mutex mutex;
    uint32_t baud;
    std::array<uint8_t, 4> id;
    FrameDecoder decoder;
    std::deque<Pending> output;
    std::unique_ptr<SimulatedCard> card;
    // Countdowns for removing the card; -1 means nothing is scheduled.
    int takeCardAfter = -1;
    int takeCardAfterWrites = -1;
    // Set when the last scheduled write is accepted. The card moves to lifted only after that
    // write's reply is queued.
    bool liftAfterReply = false;
    std::unique_ptr<SimulatedCard> lifted;  // taken away by TakeCardAfterWrites, kept whole
    uint32_t pageWriteMs = 0;
    ReaderFaults faults;
    std::vector<Request> requests;

    // One reply being made: either data under the request's command or a status.
    struct Reply {
        uint8_t command = kStatusCommand;
        std::vector<uint8_t> data;
        uint32_t extraDelayMs = 0;
        // Non-zero when the reader must change to this rate once the reply is queued.
        uint32_t switchToBaud = 0;
    };

    static Reply Status(uint8_t status) {
        Reply r;
        r.data = {status};
        return r;
    }
    static Reply Data(uint8_t command, std::vector<uint8_t> data) {
        Reply r;
        r.command = command;
        r.data = std::move(data);
        return r;
    }

    // Builds a 40-byte answer. The 23-character name is cut to 20 bytes at offset 0, fixed bytes
    // go at 21 to 23 and the reader id at 32 to 35, and everything else stays zero.
    Reply ProbeAnswer() const {
        std::vector<uint8_t> answer(kProbeLength, 0);
        static constexpr char kName[] = "Tessel simulated reader";
        std::memcpy(answer.data(), kName, std::min(sizeof kName - 1, size_t{20}));
        answer[21] = 0x1C;
        answer[22] = 0x03;
        answer[23] = 0x00;
        std::copy(id.begin(), id.end(), answer.begin() + 32);
        return Data(kProbe, std::move(answer));
    }

    Reply Execute(uint8_t command, const std::vector<uint8_t>& data) {
        switch (command) {
            case kProbe:
                return ProbeAnswer();
            case kSwitchRate: {
                // Only the data 02 07 is accepted. The OK status still goes out at the old rate,
                // because Answer switches the rate only after queuing it.
                if (data != std::vector<uint8_t>{0x02, 0x07}) return Status(kStatusBadRequest);
                Reply r = Status(kStatusOk);
                r.switchToBaud = kFastRate;
                return r;
            }
            case kGoodbye:
                return Status(kStatusOk);
            case kResetField:
            // Answers OK even with an empty slot.
            case kHalt:
                if (card) card->Reset();
                return Status(kStatusOk);
            case kSelect: {
                // Exactly one data byte is required, but its value is not looked at.
                if (data.size() != 1) return Status(kStatusBadRequest);
                if (!card) return Status(kStatusCardSilent);
                std::vector<uint8_t> answer = card->SelectAnswer();
                if (answer.empty()) return Status(kStatusCardSilent);
                return Data(kSelect, std::move(answer));
            }
            case kPassThrough: {
                // The first data byte must be 01; everything after it is passed to the card as its
                // command.
                if (data.size() < 2 || data[0] != 0x01) return Status(kStatusBadRequest);
                if (!card) return Status(kStatusCardSilent);
                auto answer = card->Transceive(data.data() + 1, data.size() - 1);
                if (!answer) return Status(kStatusCardSilent);
                return Data(kPassThrough, std::move(*answer));
            }
            case kReadPages: {
                if (data.size() != 1) return Status(kStatusBadRequest);
                if (!card) return Status(kStatusCardSilent);
                auto pages = card->Read(data[0]);
                if (!pages) return Status(kStatusCardSilent);
                return Data(kReadPages, std::vector<uint8_t>(pages->begin(), pages->end()));
            }
            case kWritePage: {
                if (data.size() != kWriteLength) return Status(kStatusBadRequest);
                if (!card) return Status(kStatusCardSilent);
                const uint8_t bytes[4] = {data[1], data[2], data[3], data[4]};
                if (!card->Write(data[0], bytes)) return Status(kStatusCardSilent);
                // Only writes the card accepted count down. Reaching zero marks the card to be
                // lifted after this reply.
                if (takeCardAfterWrites > 0 && --takeCardAfterWrites == 0) {
                    takeCardAfterWrites = -1;
                    liftAfterReply = true;
                }
                Reply r = Status(kStatusWritten);
                // The page programming time is added to this reply's delay.
                r.extraDelayMs = pageWriteMs;
                return r;
            }
            default:
                return Status(kStatusBadRequest);
        }
    }

    // Only the frame's first byte carries the delay, so the whole frame arrives that long after
    // the previous output and then all at once. Every byte is tagged with the rate in force now.
    void Send(uint8_t sequence, const Reply& reply, uint32_t delayMs, bool corrupt) {
        const auto frame =
            EncodeFrame(sequence, reply.command, reply.data.data(), reply.data.size(), corrupt);
        for (size_t i = 0; i < frame.size(); ++i)
            output.push_back(Pending{frame[i], i == 0 ? delayMs : 0, baud});
    }

    void Answer(uint8_t sequence, uint8_t command, std::vector<uint8_t> data) {
        // Every decoded request is recorded, even when the reply is silenced or faulted.
        requests.push_back(Request{sequence, command, data});
        if (faults.Silent) return;
        // A resend status replaces execution, so the card is untouched and the exchange does not
        // count toward TakeCardAfter.
        if (faults.ResendRequests > 0) {
            --faults.ResendRequests;
            Send(sequence, Status(kStatusSendAgain), faults.ReplyDelayMs, false);
            return;
        }

        const Reply reply = Execute(command, data);
        uint32_t delay = faults.ReplyDelayMs + reply.extraDelayMs;
        if (faults.DropReplies > 0) {
            // The card still acted: only the answer is lost on the way back.
            --faults.DropReplies;
        } else {
            // A stale reply is the same reply sent first with sequence minus one (0 wraps to 255)
            // and carrying the delay. The real reply then follows with no delay of its own.
            if (faults.StaleReplies > 0) {
                --faults.StaleReplies;
                Send(static_cast<uint8_t>(sequence - 1), reply, delay, false);
                delay = 0;
            }
            // Corruption applies only to the reply with the current sequence number.
            const bool corrupt = faults.CorruptReplies > 0;
            if (corrupt) --faults.CorruptReplies;
            Send(sequence, reply, delay, corrupt);
        }
        // Clearing the decoder means a partial frame begun at the old rate is not completed at the
        // new one.
        if (reply.switchToBaud != 0) {
            baud = reply.switchToBaud;
            decoder.Reset();
        }
        // Lifting happens after the reply is queued, so the host still gets the write's status.
        // lifted keeps the card whole for TakeCard.
        if (liftAfterReply) {
            lifted = std::move(card);
            liftAfterReply = false;
        }
        // Counts every executed exchange, including those with dropped replies. At zero the card
        // is destroyed, not kept the way a lifted card is.
        if (takeCardAfter > 0 && --takeCardAfter == 0) {
            card.reset();
            takeCardAfter = -1;
        }
    }
};

SimulatedReader::SimulatedReader(uint32_t baud, std::array<uint8_t, 4> id)
    : impl_(std::make_shared<Impl>()) {
    impl_->baud = baud;
    impl_->id = id;
}

void SimulatedReader::Receive(const uint8_t* data, size_t length, uint32_t hostBaud) {
    std::lock_guard lock(impl_->mutex);
    if (hostBaud != impl_->baud) {
        // Bytes at the wrong rate arrive as noise; whatever frame was under way is lost too.
        impl_->decoder.Reset();
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        // Feed returns true only when a byte completes a frame; the decoder's accessors then
        // describe that frame.
        if (!impl_->decoder.Feed(data[i])) continue;
        const FrameDecoder& d = impl_->decoder;
        impl_->Answer(d.Sequence(), d.Command(),
                      std::vector<uint8_t>(d.Data(), d.Data() + d.DataLength()));
        // A switch of rate garbles what the host sent after the request at the old rate.
        if (hostBaud != impl_->baud) return;
    }
}

// Pops one byte in queue order; returns false when nothing is waiting.
bool SimulatedReader::TakeByte(Pending& out) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->output.empty()) return false;
    out = impl_->output.front();
    impl_->output.pop_front();
    return true;
}

void SimulatedReader::DiscardOutput() {
    std::lock_guard lock(impl_->mutex);
    impl_->output.clear();
}

uint32_t SimulatedReader::BaudRate() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->baud;
}

void SimulatedReader::SetBaudRate(uint32_t baud) {
    std::lock_guard lock(impl_->mutex);
    impl_->baud = baud;
    impl_->decoder.Reset();
}

void SimulatedReader::LayCard(std::unique_ptr<SimulatedCard> card) {
    std::lock_guard lock(impl_->mutex);
    // A card entering the field powers up idle.
    if (card) card->Reset();
    impl_->card = std::move(card);
    // Laying a card discards any card lifted earlier and cancels both countdowns.
    impl_->lifted.reset();
    impl_->takeCardAfter = -1;
    impl_->takeCardAfterWrites = -1;
}

std::unique_ptr<SimulatedCard> SimulatedReader::TakeCard() {
    std::lock_guard lock(impl_->mutex);
    impl_->takeCardAfter = -1;
    impl_->takeCardAfterWrites = -1;
    // With the slot empty, the lifted card is handed out, or null if there is none. Both
    // countdowns are cancelled either way.
    if (!impl_->card) return std::move(impl_->lifted);
    return std::move(impl_->card);
}

bool SimulatedReader::HasCard() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->card != nullptr;
}

void SimulatedReader::WithCard(const std::function<void(SimulatedCard*)>& f) {
    std::lock_guard lock(impl_->mutex);
    f(impl_->card.get());
}

void SimulatedReader::TakeCardAfter(int exchanges) {
    std::lock_guard lock(impl_->mutex);
    // Zero or a negative count destroys the card at once.
    if (exchanges <= 0) {
        impl_->card.reset();
        impl_->takeCardAfter = -1;
    } else {
        impl_->takeCardAfter = exchanges;
    }
}

void SimulatedReader::TakeCardAfterWrites(int writes) {
    std::lock_guard lock(impl_->mutex);
    // Zero or a negative count cancels the countdown.
    impl_->takeCardAfterWrites = writes > 0 ? writes : -1;
}

void SimulatedReader::SetPageWriteTime(uint32_t milliseconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->pageWriteMs = milliseconds;
}

void SimulatedReader::SetFaults(const ReaderFaults& faults) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults = faults;
}

ReaderFaults SimulatedReader::Faults() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->faults;
}

std::vector<SimulatedReader::Request> SimulatedReader::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void SimulatedReader::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace tessel::sim
