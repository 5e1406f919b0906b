#include "core/CopiaTerminada.h"

#include "core/RutaSegura.h"

#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Status.plist holds a handful of entries; anything far larger is not one.
constexpr qint64 kTopeEstado = 1 << 20;

// Seconds from 1970 to 2001-01-01, the epoch of plist dates.
constexpr double kEpocaPlist = 978307200.0;

// The two keys looked for, and the one state that counts. Every key or
// value of another length is passed over without being read: a file of
// thousands of keys that all lead to one long string costs a look at each
// key's length, not the string's characters once per key.
constexpr std::string_view kClaveEstado = "SnapshotState";
constexpr std::string_view kClaveFecha = "Date";
constexpr std::string_view kTerminada = "finished";

QLatin1String latin1(std::string_view t)
{
    return QLatin1String(t.data(), qsizetype(t.size()));
}

struct Leido
{
    bool danado = false;
    bool terminada = false;
    std::optional<QDateTime> fecha;
};

Leido leerXml(const QByteArray &datos)
{
    Leido r;
    QXmlStreamReader xml(datos);
    int profundidad = 0;   // of <dict>: only the top one's entries count
    bool raiz = false;     // the document's element is <plist>
    QString clave;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto nombre = xml.name();
            if (!raiz) {
                if (nombre != QLatin1String("plist"))
                    break;
                raiz = true;
                continue;
            }
            if (nombre == QLatin1String("dict")) {
                ++profundidad;
                continue;
            }
            if (profundidad != 1)
                continue;
            if (nombre == QLatin1String("key")) {
                clave = xml.readElementText();
            } else if (nombre == QLatin1String("string") && clave == latin1(kClaveEstado)) {
                r.terminada = xml.readElementText() == latin1(kTerminada);
            } else if (nombre == QLatin1String("date") && clave == latin1(kClaveFecha)) {
                const QDateTime f = QDateTime::fromString(xml.readElementText(), Qt::ISODate);
                if (f.isValid())
                    r.fecha = f;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("dict")) {
            --profundidad;
        }
    }
    // Cut short, not XML, or XML of something else: not a status at all.
    r.danado = !raiz || xml.hasError();
    return r;
}

// The binary format: objects addressed through an offset table described by
// the last 32 bytes. Only the top dictionary's string and date values are
// read, and a reference that leads nowhere a plist could make it lead marks
// the whole file damaged.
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
        r.danado = true;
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
        // An object that many references lead to is looked at once.
        QHash<quint64, std::optional<int>> claves;
        QHash<quint64, std::optional<int>> estados;
        QHash<quint64, std::optional<QDateTime>> fechas;
        auto unaVez = [](auto &vistos, quint64 objeto, auto &&leerlo) {
            auto it = vistos.constFind(objeto);
            if (it == vistos.cend())
                it = vistos.insert(objeto, leerlo());
            return *it;
        };
        for (quint64 i = 0; i < *n; ++i) {
            const quint64 refClave = entero(cursor + qsizetype(i * anchoRef), anchoRef);
            const auto clave =
                unaVez(claves, refClave, [&] { return esTexto(refClave, kClaveEstado, kClaveFecha); });
            if (!clave)
                return r;
            const quint64 valor = entero(cursor + qsizetype((*n + i) * anchoRef), anchoRef);
            if (*clave == 1) {
                const auto estado = unaVez(estados, valor, [&] { return esTexto(valor, kTerminada, {}, false); });
                if (!estado)
                    return r;
                r.terminada = *estado == 1;
            } else if (*clave == 2) {
                r.fecha = unaVez(fechas, valor, [&] { return fecha(valor); });
            }
        }
        r.danado = false;
        return r;
    }

    qint64 trabajo = 0;   // bytes looked at

