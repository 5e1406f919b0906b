#pragma once

#include <optional>

// What the pages say of a backup's encryption. The iPhone decides whether it
// encrypts (it keeps the switch, and another computer can set it); the
// keyring only tells whether the password is kept here. Until the iPhone has
// said, a kept password stands for encryption, as it is set here.
enum class CifradoDeCopias {
    conClaveGuardada,   // the iPhone encrypts and the password is kept
    sinClaveGuardada,   // the iPhone encrypts and no password is kept
    sinCifrar,
};

inline CifradoDeCopias cifradoDeCopias(std::optional<bool> cifraElIPhone, bool hayClave)
{
    if (cifraElIPhone == false)
        return CifradoDeCopias::sinCifrar;
    if (hayClave)
        return CifradoDeCopias::conClaveGuardada;
    return cifraElIPhone == true ? CifradoDeCopias::sinClaveGuardada : CifradoDeCopias::sinCifrar;
}
