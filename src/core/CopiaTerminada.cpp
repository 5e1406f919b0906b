#include "core/CopiaTerminada.h"

#include "core/RutaSegura.h"

#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// Status.plist holds a handful of entries; anything far larger is not one.
constexpr qint64 kTopeEstado = 1 << 20;

// Seconds from 1970 to 2001-01-01, the epoch of plist dates.
constexpr double kEpocaPlist = 978307200.0;

struct Leido
{
    QString estado;
    std::optional<QDateTime> fecha;
};

Leido leerXml(const QByteArray &datos)
{
    Leido r;
    QXmlStreamReader xml(datos);
    int profundidad = 0;   // of <dict>: only the top one's entries count
    QString clave;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto nombre = xml.name();
            if (nombre == QLatin1String("dict")) {
                ++profundidad;
                continue;
            }
            if (profundidad != 1)
                continue;
            if (nombre == QLatin1String("key")) {
                clave = xml.readElementText();
            } else if (nombre == QLatin1String("string") && clave == QLatin1String("SnapshotState")) {
                r.estado = xml.readElementText();
            } else if (nombre == QLatin1String("date") && clave == QLatin1String("Date")) {
                const QDateTime f = QDateTime::fromString(xml.readElementText(), Qt::ISODate);
                if (f.isValid())
                    r.fecha = f;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("dict")) {
            --profundidad;
        }
    }
    return r;
}

// The binary format: objects addressed through an offset table described by
// the last 32 bytes. Only the top dictionary's string and date values are read.
class Binario
{
public:
    explicit Binario(const QByteArray &d)
        : datos(d)
    {
    }

    Leido leer()
    {
        Leido r;
        if (datos.size() < 8 + 32 || !datos.startsWith("bplist00"))
            return r;
        const qsizetype cola = datos.size() - 32;
        anchoOffset = quint8(datos[cola + 6]);
        anchoRef = quint8(datos[cola + 7]);
        numObjetos = entero(cola + 8, 8);
        const quint64 raiz = entero(cola + 16, 8);
        tabla = entero(cola + 24, 8);
        // Every count is held against the bytes that are left before it is
        // multiplied: a product of what the file claims may wrap to nothing.
        if (anchoOffset < 1 || anchoOffset > 8 || anchoRef < 1 || anchoRef > 8 || tabla < 8 || tabla > quint64(cola)
            || numObjetos > (quint64(cola) - tabla) / quint64(anchoOffset) || raiz >= numObjetos)
            return r;
        const auto pos = posicion(raiz);
        if (!pos || (quint8(datos[*pos]) >> 4) != 0xD)
            return r;
        qsizetype cursor = *pos;
        const auto n = tamano(cursor);
        // Its keys' references, then its values'.
        if (!n || cursor > cola || *n > quint64(cola - cursor) / quint64(2 * anchoRef))
            return r;
        for (quint64 i = 0; i < *n; ++i) {
            const QString clave = texto(entero(cursor + qsizetype(i * anchoRef), anchoRef));
            const quint64 valor = entero(cursor + qsizetype((*n + i) * anchoRef), anchoRef);
            if (clave == QLatin1String("SnapshotState"))
                r.estado = texto(valor);
            else if (clave == QLatin1String("Date"))
                r.fecha = fecha(valor);
        }
        return r;
    }

private:
    quint64 entero(qsizetype desde, int ancho) const
    {
        if (desde < 0 || desde + ancho > datos.size())
            return ~quint64(0);
        quint64 v = 0;
        for (int i = 0; i < ancho; ++i)
            v = (v << 8) | quint8(datos[desde + i]);
        return v;
    }

    std::optional<qsizetype> posicion(quint64 objeto) const
    {
        if (objeto >= numObjetos)
            return std::nullopt;
        const quint64 p = entero(qsizetype(tabla + objeto * anchoOffset), anchoOffset);
        if (p < 8 || p >= quint64(datos.size()) - 32)
            return std::nullopt;
        return qsizetype(p);
    }

