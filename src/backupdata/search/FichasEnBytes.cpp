#include "backupdata/search/FichasEnBytes.h"

#include "backupdata/search/BusquedaEnBytes.h"
#include "core/JsonPorPartes.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Byte = unsigned char;

// What is read of the file at a time: well inside the processor's cache,
// and memory the process has used before (a first search pays more for
// each page of fresh memory than for reading it).
constexpr qsizetype kPieza = 128 * 1024;

bool blanco(Byte c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes a string runs over without a second look: ASCII from the blank
// on, save the quote and the backslash.
constexpr std::array<bool, 256> kLlanos = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[size_t(c)] = c != '"' && c != '\\';
    return t;
}();

bool hexadecimal(Byte c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool continuacion(Byte c)
{
    return (c & 0xC0) == 0x80;
}

// One character outside ASCII at `p`, strictly UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF) and no noncharacter, whose handling this
// reading leaves to Qt's parser. `p` goes past it.
bool caracterUtf8(const Byte *&p, const Byte *fin)
{
    const Byte a = p[0];
    if (a >= 0xC2 && a <= 0xDF) {
        if (fin - p < 2 || !continuacion(p[1]))
            return false;
        p += 2;
        return true;
    }
    if (a >= 0xE0 && a <= 0xEF) {
        if (fin - p < 3 || !continuacion(p[1]) || !continuacion(p[2]))
            return false;
        if ((a == 0xE0 && p[1] < 0xA0) || (a == 0xED && p[1] >= 0xA0))
            return false;
        // U+FDD0..U+FDEF and U+FFFE, U+FFFF.
        if (a == 0xEF && ((p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) || (p[1] == 0xBF && p[2] >= 0xBE)))
            return false;
        p += 3;
        return true;
    }
    if (a >= 0xF0 && a <= 0xF4) {
        if (fin - p < 4 || !continuacion(p[1]) || !continuacion(p[2]) || !continuacion(p[3]))
            return false;
        if ((a == 0xF0 && p[1] < 0x90) || (a == 0xF4 && p[1] >= 0x90))
            return false;
        // U+xFFFE and U+xFFFF of every plane.
        if ((p[1] & 0x0F) == 0x0F && p[2] == 0xBF && p[3] >= 0xBE)
            return false;
        p += 4;
        return true;
    }
    return false;
}

// Reads the records of the plain form. Each answer of false means only "not
// here": Qt's parser then has the last word.
class Lector
{
public:
    Lector(const Byte *desde, const Byte *base, const Byte *fin) : base(base), p(desde), fin(fin) {}
    Lector(const Byte *base, const Byte *fin) : Lector(base, base, fin) {}

    void saltar()
    {
        while (p < fin && blanco(*p))
            ++p;
    }

    bool es(char c) const { return p < fin && *p == Byte(c); }

    // The string whose opening quote is at `p`; `p` goes past its closing one.
    bool cadena(FichasEnBytes::Cadena &c)
    {
        if (!es('"'))
            return false;
        const Byte *const desde = ++p;
        bool escapada = false;
        for (;;) {
#if defined(__SSE2__)
            // Sixteen bytes at a time up to the first that is not plain
            // ASCII: a byte from 0x80 on is below the blank taken as signed.
            const __m128i blancoV = _mm_set1_epi8(0x20), comilla = _mm_set1_epi8('"'), barra = _mm_set1_epi8('\\');
            while (fin - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i otros = _mm_or_si128(_mm_cmplt_epi8(v, blancoV),
                                                   _mm_or_si128(_mm_cmpeq_epi8(v, comilla), _mm_cmpeq_epi8(v, barra)));
                if (const unsigned m = unsigned(_mm_movemask_epi8(otros))) {
                    p += qCountTrailingZeroBits(m);
                    break;
                }
                p += 16;
            }
#endif
            while (p < fin && kLlanos[*p])
                ++p;
            if (p >= fin)
                return false;
            const Byte b = *p;
            if (b == '"')
                break;
            if (b == '\\') {
                if (fin - p < 2)
                    return false;
                const Byte e = p[1];
                if (e == 'u') {
                    if (fin - p < 6 || !hexadecimal(p[2]) || !hexadecimal(p[3]) || !hexadecimal(p[4])
                        || !hexadecimal(p[5]))
                        return false;
                    p += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r'
                           || e == 't') {
                    p += 2;
                } else {
                    return false;
                }
                escapada = true;
                continue;
            }
            // A control character raw in a string: Qt's to judge.
            if (b < 0x20 || !caracterUtf8(p, fin))
                return false;
        }
        c = {reinterpret_cast<const char *>(desde), p - desde, escapada};
        ++p;
        return true;
    }

    // After a value of a list or an object closed by `cierre`: that closing
    // (passed over) or a comma (passed over, and the blanks after it).
    enum class Sigue { Cierre, Otro, Mal };
    Sigue tras(char cierre)
    {
        saltar();
        if (es(cierre)) {
            ++p;
            return Sigue::Cierre;
        }
        if (!es(','))
            return Sigue::Mal;
        ++p;
        saltar();
        return Sigue::Otro;
    }

    bool literal(const char *palabra)
    {
        const size_t n = std::strlen(palabra);
        if (size_t(fin - p) < n || std::memcmp(p, palabra, n) != 0)
            return false;
        p += n;
        return true;
    }

    // A count of faces as the analysis writes it: a plain integer of at most
    // 15 digits, which a double holds exactly.
    bool entero(qint64 &n)
    {
        if (!es('0') && !(p < fin && *p >= '1' && *p <= '9'))
            return false;
        n = 0;
        int cifras = 0;
        if (*p == '0') {
            ++p;
            cifras = 1;
        } else {
            while (p < fin && *p >= '0' && *p <= '9' && cifras <= 15) {
                n = n * 10 + (*p++ - '0');
                ++cifras;
            }
        }
        return cifras <= 15;
    }

    // The object at `p`, with every key the analysis writes once and no
    // other; its labels go to the end of `etiquetas`.
    bool registro(FichasEnBytes::Registro &r, std::vector<FichasEnBytes::Cadena> &etiquetas)
    {
        enum : unsigned { kRuta = 1, kEtiquetas = 2, kTexto = 4, kCaras = 8, kDocumento = 16, kHuella = 32 };
        if (!es('{'))
            return false;
        ++p;
        saltar();
        unsigned vistas = 0;
        for (;;) {
            FichasEnBytes::Cadena clave;
            if (!cadena(clave) || clave.escapada)
                return false;
            // By its length first: a key is looked at for each of the
            // index's hundreds of thousands of values.
            auto esClave = [&clave](std::string_view k) {
                return std::memcmp(clave.desde, k.data(), k.size()) == 0;
            };
            unsigned cual = 0;
            switch (clave.largo) {
            case 4:
                if (esClave("ruta"))
                    cual = kRuta;
                break;
            case 5:
                if (esClave("texto"))
                    cual = kTexto;
                else if (esClave("caras"))
                    cual = kCaras;
                break;
            case 9:
                if (esClave("etiquetas"))
                    cual = kEtiquetas;
                break;
            case 10:
                if (esClave("caraHuella"))
                    cual = kHuella;
                break;
            case 11:
                if (esClave("esDocumento"))
                    cual = kDocumento;
                break;
            default:
                break;
            }
            // Qt keeps the last of two alike; an unknown key is no fault of the record.
            if (cual == 0 || (vistas & cual))
                return false;
            vistas |= cual;
            saltar();
            if (!es(':'))
                return false;
            ++p;
            saltar();
            switch (cual) {
            case kRuta:
                if (!cadena(r.ruta))
                    return false;
                break;
            case kTexto:
                if (!cadena(r.texto))
                    return false;
                break;
            case kHuella: {
                FichasEnBytes::Cadena huella;
                if (!literal("null") && !cadena(huella))
                    return false;
                break;
            }
            case kCaras:
                if (!entero(r.caras))
                    return false;
                break;
            case kDocumento:
                if (literal("true"))
                    r.esDocumento = true;
                else if (literal("false"))
                    r.esDocumento = false;
                else
                    return false;
                break;
            case kEtiquetas:
                if (!es('['))
                    return false;
                ++p;
                saltar();
                if (es(']')) {
                    ++p;
                    break;
                }
                for (;;) {
                    FichasEnBytes::Cadena e;
                    if (!cadena(e))
                        return false;
                    etiquetas.push_back(e);
                    const Sigue s = tras(']');
                    if (s == Sigue::Mal)
                        return false;
                    if (s == Sigue::Cierre)
                        break;
                }
                break;
            }
            const Sigue s = tras('}');
            if (s == Sigue::Mal)
                return false;
            if (s == Sigue::Cierre)
                break;
        }
        // Without one of these the record is damaged: Qt's reading says so.
        return (vistas | kHuella) == (kRuta | kEtiquetas | kTexto | kCaras | kDocumento | kHuella);
    }

    const Byte *base;
    const Byte *p;
    const Byte *fin;
};

}

