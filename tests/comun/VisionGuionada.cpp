/*
 * Answers vision requests from a table keyed by colour: the centre pixel of the picture picks the
 * script, and the method hands back the part it needs. The scripts, the distance function, the
 * counters and the logs share one mutex. That mutex is not recursive and guion() locks it, so a
 * method calls guion() only while it does not hold the lock.
 */
#include "VisionGuionada.h"

#include <QImage>

#include <cmath>

void VisionGuionada::poner(const QColor &color, const Guion &g)
{
    QMutexLocker l(&cerrojo);
    // Alpha is forced to opaque here and in guion(), so that both make the same key for a colour.
    guiones.insert(color.rgb() | 0xFF000000u, g);
}

void VisionGuionada::ponerDistancias(std::function<std::optional<float>(int, int)> d)
{
    QMutexLocker l(&cerrojo);
    distancias = std::move(d);
}

Huella VisionGuionada::huellaDe(int id)
{
    Huella h(128, 0.0f);
    h[0] = float(id);
    return h;
}

bool VisionGuionada::pintar(const QString &ruta, const QColor &color, QSize tamano)
{
    QImage img(tamano, QImage::Format_RGB32);
    img.fill(color);
    return img.save(ruta);
}

VisionGuionada::Guion VisionGuionada::guion(const QImage &imagen) const
{
    // A null picture has no centre pixel to read; it gets an empty script, like a colour that was
    // not set.
    if (imagen.isNull())
        return {};
    const QRgb c = imagen.pixel(imagen.width() / 2, imagen.height() / 2) | 0xFF000000u;
    QMutexLocker l(&cerrojo);
    return guiones.value(c);
}

Clasificado VisionGuionada::clasificar(ImagenAnalizada imagen)
{
    const Guion g = guion(imagen.miniatura);
    QMutexLocker l(&cerrojo);
    ++clasificadas;
    originales << imagen.tamanoOriginal;
    // As the local backend: text is read where no face was found.
    if (!g.caras.isEmpty())
        return {g.clasificaciones, {}};
    ++textos;
    return {g.clasificaciones, g.texto};
}

QList<QRectF> VisionGuionada::caras(const QImage &miniatura)
{
    return guion(miniatura).caras;
}

std::optional<Huella> VisionGuionada::huella(const QImage &recorte, const QRect &cara)
{
    {
        QMutexLocker l(&cerrojo);
        tamRecortes << recorte.size();
        carasRecorte << cara;
    }
    return guion(recorte).huella;
}

std::optional<float> VisionGuionada::distancia(const Huella &a, const Huella &b)
{
    std::function<std::optional<float>(int, int)> d;
    {
        QMutexLocker l(&cerrojo);
        // Copied under the lock but called outside it, so the function may use this object without
        // a deadlock.
        d = distancias;
    }
    if (d)
        return d(int(a.value(0)), int(b.value(0)));
    // Euclidean distance over the shorter length: huellaDe(3) and huellaDe(7) differ only in their
    // first number and give 4.
    double s = 0;
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        s += double(a[i] - b[i]) * double(a[i] - b[i]);
    return float(std::sqrt(s));
}

QStringList VisionGuionada::leerTexto(const QImage &miniatura)
{
    {
        QMutexLocker l(&cerrojo);
        ++textos;
    }
    return guion(miniatura).texto;
}

int VisionGuionada::lecturasDeTexto() const
{
    QMutexLocker l(&cerrojo);
    return textos;
}

int VisionGuionada::clasificaciones() const
{
    QMutexLocker l(&cerrojo);
    return clasificadas;
}

QList<QSize> VisionGuionada::recortes() const
{
    QMutexLocker l(&cerrojo);
    return tamRecortes;
}

QList<QRect> VisionGuionada::carasEnRecorte() const
{
    QMutexLocker l(&cerrojo);
    return carasRecorte;
}

QList<QSize> VisionGuionada::tamanosOriginales() const
{
    QMutexLocker l(&cerrojo);
    return originales;
}

void VisionGuionada::soltar()
{
    QMutexLocker l(&cerrojo);
    soltadas << clasificadas;
}

QList<int> VisionGuionada::sueltas() const
{
    QMutexLocker l(&cerrojo);
    return soltadas;
}
