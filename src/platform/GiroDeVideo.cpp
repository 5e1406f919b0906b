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

// The turn a track header's matrix gives, or none when it cannot be read.
// The matrix maps a stored point (x, y) to (a·x + c·y, b·x + d·y) on the
// screen, whose y grows downwards: a turn of θ clockwise is a = cos θ,
// b = sin θ, and c = -b, d = a.
std::optional<int> giroDeCabecera(QIODevice &d, const Caja &tkhd)
{
    uchar version;
    if (tkhd.fin - tkhd.datos < 1 || !leer(d, tkhd.datos, &version, 1))
        return std::nullopt;
    // Version, flags, times, track and duration (wider in version 1), then
    // 16 bytes of layer, group, volume and reserved fields.
    const quint64 matriz = tkhd.datos + (version == 1 ? 36 : 24) + 16;
    uchar m[36];
    if (tkhd.fin < matriz + sizeof m || !leer(d, matriz, m, sizeof m))
        return std::nullopt;
    const qint64 a = conSigno32(m), b = conSigno32(m + 4), c = conSigno32(m + 12), dd = conSigno32(m + 16);
    if (a * dd - b * c <= 0)
        return 0;
    if (std::abs(a) >= std::abs(b))
        return a > 0 ? 0 : 180;
    return b > 0 ? 90 : 270;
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

int GiroDeVideo::grados(QIODevice &movie)
{
    if (!movie.isOpen() || movie.isSequential() || movie.size() <= 0)
        return 0;
    int giro = 0;
    recorrer(movie, 0, quint64(movie.size()), [&](const Caja &moov) {
        if (!es(moov, "moov"))
            return false;
        recorrer(movie, moov.datos, moov.fin, [&](const Caja &trak) {
            if (!es(trak, "trak"))
                return false;
            std::optional<int> deEsta;
            bool video = false;
            recorrer(movie, trak.datos, trak.fin, [&](const Caja &c) {
                if (es(c, "tkhd"))
                    deEsta = giroDeCabecera(movie, c);
                else if (es(c, "mdia"))
                    video = esPistaDeVideo(movie, c);
                return false;
            });
            if (!video)
                return false;
            giro = deEsta.value_or(0);
            return true;
        });
        return true;
    });
    return giro;
}

int GiroDeVideo::grados(const QString &ruta)
{
    // A video of the person's folder, maybe a link to it; never a pipe.
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        return 0;
    return grados(f);
}
