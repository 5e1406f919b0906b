#include "platform/Imagenes.h"

#include "platform/Heif.h"
#include "platform/Modulos.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>
#include <QtEndian>

#include <atomic>

namespace {

const Heif::Funciones *heif()
{
    // Loaded once; a missing module leaves HEIC files unread, as a file
    // that is no picture.
    static const Heif::Funciones *const f = [] {
        using Tabla = const Heif::Funciones *(*)();
        QString error;
        auto tabla = reinterpret_cast<Tabla>(Modulos::funcion(QStringLiteral("heif"), "brezal_heif", &error));
        if (!tabla)
            qWarning("Sin el módulo HEIF: %s", qPrintable(error));
        return tabla ? tabla() : nullptr;
    }();
    return f;
}

QSemaphore &turnosCompletos()
{
    static QSemaphore s(Imagenes::decodificacionesCompletas);
    return s;
}

std::atomic<int> completasAhora{0};
std::atomic<int> completasPico{0};

void entrarCompleta()
{
    // A 24 MP photo holds some 100 MB while it decodes: with one analysis or
    // thumbnail per core, memory would grow with the number of cores.
    turnosCompletos().acquire();
    const int ahora = ++completasAhora;
    for (int pico = completasPico.load(); ahora > pico && !completasPico.compare_exchange_weak(pico, ahora);) {
    }
}

void salirCompleta()
{
    --completasAhora;
    turnosCompletos().release();
}

QImage decodificarHeif(const QString &ruta, int bastante)
{
    const Heif::Funciones *f = heif();
    return f ? f->decodificar(ruta, bastante, &entrarCompleta, &salirCompleta) : QImage();
}

QByteArray exifHeif(const QString &ruta, QSize *tamano)
{
    const Heif::Funciones *f = heif();
    return f ? f->exif(ruta, tamano) : QByteArray();
}

// The Exif block of a JPEG (APP1) or PNG (eXIf chunk), read from the file's head.
QByteArray exifDe(const QByteArray &cabeza)
{
    const qsizetype jpeg = cabeza.indexOf(QByteArrayLiteral("Exif\0\0"));
    if (cabeza.startsWith("\xFF\xD8") && jpeg >= 0)
        return cabeza.mid(jpeg);
    const qsizetype png = cabeza.indexOf("eXIf");
    if (cabeza.startsWith("\x89PNG") && png >= 4) {
        const quint32 largo = qFromBigEndian<quint32>(cabeza.constData() + png - 4);
        return cabeza.mid(png + 4, largo);
    }
    return {};
}

}

namespace Imagenes {

bool esHeif(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray cabeza = f.read(32);
    const Heif::Funciones *h = heif();
    return h && h->esHeif(cabeza);
}

int picoDecodificacionesCompletas()
{
    return completasPico.load();
}

QImage miniatura(const QString &ruta, int lado, int bastante)
{
    QImage img;
    if (esHeif(ruta)) {
        img = decodificarHeif(ruta, bastante > 0 ? bastante : lado);
    } else {
        QImageReader lector(ruta);
        lector.setAutoTransform(true);
        const QSize tam = lector.size();
        // Decoders that can shrink while decoding (JPEG) save most of the work.
        if (lado > 0 && tam.isValid() && qMax(tam.width(), tam.height()) > lado)
            lector.setScaledSize(tam.scaled(lado, lado, Qt::KeepAspectRatio));
        img = lector.read();
    }
    if (img.isNull())
        return {};
    if (lado > 0 && qMax(img.width(), img.height()) > lado)
        img = img.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img;
}

bool exifNombraCamara(const QByteArray &exif)
{
    QByteArray t = exif.startsWith(QByteArrayLiteral("Exif\0\0")) ? exif.mid(6) : exif;
    if (t.size() < 8)
        return false;
    const bool intel = t.startsWith("II");
    if (!intel && !t.startsWith("MM"))
        return false;
    auto u16 = [&](qsizetype i) -> quint32 {
        if (i < 0 || i + 2 > t.size())
            return 0;
        return intel ? qFromLittleEndian<quint16>(t.constData() + i) : qFromBigEndian<quint16>(t.constData() + i);
    };
    auto u32 = [&](qsizetype i) -> quint32 {
        if (i < 0 || i + 4 > t.size())
            return 0;
        return intel ? qFromLittleEndian<quint32>(t.constData() + i) : qFromBigEndian<quint32>(t.constData() + i);
    };
    const quint32 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > quint32(t.size()))
        return false;
    const quint32 entradas = u16(ifd);
    for (quint32 k = 0; k < entradas; ++k) {
        const qsizetype e = qsizetype(ifd) + 2 + qsizetype(k) * 12;
        if (e + 12 > t.size())
            break;
        const quint32 etiqueta = u16(e);
        // Make (0x010F) or Model (0x0110) with at least one character.
        if ((etiqueta == 0x010F || etiqueta == 0x0110) && u32(e + 4) > 1)
            return true;
    }
    return false;
}

Datos datos(const QString &ruta)
{
    Datos d;
    if (esHeif(ruta)) {
        d.deCamara = exifNombraCamara(exifHeif(ruta, &d.tamano));
        return d;
    }
    QImageReader lector(ruta);
    lector.setAutoTransform(true);
    d.tamano = lector.size();
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly))
        d.deCamara = exifNombraCamara(exifDe(f.read(256 * 1024)));
    return d;
}

}
