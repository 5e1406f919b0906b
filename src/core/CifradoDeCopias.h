#pragma once

#include <optional>

// What the pages say of a backup's encryption. The iPhone decides whether it
// encrypts (it keeps the switch, and another computer can set it); the
// keyring only tells whether the password is kept here. Until the iPhone has
// said, a kept password stands for encryption, as it is set here; without
// one, whether the backups are encrypted is not known, and no page says
// they are not.
enum class CifradoDeCopias {
    conClaveGuardada,   // the iPhone encrypts and the password is kept
    sinClaveGuardada,   // the iPhone encrypts and no password is kept
    sinCifrar,
    sinSaber,   // the selected iPhone has not said (not yet, or it could not be read) and no password is kept
};

// `conIPhone`: an iPhone is selected. With none there is nobody to ask, and
// no password kept means what it always has.
inline CifradoDeCopias cifradoDeCopias(std::optional<bool> cifraElIPhone, bool hayClave, bool conIPhone = true)
{
    if (cifraElIPhone == false)
        return CifradoDeCopias::sinCifrar;
    if (hayClave)
        return CifradoDeCopias::conClaveGuardada;
    if (cifraElIPhone == true)
        return CifradoDeCopias::sinClaveGuardada;
    return conIPhone ? CifradoDeCopias::sinSaber : CifradoDeCopias::sinCifrar;
}
