#pragma once

#include "tasks/InfoRed.h"
#include "ui/vistas/Tarjeta.h"

class QLabel;
class QWidget;

// The header's card of the selected iPhone's network: carrier and number,
// SIM and Wi-Fi, with a red line and border when something needs a look.
class TarjetaRed : public Tarjeta
{
    Q_OBJECT
public:
    explicit TarjetaRed(QWidget *padre = nullptr);

    void mostrar(const InfoRed &red);

    // Something about the network needs the user's attention: airplane mode,
    // no carrier or an unknown one, a SIM that is not ready, or Wi-Fi off.
    static bool hayAlgo(const InfoRed &red);
    static bool simLista(const InfoRed &red);
    static bool operadorMalo(const InfoRed &red);

private:
    // One fact: the symbol, then its title, value and optional extra line.
    struct Dato
    {
        QLabel *simbolo;
        QLabel *titulo;
        QLabel *valor;
        QLabel *extra;
    };

    Dato dato(const QString &nombre, const QString &titulo);
    void poner(Dato &d, const QString &simbolo, const QString &valor, const QString &extra, bool malo);

    QWidget *aviso;
    Dato operador;
    Dato sim;
    Dato wifi;
};
