#include "platform/GiroDeVideo.h"

#include "core/RutaSegura.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A damaged file may be a long run of tiny boxes: past this many at one
// level the search gives up rather than read the whole file box by box.
constexpr int kCajasPorNivel = 4096;

struct Caja
{
    char tipo[4];
    quint64 datos;   // where its contents begin
    quint64 fin;     // where it ends, never past its container
};

quint32 grande32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

qint32 conSigno32(const uchar *p)
{
    return qint32(grande32(p));
}

bool leer(QIODevice &d, quint64 en, uchar *destino, qint64 cuantos)
{
    return d.seek(qint64(en)) && d.read(reinterpret_cast<char *>(destino), cuantos) == cuantos;
}

// The boxes inside [desde, hasta), one after another, until `haz` says it
// is done (true) or the boxes end; a box whose size does not fit its
// container ends the walk there.
template <typename F>
bool recorrer(QIODevice &d, quint64 desde, quint64 hasta, F &&haz)
{
    quint64 en = desde;
    for (int n = 0; n < kCajasPorNivel && hasta - en >= 8; ++n) {
        uchar cabeza[16];
        if (!leer(d, en, cabeza, 8))
            return false;
        quint64 tamano = grande32(cabeza);
        quint64 cabecera = 8;
        if (tamano == 1) {
            if (hasta - en < 16 || !leer(d, en + 8, cabeza + 8, 8))
                return false;
            tamano = (quint64(grande32(cabeza + 8)) << 32) | grande32(cabeza + 12);
            cabecera = 16;
        } else if (tamano == 0) {
            tamano = hasta - en;   // up to the end of what holds it
        }
        if (tamano < cabecera || tamano > hasta - en)
            return false;
        Caja c;
        std::memcpy(c.tipo, cabeza + 4, 4);
        c.datos = en + cabecera;
        c.fin = en + tamano;
        if (haz(c))
            return true;
        en = c.fin;
    }
    return false;
}

bool es(const Caja &c, const char (&tipo)[5])
{
    return std::memcmp(c.tipo, tipo, 4) == 0;
}

// The turn a track header's matrix gives, or none when it cannot be read;
// and the track's size, which follows the matrix.
// The matrix maps a stored point (x, y) to (a·x + c·y, b·x + d·y) on the
// screen, whose y grows downwards: a turn of θ clockwise is a = cos θ,
// b = sin θ, and c = -b, d = a.
std::optional<int> giroDeCabecera(QIODevice &d, const Caja &tkhd, QSize *tamano)
{
    uchar version;
    if (tkhd.fin - tkhd.datos < 1 || !leer(d, tkhd.datos, &version, 1))
        return std::nullopt;
    // Version, flags, times, track and duration (wider in version 1), then
    // 16 bytes of layer, group, volume and reserved fields.
    const quint64 matriz = tkhd.datos + (version == 1 ? 36 : 24) + 16;
    uchar m[44];
    if (tkhd.fin < matriz + 36 || !leer(d, matriz, m, 36))
        return std::nullopt;
    // Width and height in 16.16 fixed point.
    if (tkhd.fin >= matriz + sizeof m && leer(d, matriz + 36, m + 36, 8)) {
        const QSize t(int(grande32(m + 36) >> 16), int(grande32(m + 40) >> 16));
        if (!t.isEmpty())
            *tamano = t;
    }
    const qint64 a = conSigno32(m), b = conSigno32(m + 4), c = conSigno32(m + 12), dd = conSigno32(m + 16);
    if (a * dd - b * c <= 0)
        return 0;
    if (std::abs(a) >= std::abs(b))
        return a > 0 ? 0 : 180;
    return b > 0 ? 90 : 270;
}

// The pictures a second of a track: its samples over its length, from the
// media header's time scale and duration and the sample sizes' count.
double cuadrosDeMedios(QIODevice &d, const Caja &mdia)
{
    quint64 escala = 0, duracion = 0, muestras = 0;
    recorrer(d, mdia.datos, mdia.fin, [&](const Caja &c) {
        if (es(c, "mdhd")) {
            uchar h[32];
            if (c.fin - c.datos >= 24 && leer(d, c.datos, h, 24)) {
                if (h[0] == 1 && c.fin - c.datos >= 32 && leer(d, c.datos, h, 32)) {
                    escala = grande32(h + 20);
                    duracion = (quint64(grande32(h + 24)) << 32) | grande32(h + 28);
                } else if (h[0] == 0) {
                    escala = grande32(h + 12);
                    duracion = grande32(h + 16);
                }
            }
        } else if (es(c, "minf")) {
            recorrer(d, c.datos, c.fin, [&](const Caja &stbl) {
                if (!es(stbl, "stbl"))
                    return false;
                recorrer(d, stbl.datos, stbl.fin, [&](const Caja &stsz) {
                    if (!es(stsz, "stsz") && !es(stsz, "stz2"))
                        return false;
                    // Version and flags, a size (or a field size), then the count.
                    uchar n[12];
                    if (stsz.fin - stsz.datos >= 12 && leer(d, stsz.datos, n, 12))
                        muestras = grande32(n + 8);
                    return true;
                });
                return true;
            });
        }
        return false;
    });
    if (escala == 0 || duracion == 0 || muestras == 0)
        return 0;
    return double(muestras) * double(escala) / double(duracion);
}

bool esPistaDeVideo(QIODevice &d, const Caja &mdia)
{
    bool video = false;
    recorrer(d, mdia.datos, mdia.fin, [&](const Caja &c) {
        if (!es(c, "hdlr"))
            return false;
        // Version and flags, a reserved word, then the handler's kind.
        uchar tipo[4];
        video = c.fin - c.datos >= 12 && leer(d, c.datos + 8, tipo, 4) && std::memcmp(tipo, "vide", 4) == 0;
        return true;
    });
    return video;
}

} // namespace

GiroDeVideo::Pista GiroDeVideo::pista(QIODevice &movie)
{
    Pista pista;
    if (!movie.isOpen() || movie.isSequential() || movie.size() <= 0)
        return pista;
    recorrer(movie, 0, quint64(movie.size()), [&](const Caja &moov) {
        if (!es(moov, "moov"))
            return false;
        recorrer(movie, moov.datos, moov.fin, [&](const Caja &trak) {
            if (!es(trak, "trak"))
                return false;
            std::optional<int> deEsta;
            QSize tamano;
            std::optional<Caja> medios;
            recorrer(movie, trak.datos, trak.fin, [&](const Caja &c) {
                if (es(c, "tkhd"))
                    deEsta = giroDeCabecera(movie, c, &tamano);
                else if (es(c, "mdia"))
                    medios = c;
                return false;
            });
            if (!medios || !esPistaDeVideo(movie, *medios))
                return false;
            pista.grados = deEsta.value_or(0);
            pista.tamano = tamano;
            pista.cuadrosPorSegundo = cuadrosDeMedios(movie, *medios);
            return true;
        });
        return true;
    });
    return pista;
}

GiroDeVideo::Pista GiroDeVideo::pista(const QString &ruta)
{
    // A video of the person's folder, maybe a link to it; never a pipe.
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        return {};
    return pista(f);
}

int GiroDeVideo::grados(QIODevice &movie)
{
    return pista(movie).grados;
}

int GiroDeVideo::grados(const QString &ruta)
{
    return pista(ruta).grados;
}