namespace {

// The records of a whole text through Qt; `sano` false, and none, when one is
// damaged or the text is no JSON array.
QList<FichaFoto> conQtSiEsLista(QByteArrayView bytes, bool &sano)
{
    QList<FichaFoto> fichas;
    sano = true;
    const bool lista = JsonPorPartes::elementos(bytes, [&](const QJsonValue &v) {
        auto ficha = sano ? FichaFoto::desdeJson(v) : std::nullopt;
        if (!ficha) {
            sano = false;
            return;
        }
        // Face prints are not searched: they only take room.
        ficha->caraHuella.reset();
        fichas.append(std::move(*ficha));
    });
    sano = sano && lista;
    if (!sano)
        fichas.clear();
    return fichas;
}

}

QList<FichaFoto> FichasEnBytes::leerConQt(QByteArrayView bytes)
{
    bool sano = true;
    return conQtSiEsLista(bytes, sano);
}

namespace {

// read(2) again when a signal interrupts it.
qsizetype leer(int fd, char *destino, qsizetype n)
{
    for (;;) {
        const ssize_t r = ::read(fd, destino, size_t(n));
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

// One record out of the plain form, parsed by Qt on its own; none when it
// is damaged.
std::optional<FichaFoto> objetoConQt(QByteArrayView bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
    auto ficha = error.error == QJsonParseError::NoError && doc.isObject() ? FichaFoto::desdeJson(doc.object())
                                                                            : std::nullopt;
    if (ficha)
        ficha->caraHuella.reset();
    return ficha;
}

}

bool FichasEnBytes::recorrer(QFile &f, const std::function<bool(const Vista &)> &cadaUna,
                             const std::function<void()> &deNuevo)
{
    const int fd = f.handle();
    // Its size is checked first: the reading, a piece at a time as it is,
    // never holds more than the file, and no index is larger than this.
    struct stat estado {};
    if (fd < 0 || ::fstat(fd, &estado) != 0 || !S_ISREG(estado.st_mode) || estado.st_size > FichaFoto::kTopeIndice)
        return false;
    // The bytes read and not yet gone through: [pos, llenos) of `ventana`.
    QByteArray ventana(kPieza, Qt::Uninitialized);
    qsizetype pos = 0, llenos = 0;
    qint64 base = 0;   // where in the file `ventana` starts
    bool acabado = false, fallo = false;
    // More of the file after what is left to go through, which moves to the
    // start; the room doubles only for a record longer than it.
    auto mas = [&]() -> bool {
        if (acabado)
            return false;
        if (pos > 0) {
            std::memmove(ventana.data(), ventana.constData() + pos, size_t(llenos - pos));
            llenos -= pos;
            base += pos;
            pos = 0;
        }
        if (llenos == ventana.size()) {
            // A file that grows as it is read is not followed past the cap.
            if (ventana.size() >= FichaFoto::kTopeIndice) {
                acabado = fallo = true;
                return false;
            }
            ventana.resize(ventana.size() * 2);
        }
        const qsizetype n = leer(fd, ventana.data() + llenos, ventana.size() - llenos);
        if (n <= 0) {
            acabado = true;
            fallo = n < 0;
            return false;
        }
        llenos += n;
        return true;
    };
    auto lector = [&] {
        const Byte *base = reinterpret_cast<const Byte *>(ventana.constData());
        return Lector(base + pos, base, base + llenos);
    };
    auto es = [&](char c) { return pos < llenos && ventana.at(pos) == c; };
    auto saltar = [&] {
        for (;;) {
            Lector l = lector();
            l.saltar();
            pos = l.p - l.base;
            if (pos < llenos || !mas())
                return;
        }
    };
    // Anything but the plain shape: the whole text read the old way.
    // A text that is no JSON array is no index: not an empty one.
    auto conQt = [&]() -> bool {
        deNuevo();
        // What was read a piece at a time goes before the file is read again.
        ventana = QByteArray();
        pos = llenos = 0;
        if (::lseek(fd, 0, SEEK_SET) != 0 || !f.seek(0))
            return false;
        // Read whole, but never more than any index holds.
        auto todo = RutaSegura::leerEntero(f, FichaFoto::kTopeIndice);
        if (!todo)
            return false;
        bool sano = true;
        const QList<FichaFoto> fichas = conQtSiEsLista(*todo, sano);
        todo.reset();
        if (!sano)
            return false;
        for (const FichaFoto &ficha : fichas) {
            Vista v;
            v.deQt = &ficha;
            if (!cadaUna(v))
                break;
        }
        return true;
    };
    // One damaged record and none is trusted: the whole parse would refuse
    // it too, in the array as alone.
    auto ninguno = [&] {
        deNuevo();
        return false;
    };

    bool mirando = true;   // whether `cadaUna` still wants records
    Vista v;
    std::vector<Cadena> etiquetas;
    saltar();
    if (!es('['))
        return conQt();
    ++pos;
    saltar();
    if (es(']')) {
        ++pos;
    } else {
        for (;;) {
            if (!es('{'))
                return conQt();
            Registro registro;
            bool plano = false;
            for (;;) {
                Lector l = lector();
                registro = Registro{};
                etiquetas.clear();
                plano = l.registro(registro, etiquetas);
                if (plano) {
                    v = Vista{};
                    v.registro = registro;
                    v.etiquetasLeidas = &etiquetas;
                    v.enFichero = base + pos;
                    v.finEnFichero = base + (l.p - l.base);
                    if (mirando)
                        mirando = cadaUna(v);
                    pos = l.p - l.base;
                    break;
                }
                // Cut short by the end of what is read: once more with more.
                if (l.fin - l.p >= 8 || !mas())
                    break;
            }
            if (!plano) {
                qsizetype fin = -1;
                for (;;) {
                    fin = JsonPorPartes::finDeObjeto(QByteArrayView(ventana.constData(), llenos), pos);
                    if (fin >= 0 || fin == JsonPorPartes::kConCero || !mas())
                        break;
                }
                if (fin == JsonPorPartes::kConCero)
                    return ninguno();
                if (fin < 0)
                    return fallo ? ninguno() : conQt();
                auto ficha = objetoConQt(QByteArrayView(ventana.constData() + pos, fin - pos));
                if (!ficha)
                    return ninguno();
                v = Vista{};
                v.deQt = &*ficha;
                v.enFichero = base + pos;
                v.finEnFichero = base + fin;
                if (mirando)
                    mirando = cadaUna(v);
                pos = fin;
            }
            saltar();
            if (es(',')) {
                ++pos;
                saltar();
                continue;
            }
            if (es(']')) {
                ++pos;
                break;
            }
            return fallo ? ninguno() : conQt();
        }
    }
    saltar();
    if (fallo)
        return ninguno();
    if (pos < llenos)
        return conQt();
    return true;
}

bool FichasEnBytes::leerEn(int fd, qint64 desde, qint64 hasta, const std::function<void(const Vista &)> &cadaUna)
{
    if (desde < 0 || hasta <= desde)
        return false;
    QByteArray bytes(hasta - desde, Qt::Uninitialized);
    for (qsizetype hechos = 0; hechos < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + hechos, size_t(bytes.size() - hechos), desde + hechos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        hechos += n;
    }
    const Byte *const inicio = reinterpret_cast<const Byte *>(bytes.constData());
    Lector l(inicio, inicio + bytes.size());
    Registro registro;
    std::vector<Cadena> etiquetas;
    Vista v;
    v.enFichero = desde;
    v.finEnFichero = hasta;
    std::optional<FichaFoto> ficha;
    if (l.registro(registro, etiquetas) && l.p == l.fin) {
        v.registro = registro;
        v.etiquetasLeidas = &etiquetas;
    } else {
        // As recorrer() read a record out of the plain form: Qt's, from its
        // opening brace to its closing one.
        ficha = objetoConQt(bytes);
        if (!ficha)
            return false;
        v.deQt = &*ficha;
    }
    cadaUna(v);
    return true;
}

QString FichasEnBytes::Vista::decodificar(const Cadena &c)
{
    const char *p = c.desde;
    if (!c.escapada)
        return QString::fromUtf8(p, c.largo);
    // As Qt's parser decodes it: each \u is one UTF-16 unit, as it stands.
    const char *const fin = p + c.largo;
    QString s;
    s.reserve(c.largo);
    while (p < fin) {
        const char *barra = static_cast<const char *>(std::memchr(p, '\\', size_t(fin - p)));
        if (!barra)
            barra = fin;
        if (barra > p)
            s += QString::fromUtf8(p, barra - p);
        p = barra;
        if (p == fin)
            break;
        const char e = p[1];
        if (e == 'u') {
            s += QChar(char16_t(QByteArray(p + 2, 4).toUShort(nullptr, 16)));
            p += 4;
        } else {
            // The rest stand for themselves: " \ /
            static constexpr char kLetras[] = "bfnrt", kCaracteres[] = "\b\f\n\r\t";
            const char *letra = std::strchr(kLetras, e);
            s += letra ? QLatin1Char(kCaracteres[letra - kLetras]) : QLatin1Char(e);
        }
        p += 2;
    }
    return s;
}

bool FichasEnBytes::Vista::esta(const Cadena &c, const Texto::Busqueda &b, const BusquedaEnBytes &enBytes)
{
    if (!c.escapada) {
        switch (enBytes.buscar(QByteArrayView(c.desde, c.largo)).veredicto) {
        case BusquedaEnBytes::Veredicto::No:
            return false;
        case BusquedaEnBytes::Veredicto::Si:
            return true;
        case BusquedaEnBytes::Veredicto::Indeciso:
            break;
        }
    }
    return b.esta(decodificar(c));
}

bool FichasEnBytes::Vista::coincide(const Texto::Busqueda &b, const BusquedaEnBytes &enBytes) const
{
    if (deQt) {
        if (b.esta(deQt->texto))
            return true;
        return std::any_of(deQt->etiquetas.begin(), deQt->etiquetas.end(),
                           [&b](const QString &e) { return b.esta(e); });
    }
    if (esta(registro.texto, b, enBytes))
        return true;
    return std::any_of(etiquetasLeidas->begin(), etiquetasLeidas->end(),
                       [&](const Cadena &e) { return esta(e, b, enBytes); });
}

QString FichasEnBytes::Vista::ruta() const
{
    return deQt ? deQt->ruta : decodificar(registro.ruta);
}

QStringList FichasEnBytes::Vista::etiquetas() const
{
    if (deQt)
        return deQt->etiquetas;
    QStringList l;
    l.reserve(qsizetype(etiquetasLeidas->size()));
    for (const Cadena &e : *etiquetasLeidas)
        l << decodificar(e);
    return l;
}

FichaFoto FichasEnBytes::Vista::ficha() const
{
    if (deQt)
        return *deQt;
    return FichaFoto{ruta(), etiquetas(), decodificar(registro.texto), registro.caras, registro.esDocumento,
                     std::nullopt};
}
