/*
 * Checks two cards from the factory functions. The card from MakeUltralightEv1 answers GET_VERSION
 * and reads and writes pages without authentication. The card from MakeClassicCard answers its
 * select and refuses everything else, and a clone of it gives the same select answer.
 */
#include <gtest/gtest.h>

#include "simulator/simulated_card.h"

namespace tessel::sim {
namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> Send(SimulatedCard& card, const Bytes& bytes) {
    return card.Transceive(bytes.data(), bytes.size());
}

TEST(UltralightEv1, AnswersGetVersionAndOpenReadsWithoutTripleDes) {
    auto card = MakeUltralightEv1();
    const Bytes select = card->SelectAnswer();
    ASSERT_EQ(select.size(), 10u);
    EXPECT_EQ(select[2], 0x00);
    EXPECT_EQ(Send(*card, {0x60}), (Bytes{0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x0B, 0x03}));

    const auto pages = card->Read(0);
    ASSERT_TRUE(pages.has_value());
    // Bytes 3 to 5 of the select answer must match the first three bytes of page 0.
    EXPECT_TRUE(std::equal(select.begin() + 3, select.begin() + 6, pages->begin()));
    const uint8_t data[4] = {9, 8, 7, 6};
    EXPECT_TRUE(card->Write(5, data));
    EXPECT_EQ(Send(*card, {0x30, 0x05}).value().at(0), 9);

    // The 0x1A 0x00 request gets no answer and leaves the card idle, so Read fails until Reset and
    // a new select.
    EXPECT_EQ(Send(*card, {0x1A, 0x00}), std::nullopt);
    EXPECT_EQ(card->Read(0), std::nullopt);
    card->Reset();
    ASSERT_FALSE(card->SelectAnswer().empty());
    EXPECT_TRUE(card->Read(0).has_value());
}

TEST(ClassicCard, AnswersTheSelectAndNothingElse) {
    auto card = MakeClassicCard();
    const Bytes select = card->SelectAnswer();
    EXPECT_EQ(select.size(), 7u);
    EXPECT_EQ(select[2], 0x08);
    EXPECT_EQ(Send(*card, {0x60}), std::nullopt);
    EXPECT_EQ(Send(*card, {0x1A, 0x00}), std::nullopt);
    EXPECT_EQ(card->Read(4), std::nullopt);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(card->Write(4, data));
    EXPECT_EQ(card->Clone()->SelectAnswer(), select);
}

}  // namespace
}  // namespace tessel::sim
