#pragma once

#include "ui/vistas/ajustes/CajaAjustes.h"

#include <functional>

class FilaInterruptor;
class Preferencia;

// The switch of the menu-bar item. It only writes the setting
// "iconoEnLaBarra"; the application shows the item while that setting is on,
// and this switch follows the setting too, wherever it is written from.
// On a desktop without a system tray there is nowhere to show the item: the
// switch stays off and cannot be moved, and its line says why.
class IconoEnLaBarra : public CajaAjustes
{
    Q_OBJECT
public:
    explicit IconoEnLaBarra(QWidget *padre = nullptr);
    ~IconoEnLaBarra() override;

    FilaInterruptor *fila() const { return filaInterruptor; }

    static QString clave() { return QStringLiteral("iconoEnLaBarra"); }
    static const QString kSinBandeja;

    // Whether the desktop has a system tray; none goes back to asking Qt.
    static void ponerHayBandeja(std::function<bool()> pregunta);
    static bool hayBandeja();

private:
    Preferencia *preferencia;
    FilaInterruptor *filaInterruptor;
};
