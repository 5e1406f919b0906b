#pragma once

#include "ui/vistas/ajustes/CajaAjustes.h"

class FilaInterruptor;
class Preferencia;

// The switch of the menu-bar item. It only writes the setting
// "iconoEnLaBarra"; the application shows the item while that setting is on,
// and this switch follows the setting too, wherever it is written from.
class IconoEnLaBarra : public CajaAjustes
{
    Q_OBJECT
public:
    explicit IconoEnLaBarra(QWidget *padre = nullptr);
    ~IconoEnLaBarra() override;

    FilaInterruptor *fila() const { return filaInterruptor; }

    static QString clave() { return QStringLiteral("iconoEnLaBarra"); }

private:
    Preferencia *preferencia;
    FilaInterruptor *filaInterruptor;
};
