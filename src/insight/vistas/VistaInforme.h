#pragma once

#include "core/Informe.h"

#include <QWidget>

#include <functional>

class Modelo;
class QPushButton;
class QToolButton;

// The sheet that shows one report: its heading, a grid of headline cards,
// blocks of bars and a note, and buttons that open the report's file or
// folder. It draws the report it was given and keeps no state of its own.
class VistaInforme : public QWidget
{
    Q_OBJECT
public:
    // `alCerrar` runs when the person closes the sheet; the model is used
    // only to show the report's folder.
    VistaInforme(Informe informe, Modelo &m, std::function<void()> alCerrar, QWidget *padre = nullptr);

    const Informe &informe() const { return datos; }
    bool oscuro() const;

    // Card columns that fit side by side in `ancho` pixels; never fewer than one.
    static int columnasPara(int ancho);
    // Said when the report's file is no longer there.
    static const QString kSinFichero;

    static constexpr int ancho = 720;
    static constexpr int alto = 620;
    static constexpr int margen = 26;
    static constexpr int espacioTarjetas = 12;

protected:
    void changeEvent(QEvent *evento) override;

private:
    QWidget *cabecera();
    QWidget *cuerpo();
    QWidget *pie();
    QWidget *rejillaDeTarjetas();
    QWidget *bloque(const Informe::BloqueBarras &b);
    void abrirFichero();
    void abrirCarpeta();
    void repintarColores();

    Informe datos;
    Modelo &m;
    std::function<void()> alCerrar;
};
