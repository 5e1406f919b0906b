/*
 * Serves the accent colours and gradients, and the logo from one process-wide record guarded by a
 * mutex. Asking whether a logo exists tries the cheapest answer first: the folder known to hold
 * reduced pictures, then the outcome of an earlier read, and last a read of the file. Forgetting
 * the logo clears all of these.
 */
#include "ui/Marca.h"

#include "core/Color.h"
#include "platform/Entorno.h"

#include <QImageReader>

#include <mutex>

namespace {

struct Logo
{
    std::mutex cerrojo;
    // Set after an attempt whatever its outcome, so a missing or unreadable file is not tried
    // again at every call.
    bool leido = false;
    std::optional<QImage> imagen;
    // The resources folder whose reduced pictures were found, if any.
    QString hechoEn;
};

Logo &logoCompartido()
{
    static Logo l;
    return l;
}

std::optional<QImage> leerLogo()
{
    // Read as the PNG it is: left to guess, the reader loads every image
    // plugin Qt has (and their libraries) to ask each one, at start.
    QImageReader lector(Entorno::recursos() + QStringLiteral("/logo.png"), "png");
    lector.setAutoDetectImageFormat(false);
    QImage imagen = lector.read();
    if (imagen.isNull())
        return std::nullopt;
    return imagen;
}

} // namespace

QColor Marca::azul()
{
    static const QColor c = Color::hex(0x4B86FF);
    return c;
}

QColor Marca::violeta()
{
    static const QColor c = Color::hex(0x9166FF);
    return c;
}

QColor Marca::fondo()
{
    static const QColor c = Color::hex(0x05060D);
    return c;
}

QLinearGradient Marca::gradiente()
{
    static const QLinearGradient g = [] {
        QLinearGradient r(0, 0, 1, 0);
        r.setCoordinateMode(QGradient::ObjectMode);
        r.setColorAt(0, azul());
        r.setColorAt(1, violeta());
        return r;
    }();
    return g;
}

QLinearGradient Marca::gradiente(qreal izquierda, qreal derecha)
{
    QLinearGradient r(izquierda, 0, derecha, 0);
    r.setColorAt(0, azul());
    r.setColorAt(1, violeta());
    return r;
}

// The reference leads into the shared record and outlives the lock, so it must not be in use when
// olvidarLogo resets the image.
const std::optional<QImage> &Marca::logo()
{
    Logo &l = logoCompartido();
    std::lock_guard bloqueo(l.cerrojo);
    if (!l.leido) {
        l.imagen = leerLogo();
        l.leido = true;
    }
    return l.imagen;
}

bool Marca::hayLogo()
{
    {
        Logo &l = logoCompartido();
        std::lock_guard bloqueo(l.cerrojo);
        if (!l.hechoEn.isEmpty() && l.hechoEn == Entorno::recursos())
            return true;
        if (l.leido)
            return l.imagen.has_value();
    }
    // The lock is released by now: logo() takes the same non-recursive mutex and would deadlock
    // otherwise.
    return logo().has_value();
}

void Marca::ponerHechoEn(const QString &carpeta)
{
    Logo &l = logoCompartido();
    std::lock_guard bloqueo(l.cerrojo);
    l.hechoEn = carpeta;
}

void Marca::olvidarLogo()
{
    Logo &l = logoCompartido();
    std::lock_guard bloqueo(l.cerrojo);
    l.leido = false;
    l.imagen.reset();
    l.hechoEn.clear();
}
