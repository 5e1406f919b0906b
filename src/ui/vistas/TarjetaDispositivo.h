#pragma once

#include "core/Dispositivo.h"
#include "ui/vistas/Tarjeta.h"

class Medidor;
class Modelo;
class QComboBox;
class QLabel;

// The header's card of the selected iPhone: its name, model, iOS and
// capacity, the battery, free-space and battery-health gauges, and a picker
// when more than one iPhone is connected.
class TarjetaDispositivo : public Tarjeta
{
    Q_OBJECT
public:
    explicit TarjetaDispositivo(Modelo &m, QWidget *padre = nullptr);

    // Shows `d` with the model's battery health; `varios` shows the picker.
    void mostrar(const Dispositivo &d, bool varios);

    static constexpr int anchoSelector = 180;

private:
    void mostrarBateria(const Dispositivo &d);
    void mostrarEspacio(const Dispositivo &d);
    void mostrarSalud();
    void llenarSelector();

    Modelo &m;
    QLabel *nombre;
    QLabel *detalle;
    QComboBox *selector;
    Medidor *bateria;
    Medidor *espacio;
    Medidor *salud;
};
