#pragma once

#include "insight/FuenteVideo.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The desktop's video inputs as the media module drives them
// (CapturaQtMultimedia), behind FuenteQtMultimedia: the module brings Qt
// Multimedia the first time the screen page looks for the iPhone, and the
// window starts without it. Made and called on the capture's worker only.
class MotorCaptura
{
public:
    // How the module's objects report back, on the worker, as they happen.
    struct Avisos
    {
        std::function<void(const QImage &)> fotograma;
        // Whether a new picture would be taken now: while the window has not
        // taken the last one, none is made (a film picture is 8 MB at 1080p).
        std::function<bool()> quiereFotograma;
        std::function<void(const QString &error, const QString &ruta)> grabacionTerminada;
        std::function<void(const QString &motivo)> perdida;
        // After cerrar(), once a running recording has closed its file.
        std::function<void()> cerrado;
    };

    virtual ~MotorCaptura() = default;

    // As FuenteVideo's functions of the same names.
    virtual QList<EntradaVideo> entradas() = 0;
    virtual std::optional<QString> montar(const EntradaVideo &entrada) = 0;
    virtual void parar() = 0;
    virtual std::optional<QString> grabar(const QString &ruta) = 0;
    virtual void pararGrabacion() = 0;
    virtual QString extension() = 0;
    // Stops the picture, lets a running recording end and then says cerrado.
    virtual void cerrar() = 0;
};
