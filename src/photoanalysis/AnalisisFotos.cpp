/*
 * Turns one photo into an index record and holds the rules that decide what goes into it. For each
 * photo, analizar loads a thumbnail, looks for faces, stores a print of the largest one, then has
 * the picture classified and keeps its text only if it looks like a document. The small functions
 * before it are free of shared state apart from constant tables. Prints travel as Base64 text, and
 * escribirHuella and leerHuella must agree on that format byte for byte.
 */
#include "photoanalysis/AnalisisFotos.h"

#include "core/SegundoPlano.h"
#include "platform/Imagenes.h"

#include <QDataStream>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

const QHash<QString, QString> &tabla()
{
    static const QHash<QString, QString> t{
        {"beach", "playa"}, {"mountain", "montaña"}, {"food", "comida"}, {"car", "coche"},
        {"dog", "perro"}, {"cat", "gato"}, {"flower", "flor"}, {"tree", "árbol"},
        {"building", "edificio"}, {"document", "documento"}, {"text", "texto"}, {"sky", "cielo"},
        {"water", "agua"}, {"snow", "nieve"}, {"person", "persona"}, {"people", "gente"},
        {"child", "niño"}, {"sunset", "atardecer"}, {"night", "noche"}, {"screenshot", "pantallazo"},
        {"receipt", "recibo"}, {"sign", "cartel"}, {"landscape", "paisaje"}, {"portrait", "retrato"},
        {"vehicle", "vehículo"}, {"boat", "barco"}, {"airplane", "avión"}, {"bird", "pájaro"},
        {"fish", "pez"}, {"plant", "planta"}, {"furniture", "mueble"}, {"room", "habitación"},
        {"street", "calle"}, {"city", "ciudad"}, {"field", "campo"}, {"forest", "bosque"},
        {"restaurant", "restaurante"}, {"drink", "bebida"}, {"cake", "pastel"}, {"sea", "mar"},
        {"sand", "arena"}, {"grass", "hierba"}, {"book", "libro"},
    };
    return t;
}

// The print's own byte form: magic, version, count, then the numbers as
// little-endian float32.
constexpr quint32 magia = 0x485A5242; // "BRZH" read little-endian
constexpr quint16 version = 1;
constexpr int dimensiones = 128;

}

namespace AnalisisFotos {

// Tries the identifier as given, then with underscores as spaces, and otherwise returns the spaced
// form untranslated: "beach" becomes "playa", while "night_sky" comes back as "night sky".
QString traducir(const QString &identificador)
{
    const auto &t = tabla();
    if (auto i = t.constFind(identificador); i != t.cend())
        return *i;
    QString blancos = identificador;
    blancos.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (auto i = t.constFind(blancos); i != t.cend())
        return *i;
    return blancos;
}

// Compares with the translated words, so labels must have gone through traducir, and a changed
// translation in the table needs the same change here.
bool esEtiquetaDeDocumento(const QString &etiqueta)
{
    static const QStringList doc{QStringLiteral("documento"), QStringLiteral("texto"), QStringLiteral("pantallazo"),
                                 QStringLiteral("recibo"), QStringLiteral("cartel"), QStringLiteral("libro")};
    return doc.contains(etiqueta);
}

// Keeps the order received and stops at the limit, so the caller's order decides which labels
// survive. A confidence equal to the minimum is left out.
QStringList etiquetas(const QList<Clasificacion> &observaciones)
{
    QStringList r;
    for (const Clasificacion &c : observaciones) {
        if (r.size() == maxEtiquetas)
            break;
        if (c.confianza > confianzaMinima)
            r << traducir(c.identificador);
    }
    return r;
}

int caraMayor(const QList<QRectF> &cajas)
{
    int mejor = -1;
    // Starting below zero lets even a box without area win, so only an empty list returns -1.
    // Equal areas keep the earlier box.
    qreal area = -1;
    for (int i = 0; i < cajas.size(); ++i) {
        const qreal a = qMax<qreal>(0, cajas[i].width()) * qMax<qreal>(0, cajas[i].height());
        if (a > area) {
            area = a;
            mejor = i;
        }
    }
    return mejor;
}

// The box is in fractions with its origin at the bottom left, so the vertical axis is flipped and
// 30% is added on each side. In a 1000 by 800 picture, a box at (0.4, 0.5) sized 0.2 by 0.25 is
// 200 by 200 pixels at (400, 200), and the crop is 320 by 320 at (340, 140).
QRectF recorteCara(const QRectF &caja, int ancho, int alto)
{
    const qreal w = caja.width() * ancho;
    const qreal h = caja.height() * alto;
    const qreal izq = caja.x() * ancho;
    const qreal arriba = (1 - caja.y() - caja.height()) * alto;
    const qreal nIzq = qMax<qreal>(0, izq - 0.3 * w);
    const qreal nArriba = qMax<qreal>(0, arriba - 0.3 * h);
    return QRectF(nIzq, nArriba, qMin(1.6 * w, ancho - nIzq), qMin(1.6 * h, alto - nArriba));
}

bool recorteUtil(const QRectF &recorte)
{
    return recorte.width() > 20 && recorte.height() > 20;
}

// Counts characters as a reader sees them, so an accent stored as a separate code point adds
// nothing. Empty text gives 0.
int grafemas(const QString &texto)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    int n = 0;
    while (f.toNextBoundary() > 0)
        ++n;
    return n;
}