    // The count in a marker's low nibble, or in the integer after it; moves
    // `cursor` past both.
    std::optional<quint64> tamano(qsizetype &cursor) const
    {
        const quint8 marca = quint8(datos[cursor]);
        ++cursor;
        if ((marca & 0x0F) != 0x0F)
            return marca & 0x0F;
        if (cursor >= datos.size() || (quint8(datos[cursor]) >> 4) != 0x1)
            return std::nullopt;
        const int ancho = 1 << (quint8(datos[cursor]) & 0x0F);
        if (ancho > 8)
            return std::nullopt;
        const quint64 n = entero(cursor + 1, ancho);
        cursor += 1 + ancho;
        return n;
    }

    QString texto(quint64 objeto) const
    {
        const auto pos = posicion(objeto);
        if (!pos)
            return {};
        const quint8 tipo = quint8(datos[*pos]) >> 4;
        qsizetype cursor = *pos;
        const auto n = tamano(cursor);
        if (!n || *n > quint64(datos.size()))
            return {};
        if (tipo == 0x5 && cursor + qsizetype(*n) <= datos.size())
            return QString::fromLatin1(datos.constData() + cursor, qsizetype(*n));
        if (tipo == 0x6 && cursor + qsizetype(2 * *n) <= datos.size()) {
            QString r;
            for (quint64 i = 0; i < *n; ++i)
                r += QChar(char16_t(entero(cursor + qsizetype(2 * i), 2)));
            return r;
        }
        return {};
    }

    std::optional<QDateTime> fecha(quint64 objeto) const
    {
        const auto pos = posicion(objeto);
        if (!pos || quint8(datos[*pos]) != 0x33 || *pos + 9 > datos.size())
            return std::nullopt;
        const quint64 bits = entero(*pos + 1, 8);
        double segundos = 0;
        std::memcpy(&segundos, &bits, sizeof segundos);
        if (!(segundos > -1e11 && segundos < 1e11))
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(qint64((segundos + kEpocaPlist) * 1000.0), QTimeZone::utc());
    }

    const QByteArray &datos;
    int anchoOffset = 0;
    int anchoRef = 0;
    quint64 numObjetos = 0;
    quint64 tabla = 0;
};

} // namespace

std::optional<QDateTime> CopiaTerminada::deEstado(const QByteArray &plist)
{
    const Leido l = plist.startsWith("bplist") ? Binario(plist).leer() : leerXml(plist);
    if (l.estado != QLatin1String("finished"))
        return std::nullopt;
    return l.fecha.value_or(QDateTime());
}

std::optional<QDateTime> CopiaTerminada::segunEstado(const QString &carpetaDeLaCopia, std::optional<RutaSegura::Fallo> *fallo)
{
    // The iPhone writes a small file here; a pipe, a device or a huge file
    // in its place would hold or sink whoever reads it.
    const QString ruta = carpetaDeLaCopia + QStringLiteral("/Status.plist");
    RutaSegura::Fallo porQue{};
    const auto bytes = RutaSegura::leerRegular(ruta, kTopeEstado, &porQue);
    if (fallo)
        *fallo = bytes ? std::nullopt : std::optional(porQue);
    if (!bytes)
        return std::nullopt;
    const auto fecha = deEstado(*bytes);
    if (fecha && !fecha->isValid())
        return QFileInfo(ruta).lastModified();
    return fecha;
}

std::optional<QDateTime> CopiaTerminada::fecha(const QString &carpetaDeLaCopia, std::optional<RutaSegura::Fallo> *fallo)
{
    if (fallo)
        fallo->reset();
    const QFileInfo estado(carpetaDeLaCopia + QStringLiteral("/Status.plist"));
    // A link counts as there, whatever it leads to: a link left dangling in
    // place of the status is no folder without one.
    if (estado.exists() || estado.isSymLink())
        return segunEstado(carpetaDeLaCopia, fallo);
    const QFileInfo manifiesto(carpetaDeLaCopia + QStringLiteral("/Manifest.db"));
    if (manifiesto.isFile() && manifiesto.lastModified().isValid())
        return manifiesto.lastModified();
    return std::nullopt;
}
