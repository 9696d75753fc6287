/*
 * Opens a card left by an interrupted making run, trying the factory-key mixes first and then the
 * given key alone.
 */
#include "personalisation/unfinished_card.h"

#include "card/prepare_card.h"
#include "personalisation/card_key_identity.h"

namespace tessel {

bool OpenUnfinishedCard(const CardDesk& desk, const uint8_t (&key)[16]) {
    TVexaLib& lib = desk.Lib;
    CardKeyIdentity found;
    const bool opened = OpenWithFactoryMix(lib, key, KeyName::Given, MixSet::All, found) ||
                        (ReselectCard(lib) && lib.AuthenticateCard(key) == 0);
    // Authenticating is not enough: a card whose AUTH0 protects pages is still refused.
    return opened && !CardIsProtected(lib);
}

}  // namespace tessel
