#pragma once

#include "photos/ElementoGaleria.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class Modelo;

// One item of the picker shown large: its name, kind, size and folder, the
// picture as large as the sheet allows, whether it is on the computer and how
// many files it has on the iPhone. It changes nothing; it only closes.
class VistaFotoGrande : public QWidget
{
    Q_OBJECT
public:
    VistaFotoGrande(const ElementoGaleria &elemento, const std::optional<QImage> &imagen, Modelo &m,
                    std::function<void()> alCerrar, QWidget *padre = nullptr);

    static constexpr int kAncho = 820;
    static constexpr int kAlto = 640;

    static QString lineaDeTipo(const ElementoGaleria &e);
    static QString cuentaDeArchivos(qsizetype n);
};
