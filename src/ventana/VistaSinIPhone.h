#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class BarraFina;
class QPushButton;

// Shown in place of a section that needs an iPhone while none is selected:
// a cable, "Buscando tu iPhone…" with a busy bar while a visible search runs,
// else "No veo ningún iPhone", how to connect it and a button to look again.
class VistaSinIPhone : public QWidget
{
    Q_OBJECT
public:
    VistaSinIPhone(bool buscando, std::function<void()> reintentar, QWidget *padre = nullptr);

    bool buscando() const { return enBusqueda; }
    void ponerBuscando(bool buscando);

private:
    bool enBusqueda = false;
    std::function<void()> reintentar;
    QLabel *titulo;
    BarraFina *progreso;
    QLabel *pista;
    QPushButton *boton;
};
