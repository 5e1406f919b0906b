/*
 * Turns the flat camera-roll listing into the items a person sees, and answers questions about an
 * item from its files. Grouping collects files under a shared key, picks the one that represents
 * them and sorts the result; the queries then read `principal` and `ficheros`, so both must be
 * filled first. Sorting normalises each text once and compares the normalised forms, while `antes`
 * does both steps for a single pair.
 */
#include "photos/ElementoGaleria.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

// UTF-16 code units compare in code-point order once the surrogates, which
// stand for code points above U+FFFF, are moved above the rest of the plane.
inline char32_t enOrden(char16_t u)
{
    // The higher range is tested first because its units would also pass the surrogate test below.
    // U+FFFF becomes 0xF7FF and the surrogate 0xD83D becomes 0xF83D, so an emoji sorts after the
    // whole basic plane.
    if (u >= 0xE000)
        return char32_t(u) - 0x800;
    if (u >= 0xD800)
        return char32_t(u) + 0x2000;
    return u;
}

} // namespace

QString ElementoGaleria::canonica(const QString &texto)
{
    // Plain ASCII is canonical already, and camera names mostly are: the
    // normaliser is then not even asked.
    const auto *p = reinterpret_cast<const char16_t *>(texto.utf16());
    const char16_t *fin = p + texto.size();
    if (std::all_of(p, fin, [](char16_t u) { return u < 0x80; }))
        return texto;
    return texto.normalized(QString::NormalizationForm_C);
}

bool ElementoGaleria::esVivo() const
{
    if (principal.tipo != QLatin1String("foto"))
        return false;
    // Grouping has already matched folder and base name, so a video beside the still is enough;
    // its content is not compared.
    return std::any_of(ficheros.cbegin(), ficheros.cend(),
                       [](const FotoDelCarrete &f) { return f.tipo == QLatin1String("video"); });
}

bool ElementoGaleria::retocada() const
{
    return std::any_of(ficheros.cbegin(), ficheros.cend(),
                       [](const FotoDelCarrete &f) { return f.tipo == QLatin1String("retoque"); });
}

qint64 ElementoGaleria::bytes() const
{
    qint64 total = 0;
    for (const FotoDelCarrete &f : ficheros) {
        // Sizes of zero or less add nothing, and a file that would push the sum past 64 bits is
        // left out. The limit is tested by subtraction because adding first would already
        // overflow.
        if (f.bytes > 0 && total <= std::numeric_limits<qint64>::max() - f.bytes)
            total += f.bytes;
    }
    return total;
}

bool ElementoGaleria::copiado() const
{
    // An item without files would count as copied, but `agrupar` creates each item with one file
    // already in it.
    return std::all_of(ficheros.cbegin(), ficheros.cend(), [](const FotoDelCarrete &f) { return f.copiado; });
}

QStringList ElementoGaleria::rutas() const
{
    QStringList r;
    r.reserve(ficheros.size());
    for (const FotoDelCarrete &f : ficheros)
        r.append(f.ruta);
    return r;
}

QString ElementoGaleria::descripcion() const
{
    if (esVideo())
        return QStringLiteral("Vídeo");
    const bool vivo = esVivo();
    const bool retoque = retocada();
    if (vivo && retoque)
        return QStringLiteral("Foto en vivo, retocada");
    if (vivo)
        return QStringLiteral("Foto en vivo");
    if (retoque)
        return QStringLiteral("Foto retocada");
    return QStringLiteral("Foto");
}

QString ElementoGaleria::icono() const
{
    if (esVideo())
        return QStringLiteral("video");
    if (esVivo())
        return QStringLiteral("livephoto");
    return QStringLiteral("photo");
}

// "IMG_1.HEIC" and "IMG_1.MOV" in folder "100APPLE" both give "100APPLE/IMG_1"; with an empty
// folder the key is "/IMG_1". Letter case and Unicode form are kept, so names that differ only in
// those stay separate items.
QString ElementoGaleria::clave(const FotoDelCarrete &foto)
{
    // One allocation a key: tens of thousands are made at once.
    const QStringView base = QStringView(foto.nombre).left(FotoDelCarrete::largoBase(foto.nombre));
    QString k;
    k.reserve(foto.carpeta.size() + 1 + base.size());
    k.append(foto.carpeta).append(QLatin1Char('/')).append(base);
    return k;
}

int ElementoGaleria::compararPuntos(const QString &a, const QString &b)
{
    // Equal code units are equal code points: only the first difference
    // needs the code-point rule.
    const qsizetype n = std::min(a.size(), b.size());
    const auto *x = reinterpret_cast<const char16_t *>(a.utf16());
    const auto *y = reinterpret_cast<const char16_t *>(b.utf16());
    const auto [px, py] = std::mismatch(x, x + n, y);
    if (px != x + n) {
        const char32_t cx = enOrden(*px);
        const char32_t cy = enOrden(*py);
        return cx < cy ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is a prefix of the other here, and the shorter goes first: "IMG_1" before "IMG_10".
    return a.size() < b.size() ? -1 : 1;
}

bool ElementoGaleria::antes(const QString &a, const QString &b)
{
    return compararPuntos(canonica(a), canonica(b)) < 0;
}

QList<ElementoGaleria> ElementoGaleria::agrupar(const QList<FotoDelCarrete> &fotos)
{
    // Holds indexes into `elementos`, not pointers, since appending may move the items in memory.
    QHash<QString, qsizetype> posicion;
    QList<ElementoGaleria> elementos;
    posicion.reserve(fotos.size());
    for (const FotoDelCarrete &f : fotos) {
        const QString k = clave(f);
        const auto hallada = posicion.constFind(k);
        if (hallada == posicion.cend()) {
            posicion.insert(k, elementos.size());
            elementos.append(ElementoGaleria{k, {}, {f}});
        } else {
            elementos[*hallada].ficheros.append(f);
        }
    }

    for (ElementoGaleria &e : elementos) {
        auto primeroDe = [&e](QLatin1String tipo) {
            return std::find_if(e.ficheros.cbegin(), e.ficheros.cend(),
                                [tipo](const FotoDelCarrete &f) { return f.tipo == tipo; });
        };
        auto elegido = primeroDe(QLatin1String("foto"));
        if (elegido == e.ficheros.cend())
            elegido = primeroDe(QLatin1String("video"));
        // Without a still or a video, the first file listed stands for the item. `first()` needs a
        // non-empty list, which the loop above ensures.
        e.principal = elegido == e.ficheros.cend() ? e.ficheros.first() : *elegido;
    }

    // Keys are normalised once, not at every comparison.
    QList<QPair<QString, qsizetype>> orden;
    orden.reserve(elementos.size());
    for (qsizetype k = 0; k < elementos.size(); ++k)
        orden.append({canonica(elementos.at(k).id), k});
    std::sort(orden.begin(), orden.end(), [](const auto &a, const auto &b) {
        const int c = compararPuntos(a.first, b.first);
        // Different keys may share a canonical form; their listing order decides.
        return c != 0 ? c < 0 : a.second < b.second;
    });
    QList<ElementoGaleria> ordenados;
    ordenados.reserve(elementos.size());
    // Each index appears once in `orden`, so no item is moved from twice.
    for (const auto &[clave, k] : orden)
        ordenados.append(std::move(elementos[k]));
    return ordenados;
}
