#pragma once

#include "core/Dispositivo.h"

#include <QWidget>

#include <functional>

class Modelo;
class QAbstractButton;

// Greets an iPhone connected for the first time and asks how to start: a
// full backup now, or working with the iPhone directly. Either answer
// records the iPhone as known, so it is greeted once.
class VistaBienvenida : public QWidget
{
    Q_OBJECT
public:
    // `alElegir` runs after either choice; the window closes the sheet with it.
    VistaBienvenida(const Dispositivo &dispositivo, Modelo &m, std::function<void()> alElegir,
                    QWidget *padre = nullptr);

    // One option card: the whole card is the button.
    static QAbstractButton *opcion(const QString &icono, const QString &titulo, const QString &texto,
                                   bool recomendado);

    static constexpr int ancho = 540;

    // The two choices, as the cards run them.
    void elegirCopia();
    void elegirSinCopia();

private:
    Dispositivo dispositivo;
    Modelo &m;
    std::function<void()> alElegir;
};
