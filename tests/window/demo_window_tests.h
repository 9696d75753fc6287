#pragma once

#include <QObject>

// Qt's "private slots:" is not C++ that clang-format knows.
// clang-format off
namespace tessel::test {

class DemoWalletTest : public QObject {
    Q_OBJECT
private slots:
    void startingWallet();
    void layAndTakeOffMoveCards();
    void pageMapShowsRegionsAndMasksKeys();
    void operationsShowOnTheMap_data();
    void operationsShowOnTheMap();
    void pageDecodingIsTheInspections_data();
    void pageDecodingIsTheInspections();
};

class DemoDriveTest : public QObject {
    Q_OBJECT
private slots:
    void programmingCardSettingsComeBack();
    void aCardLiftedTooEarlyIsFinishedByPressingAgain();
};

}  // namespace tessel::test
// clang-format on
