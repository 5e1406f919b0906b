#pragma once

#include "ui/Seccion.h"

#include <QTimer>
#include <QWidget>

class BotonAvisos;
class Diario;
class Modelo;
class QBoxLayout;
class QLabel;
class TarjetaDispositivo;
class TarjetaRed;
class TiraAviso;

// The strip at the top of the window's detail column. Without an iPhone it
// is one line that says so; with one, on the home section it grows into the
// device card, the network card and the model's warnings, and on any other
// section it is one line with the iPhone's name and free space. The notices
// bell is always at its right, followed on the one-line forms by the title
// of the section shown.
class Cabecera : public QWidget
{
    Q_OBJECT
public:
    enum class Forma { sinIPhone, unaLinea, completa };

    Cabecera(Modelo &m, Diario &diario, QWidget *padre = nullptr);

    // The section the window shows: its title goes on the one-line forms, and
    // the home section gets the full header.
    void ponerSeccion(Seccion seccion);

    Forma forma() const;
    BotonAvisos *avisos() const { return campana; }

protected:
    void resizeEvent(QResizeEvent *evento) override;

private:
    void releer();
    // Without an iPhone, where the line is too narrow for the explanation
    // beside the fixed words, it goes on a line of its own under them.
    void acomodar();

    Modelo &m;
    bool resumen = true;
    Forma actual = Forma::sinIPhone;
    QTimer pendiente;
    QBoxLayout *fila;
    QBoxLayout *debajo;
    bool explicacionDebajo = false;

    QLabel *dibujo;
    QLabel *principal;
    QLabel *secundario;
    BotonAvisos *campana;
    QLabel *seccion;
    TarjetaDispositivo *dispositivo;
    TarjetaRed *red;
    TiraAviso *acceso;
    TiraAviso *copia;
};