QString primerosGrafemas(const QString &texto, int cuantos)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    qsizetype corte = 0;
    for (int n = 0; n < cuantos; ++n) {
        const qsizetype p = f.toNextBoundary();
        // Running out of boundaries means the text is no longer than asked for, so it is returned
        // whole.
        if (p < 0)
            return texto;
        corte = p;
    }
    return texto.left(corte);
}

bool esDocumento(qint64 caras, const QString &texto)
{
    return caras == 0 && grafemas(texto) > minTextoDocumento;
}

QString escribirHuella(const Huella &huella)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // QDataStream writes floats as 8-byte doubles by default; this keeps them at 4, as
    // leerHuella's size check expects.
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    s << magia << version << quint16(huella.size());
    for (float v : huella)
        s << v;
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<Huella> leerHuella(const QString &texto)
{
    const auto dec = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 become '?', which the strict decoder refuses.
    if (!dec || dec.decoded.isEmpty())
        return std::nullopt;
    QDataStream s(dec.decoded);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    quint32 m = 0;
    quint16 v = 0, n = 0;
    s >> m >> v >> n;
    // The size must match exactly: 8 header bytes plus 4 * 128 make 520. Truncated or padded data
    // is refused here, so the loop below cannot run out of bytes.
    if (s.status() != QDataStream::Ok || m != magia || v != version || n != dimensiones
        || dec.decoded.size() != 8 + 4 * n)
        return std::nullopt;
    Huella h(n);
    for (float &x : h) {
        s >> x;
        // One infinite or not-a-number value would spoil any distance computed from the print, so
        // the whole print is dropped.
        if (!std::isfinite(x))
            return std::nullopt;
    }
    return h;
}

// Returns nothing only when no thumbnail can be made. A missing face print still yields a record,
// with caraHuella left unset.
std::optional<FichaFoto> analizar(const QString &ruta, Vision &vision)
{
    QImage mini = Imagenes::miniatura(ruta, ladoMiniatura);
    if (mini.isNull())
        return std::nullopt;
    const Imagenes::Datos datos = Imagenes::datos(ruta);
    // Taken now because the thumbnail is moved away further down.
    const int W = mini.width();
    const int H = mini.height();

    FichaFoto f;
    f.ruta = QFileInfo(ruta).absoluteFilePath();
    // Between stages no lock is held: the worker stands aside while the
    // window waits for a processor (the stages do too, within).
    SegundoPlano::cederALaVentana();
    const QList<QRectF> cajas = vision.caras(mini);
    f.caras = cajas.size();

    if (f.caras > 0) {
        const QRectF caja = cajas[caraMayor(cajas)];
        const QRectF crecido = recorteCara(caja, W, H);
        if (recorteUtil(crecido)) {
            // Rounding outwards can pass the picture's edge by a pixel, so the result is clipped
            // back to it.
            const QRect r = crecido.toAlignedRect().intersected(mini.rect());
            const QImage recorte = mini.copy(r);
            const QRectF enPixeles(caja.x() * W, (1 - caja.y() - caja.height()) * H, caja.width() * W,
                                   caja.height() * H);
            // The print needs the face in the crop's own coordinates: a face at (400, 200) in a
            // crop starting at (340, 140) lies at (60, 60).
            const QRect cara = enPixeles.translated(-r.topLeft()).toAlignedRect().intersected(recorte.rect());
            if (!recorte.isNull()) {
                if (const auto h = vision.huella(recorte, cara))
                    f.caraHuella = escribirHuella(*h);
            }
        }
    }

    // The classification has the picture to itself: it lets it go before it
    // waits its turn to read text, while up to a worker per core wait too.
    SegundoPlano::cederALaVentana();
    // The thumbnail is given away here, so nothing after this line may use mini.
    const Clasificado clasificado = vision.clasificar({std::move(mini), datos.tamano, datos.deCamara});
    f.etiquetas = etiquetas(clasificado.etiquetas);
    QString texto;
    // Text is kept only for a picture with no faces and at least one document-like label;
    // otherwise the record's text stays empty.
    if (f.caras == 0 && std::any_of(f.etiquetas.cbegin(), f.etiquetas.cend(), esEtiquetaDeDocumento))
        texto = clasificado.texto.join(QLatin1Char(' '));
    // Judged on the full text, before the next line cuts it to the stored length.
    f.esDocumento = esDocumento(f.caras, texto);
    f.texto = primerosGrafemas(texto, maxTexto);
    return f;
}

}