private:
    quint64 entero(qsizetype desde, int ancho)
    {
        if (desde < 0 || desde + ancho > datos.size())
            return ~quint64(0);
        trabajo += ancho;
        quint64 v = 0;
        for (int i = 0; i < ancho; ++i)
            v = (v << 8) | quint8(datos[desde + i]);
        return v;
    }

    std::optional<qsizetype> posicion(quint64 objeto)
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
    std::optional<quint64> tamano(qsizetype &cursor)
    {
        const quint8 marca = quint8(datos[cursor]);
        ++cursor;
        ++trabajo;
        if ((marca & 0x0F) != 0x0F)
            return marca & 0x0F;
        if (cursor >= datos.size() || (quint8(datos[cursor]) >> 4) != 0x1)
            return std::nullopt;
        const int ancho = 1 << (quint8(datos[cursor]) & 0x0F);
        if (ancho > 8)
            return std::nullopt;
        ++trabajo;
        const quint64 n = entero(cursor + 1, ancho);
        cursor += 1 + ancho;
        return n;
    }

    // Which of `uno` (1) or `otro` (2) the string `objeto` is, 0 for neither;
    // none where it is no string that lies whole in the file (where `soloTexto`
    // is false, an object of another kind is just neither). Only a string of
    // one of their lengths has its characters compared.
    std::optional<int> esTexto(quint64 objeto, std::string_view uno, std::string_view otro, bool soloTexto = true)
    {
        const auto pos = posicion(objeto);
        if (!pos)
            return std::nullopt;
        const quint8 tipo = quint8(datos[*pos]) >> 4;
        if (tipo != 0x5 && tipo != 0x6)
            return soloTexto ? std::nullopt : std::optional(0);
        qsizetype cursor = *pos;
        const auto n = tamano(cursor);
        const quint64 ancho = tipo == 0x5 ? 1 : 2;
        if (!n || cursor > datos.size() || *n > quint64(datos.size() - cursor) / ancho)
            return std::nullopt;
        for (const auto &[cual, buscado] : {std::pair{1, uno}, std::pair{2, otro}}) {
            if (buscado.empty() || *n != buscado.size())
                continue;
            bool igual = true;
            for (qsizetype i = 0; igual && i < qsizetype(buscado.size()); ++i)
                igual = entero(cursor + i * qsizetype(ancho), int(ancho)) == quint8(buscado[size_t(i)]);
            if (igual)
                return cual;
        }
        return 0;
    }

    std::optional<QDateTime> fecha(quint64 objeto)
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

CopiaTerminada::Estado CopiaTerminada::deEstado(const QByteArray &plist, qint64 *trabajo)
{
    Leido l;
    if (plist.startsWith("bplist")) {
        Binario b(plist);
        l = b.leer();
        if (trabajo)
            *trabajo = b.trabajo;
    } else {
        l = leerXml(plist);
        // One pass over the text.
        if (trabajo)
            *trabajo = plist.size();
    }
    Estado r;
    r.danado = l.danado;
    if (!l.danado && l.terminada)
        r.terminada = l.fecha.value_or(QDateTime());
    return r;
}

std::optional<QDateTime> CopiaTerminada::segunEstado(const QString &carpetaDeLaCopia, std::optional<QString> *porQue)
{
    if (porQue)
        porQue->reset();
    // The iPhone writes a small file here; a pipe, a device or a huge file
    // in its place would hold or sink whoever reads it.
    const QString ruta = carpetaDeLaCopia + QStringLiteral("/Status.plist");
    RutaSegura::Fallo fallo{};
    const auto bytes = RutaSegura::leerRegular(ruta, kTopeEstado, &fallo);
    if (!bytes) {
        if (porQue)
            *porQue = RutaSegura::enPalabras(fallo);
        return std::nullopt;
    }
    const Estado estado = deEstado(*bytes);
    if (estado.danado) {
        if (porQue)
            *porQue = QStringLiteral("está dañado");
        return std::nullopt;
    }
    if (estado.terminada && !estado.terminada->isValid())
        return QFileInfo(ruta).lastModified();
    return estado.terminada;
}

std::optional<QDateTime> CopiaTerminada::fecha(const QString &carpetaDeLaCopia, std::optional<QString> *porQue)
{
    if (porQue)
        porQue->reset();
    const QFileInfo estado(carpetaDeLaCopia + QStringLiteral("/Status.plist"));
    // A link counts as there, whatever it leads to: a link left dangling in
    // place of the status is no folder without one.
    if (estado.exists() || estado.isSymLink())
        return segunEstado(carpetaDeLaCopia, porQue);
    const QFileInfo manifiesto(carpetaDeLaCopia + QStringLiteral("/Manifest.db"));
    if (manifiesto.isFile() && manifiesto.lastModified().isValid())
        return manifiesto.lastModified();
    return std::nullopt;
}
