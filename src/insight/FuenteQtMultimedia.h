#pragma once

#include "insight/FuenteVideo.h"

#include <memory>

class MotorCaptura;

// The desktop's video inputs through Qt Multimedia, which the media module
// brings the first time any of them is asked for, on the worker. Built on the
// GUI thread; the module's objects are made, and live, on the worker it has
// been moved to. Without the module it shows nothing and says why.
class FuenteQtMultimedia : public FuenteVideo
{
    Q_OBJECT
public:
    FuenteQtMultimedia();
    ~FuenteQtMultimedia() override;

    std::optional<QString> impedimento() override;
    QList<EntradaVideo> entradas() override;
    std::optional<QString> montar(const EntradaVideo &entrada) override;
    void parar() override;
    std::optional<QString> grabar(const QString &ruta) override;
    void pararGrabacion() override;
    QString extension() override;
    void cerrar() override;

private:
    // The module's capture, loaded on the first call; null when it cannot be.
    MotorCaptura *motorCargado();

    std::unique_ptr<MotorCaptura> motor;
    bool probado = false;
    QString falta;   // why the module could not be loaded
};
