#pragma once

#include <string_view>

#include "personalisation/operations.h"

namespace tessel {

// Messages more than one operation shows.
inline constexpr std::string_view kKeyLengthWrong = "Не верная длинна ключа апликации ";
inline constexpr std::string_view kNoAccess = "Нет доступа к карте ";
inline constexpr std::string_view kInitializationCardFound = "Это карта инициализации ";
inline constexpr std::string_view kAuthenticationRefused = "Не удалось пройти аутентификацию. ";
inline constexpr std::string_view kWriteRefused = "Не удалось произвести запись ";
inline constexpr std::string_view kKeyChangeFailed = "Ошибка смены пароля ";
inline constexpr std::string_view kProtectFailed = "Не удалось защитить карту ";
inline constexpr std::string_view kCardMade = "Карта создана ";
// Identification of a card whose key write or protection stopped part way.
inline constexpr std::string_view kUnfinishedCard = "Карта не дописана ";

// The status-label convention, and how the operation ended.
inline Outcome Fail(const CardDesk& desk, std::string_view text,
                    LabelColour colour = LabelColour::Red) {
    desk.Panel.ShowOutcome(text, colour);
    return Outcome::Failure;
}

inline Outcome Succeed(const CardDesk& desk, std::string_view text) {
    desk.Panel.ShowOutcome(text, LabelColour::MoneyGreen);
    return Outcome::Success;
}

}  // namespace tessel
