/*
 * Reads the structure of a HEIC photo without decoding it and tells where the coded bytes of its
 * picture, or of each tile of its grid, lie. leer() finds the meta box, leerMeta() turns its boxes
 * into the tables of a Meta, and leerPropiedades(), tramosDe() and leerTesela() look items up in
 * them to fill a Primaria. datosDe() later opens the file again and joins one tile's decoder
 * headers with its coded data. Positions of boxes count from the start of the meta content, so the
 * tables are only usable while that buffer lives. Whatever is malformed, over a cap or of a kind
 * not handled here gives an empty answer, never a partial one.
 */
#include "platform/HeifCajas.h"

#include "core/RutaSegura.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace HeifCajas {

namespace {

// Packs four letters the way u32() reads them from a file, first letter highest: "pict" is
// 0x70696374. The array of 5 counts the closing zero, so a code of another length does not
// compile, and constexpr lets the result be a case label.
constexpr uint32_t cc(const char (&s)[5])
{
    return uint32_t(uchar(s[0])) << 24 | uint32_t(uchar(s[1])) << 16 | uint32_t(uchar(s[2])) << 8 | uint32_t(uchar(s[3]));
}

// Caps on what a file may ask of us; a phone's photo needs a small part of each.
constexpr qint64 kMetaMaximo = 16 << 20;
// How many top-level boxes are looked at in search of the meta box.
constexpr int kCajasArriba = 1000;
// Bounds each table of the meta box on its own: locations, item types, references, properties and
// associations.
constexpr uint32_t kElementosMaximos = 20000;
constexpr int kTramosMaximos = 32;
// A grid can declare up to 256 x 256 tiles; this cap is far below that, the same as 64 x 64.
constexpr int kTeselasMaximas = 4096;
// Bounds one joined read, decoder headers included. Multiplied by 1024 it also bounds file
// offsets, in tramosDe().
constexpr quint64 kDatosMaximos = 64 << 20;

// Reads big-endian numbers from a span, never past its end: a read that
// would go past it gives 0 and leaves the reader failed for good.
struct Lector
{
    // Borrowed, not owned: the bytes must outlive the reader.
    const uchar *d = nullptr;
    // A position counted from `d`, like `pos`, not a length; the readers made by dentro() rely on
    // it.
    qsizetype fin = 0;
    qsizetype pos = 0;
    bool ok = true;

    // More than a question: a "no" marks the reader as failed. It compares with what is left
    // instead of adding to `pos`, so a huge `n` cannot overflow the sum.
    bool hay(qsizetype n)
    {
        if (!ok || n < 0 || n > fin - pos) {
            ok = false;
            return false;
        }
        return true;
    }
    // Also used to skip bytes, and then the value is dropped. Zero bytes give 0 without failing,
    // which is how fields of width 0 in the iloc box are read. Bytes 01 02 give 0x0102, that is
    // 258.
    quint64 leer(int bytes)
    {
        if (!hay(bytes))
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | d[pos++];
        return v;
    }
    uint32_t u8() { return uint32_t(leer(1)); }
    uint32_t u16() { return uint32_t(leer(2)); }
    uint32_t u32() { return uint32_t(leer(4)); }
    quint64 u64() { return leer(8); }
};

// A box inside [lector.pos, limite): its type and where its content lies.
struct Caja
{
    uint32_t tipo = 0;
    qsizetype inicio = 0;
    qsizetype fin = 0;
};

// Reads the box header at l.pos and leaves l.pos at the start of the content; the caller must move
// it to c.fin before asking for the next box. False means either a clean end, with l.ok still
// true, or a bad box, with l.ok false, so callers check l.ok after their loop. A box at 100 with
// size 24 gives content from 108 to 124.
bool siguiente(Lector &l, qsizetype limite, Caja &c)
{
    if (l.pos >= limite)
        return false;
    const qsizetype empieza = l.pos;
    quint64 tam = l.u32();
    c.tipo = l.u32();
    // Size 1 announces a 64-bit size after the type; size 0 means the box runs to the end of what
    // contains it.
    if (tam == 1)
        tam = l.u64();
    else if (tam == 0)
        tam = quint64(limite - empieza);
    // A size smaller than its own header would make the walk stand still or go back; one past
    // `limite` would read into a neighbour box.
    if (!l.ok || tam < quint64(l.pos - empieza) || tam > quint64(limite - empieza)) {
        l.ok = false;
        return false;
    }
    c.inicio = l.pos;
    c.fin = empieza + qsizetype(tam);
    return true;
}

// The new reader shares the buffer, so its positions mean the same as the parent's, and a Caja
// kept in a table can be opened later. Its failure does not reach the parent: whoever reads
// through it must check its own `ok`.
Lector dentro(const Lector &l, const Caja &c)
{
    Lector r;
    r.d = l.d;
    r.pos = c.inicio;
    r.fin = c.fin;
    return r;
}

// One property of an item: `indice` counts from 1 in the order of the ipco box, and 0 names none.
struct Asociacion
{
    uint32_t indice = 0;
    bool esencial = false;
};

// Where an item's bytes are: with method 0 in the file, with method 1 in the idat box. `base` is
// not yet added to the pieces; tramosDe() does that.
struct Ubicacion
{
    int metodo = 0;
    quint64 base = 0;
    std::vector<Tramo> tramos;
};

// A typed link from one item to others. The order of `hacia` is kept because for a grid it is the
// order of its tiles.
struct Referencia
{
    uint32_t tipo = 0;
    uint32_t desde = 0;
    std::vector<uint32_t> hacia;
};

// The tables of the meta box, keyed by item id. `propiedades` holds only positions, to be opened
// with a reader over the same buffer. The flags at the end record which boxes were met, so that a
// second one of a kind is refused and a required one is missed.
struct Meta
{
    bool pict = false;
    std::optional<uint32_t> primaria;
    std::map<uint32_t, uint32_t> tipos;
    std::map<uint32_t, Ubicacion> ubicaciones;
    std::vector<Referencia> referencias;
    std::vector<Caja> propiedades;
    std::map<uint32_t, std::vector<Asociacion>> asociaciones;
    QByteArray idat;
    bool iloc = false, iinf = false, iref = false, ipco = false, ipma = false;
};

// Fills m.ubicaciones. The reader comes by value, so the caller's position does not move; the
// caller jumps to the end of the box itself. A repeated id refuses the whole file, as it would
// leave in doubt which bytes are the item's.
bool leerIloc(Lector l, Meta &m)
{
    const uint32_t version = l.u8();
    l.leer(3);
    if (version > 2)
        return false;
    const uint32_t tamanos = l.u16();
    // Each width is four bits: 0x4480 gives offsets of 4 bytes, lengths of 4 and a base of 8. Only
    // 0, 4 and 8 pass the check below, and a field of width 0 reads as 0.
    const int tamDesde = int(tamanos >> 12), tamLargo = int(tamanos >> 8 & 0xF), tamBase = int(tamanos >> 4 & 0xF);
    const int tamIndice = version > 1 ? int(tamanos & 0xF) : 0;
    for (int t : {tamDesde, tamLargo, tamBase, tamIndice})
        if (t != 0 && t != 4 && t != 8)
            return false;
    const uint32_t n = version < 2 ? l.u16() : l.u32();
    if (n > kElementosMaximos)
        return false;
    for (uint32_t i = 0; i < n && l.ok; ++i) {
        const uint32_t id = version < 2 ? l.u16() : l.u32();
        Ubicacion u;
        if (version >= 1)
            u.metodo = int(l.u16() & 0xF);
        const uint32_t referencia = l.u16();
        u.base = l.leer(tamBase);
        const uint32_t tramos = l.u16();
        if (tramos > uint32_t(kTramosMaximos))
            return false;
        for (uint32_t e = 0; e < tramos && l.ok; ++e) {
            // The index of the piece is not used, but must be consumed for the next fields to line
            // up.
            l.leer(tamIndice);
            Tramo t;
            t.desde = l.leer(tamDesde);
            t.largo = l.leer(tamLargo);
            u.tramos.push_back(t);
        }
        // Data in another file, or made otherwise than from its bytes, is
        // not ours to read.
        if (referencia != 0 || u.metodo > 1 || m.ubicaciones.count(id))
            return false;
        m.ubicaciones[id] = std::move(u);
    }
    return l.ok;
}

// Fills m.tipos. The declared count is only held against the cap; the entries come from walking
// the boxes to the end.
bool leerIinf(Lector l, Meta &m)
{
    const uint32_t version = l.u8();
    l.leer(3);
    const uint32_t n = version == 0 ? l.u16() : l.u32();
    if (n > kElementosMaximos)
        return false;
    Caja c;
    while (siguiente(l, l.fin, c)) {
        if (c.tipo == cc("infe")) {
            Lector e = dentro(l, c);
            const uint32_t v = e.u8();
            e.leer(3);
            // Entries before version 2 carry no four-letter type, so there would be nothing to
            // choose a decoder by.
            if (v < 2 || v > 3)
                return false;
            const uint32_t id = v == 2 ? e.u16() : e.u32();
            e.u16();
            const uint32_t tipo = e.u32();
            if (!e.ok || m.tipos.count(id) || m.tipos.size() >= kElementosMaximos)
                return false;
            m.tipos[id] = tipo;
        }
        l.pos = c.fin;
    }
    return l.ok;
}

// Every child box is one reference, and its box type is the kind of link. The version of the outer
// box decides whether ids take 2 or 4 bytes in all of them.
bool leerIref(Lector l, Meta &m)
{
    const uint32_t version = l.u8();
    l.leer(3);
    Caja c;
    while (siguiente(l, l.fin, c)) {
        Lector e = dentro(l, c);
        Referencia r;
        r.tipo = c.tipo;
        r.desde = version == 0 ? e.u16() : e.u32();
        const uint32_t n = e.u16();
        for (uint32_t i = 0; i < n && e.ok; ++i)
            r.hacia.push_back(version == 0 ? e.u16() : e.u32());
        if (!e.ok || m.referencias.size() >= kElementosMaximos)
            return false;
        m.referencias.push_back(std::move(r));
        l.pos = c.fin;
    }
    return l.ok;
}

// Takes the properties (ipco) and which item uses which (ipma), in either order, since neither is
// resolved against the other until leerPropiedades().
bool leerIprp(Lector l, Meta &m)
{
    Caja c;
    while (siguiente(l, l.fin, c)) {
        Lector e = dentro(l, c);
        if (c.tipo == cc("ipco")) {
            if (m.ipco)
                return false;
            m.ipco = true;
            Caja p;
            while (siguiente(e, e.fin, p)) {
                if (m.propiedades.size() >= kElementosMaximos)
                    return false;
                // Boxes of unknown type are kept too: the associations name properties by their
                // place, and leaving one out would shift all that follow.
                m.propiedades.push_back(p);
                e.pos = p.fin;
            }
            if (!e.ok)
                return false;
        } else if (c.tipo == cc("ipma")) {
            // One association box, as libheif reads one.
            if (m.ipma)
                return false;
            m.ipma = true;
            const uint32_t version = e.u8();
            const uint32_t banderas = e.leer(3);
            const uint32_t n = e.u32();
            if (n > kElementosMaximos)
                return false;
            for (uint32_t i = 0; i < n && e.ok; ++i) {
                const uint32_t id = version < 1 ? e.u16() : e.u32();
                const uint32_t k = e.u8();
                std::vector<Asociacion> lista;
                for (uint32_t j = 0; j < k && e.ok; ++j) {
                    // The lowest flag bit chooses 2-byte entries over 1-byte ones. The top bit of
                    // an entry says essential and the rest is the index: 0x83 is property 3,
                    // essential, and so is 0x8003 in the wide form.
                    const uint32_t v = banderas & 1 ? e.u16() : e.u8();
                    const uint32_t alto = banderas & 1 ? 0x8000 : 0x80;
                    lista.push_back({v & (alto - 1), bool(v & alto)});
                }
                if (m.asociaciones.count(id))
                    return false;
                m.asociaciones[id] = std::move(lista);
            }
            if (!e.ok)
                return false;
        }
        l.pos = c.fin;
    }
    return l.ok;
}

// Takes the content of the meta box, its header already left off, and skips the 4 bytes of version
// and flags. The child boxes may come in any order; unknown ones are passed over.
bool leerMeta(const QByteArray &bytes, Meta &m)
{
    Lector l;
    l.d = reinterpret_cast<const uchar *>(bytes.constData());
    l.fin = bytes.size();
    l.leer(4);
    Caja c;
    while (siguiente(l, l.fin, c)) {
        Lector e = dentro(l, c);
        bool bien = true;
        switch (c.tipo) {
        case cc("hdlr"):
            e.leer(8);
            m.pict = e.u32() == cc("pict") && e.ok;
            break;
        case cc("pitm"): {
            const uint32_t v = e.u8();
            e.leer(3);
            // Tested before the assignment below, so that a second primary item is noticed.
            bien = !m.primaria;
            m.primaria = v == 0 ? e.u16() : e.u32();
            bien = bien && e.ok;
            break;
        }
        case cc("iloc"):
            bien = !m.iloc && leerIloc(e, m);
            m.iloc = true;
            break;
        case cc("iinf"):
            bien = !m.iinf && leerIinf(e, m);
            m.iinf = true;
            break;
        case cc("iref"):
            bien = !m.iref && leerIref(e, m);
            m.iref = true;
            break;
        case cc("iprp"):
            bien = leerIprp(e, m);
            break;
        case cc("idat"):
            // A null `idat` stands for none met so far, so a second box is refused.
            bien = m.idat.isNull();
            m.idat = bytes.mid(c.inicio, c.fin - c.inicio);
            if (m.idat.isNull())
                m.idat = QByteArray("");
            break;
        default:
            break;
        }
        if (!bien)
            return false;
        l.pos = c.fin;
    }
    // References and idat are optional, since a plain picture needs neither; without any of the
    // others the picture could not be found or described.
    return l.ok && m.pict && m.primaria && m.iloc && m.iinf && m.ipco && m.ipma;
}

// What the properties of an item say, for the kinds this reader takes.
struct Propiedades
{
    int ancho = 0, alto = 0;
    bool ispe = false;
    // The decoder's parameter sets, each behind a 4-byte length, ready to go before the coded
    // data.
    QByteArray cabeceras;
    bool hvcC = false;
    std::optional<Nclx> color;
    std::vector<int> pixi;
    bool hayPixi = false;
    // In the order the item lists them, which matters: turning and then cropping is not cropping
    // and then turning.
    std::vector<Transformacion> transformaciones;
};

// Takes only 8-bit 4:2:0 video with 4-byte lengths, and gathers the parameter sets in p.cabeceras.
bool leerHvcC(Lector e, Propiedades &p)
{
    // Skips the 16 bytes of profile, level and related fields; only the new position counts.
    e.leer(1 + 1 + 4 + 6 + 1 + 2 + 1);
    const uint32_t croma = e.u8() & 3;
    // Depths are stored less 8, so stored bits of 0 mean 8 bits.
    const uint32_t bitsLuma = (e.u8() & 7) + 8;
    const uint32_t bitsCroma = (e.u8() & 7) + 8;
    e.leer(2);
    const uint32_t largo = (e.u8() & 3) + 1;
    // libheif splits the coded data at 4-byte lengths, whatever the box says.
    if (croma != 1 || bitsLuma != 8 || bitsCroma != 8 || largo != 4)
        return false;
    const uint32_t listas = e.u8();
    for (uint32_t i = 0; i < listas && e.ok; ++i) {
        e.u8();
        const uint32_t n = e.u16();
        for (uint32_t u = 0; u < n && e.ok; ++u) {
            const uint32_t tam = e.u16();
            if (tam == 0)
                continue;
            // The bytes are taken straight from the buffer below, not through leer(), so the
            // bounds must be checked here.
            if (!e.hay(tam))
                return false;
            // The box stores lengths in 2 bytes and the decoder data needs 4, so two zeros go in
            // front: a set of 24 bytes is written as 00 00 00 18 and then its bytes.
            const char largoBE[4] = {0, 0, char(tam >> 8), char(tam & 0xFF)};
            p.cabeceras.append(largoBE, 4);
            p.cabeceras.append(reinterpret_cast<const char *>(e.d + e.pos), tam);
            e.pos += tam;
        }
    }
    p.hvcC = e.ok;
    return e.ok;
}

bool leerPropiedades(const Lector &todo, const Meta &m, uint32_t id, Propiedades &p)
{
    const auto a = m.asociaciones.find(id);
    if (a == m.asociaciones.end())
        return false;
    for (const Asociacion &as : a->second) {
        if (as.indice == 0)
            continue;
        if (as.indice > m.propiedades.size())
            return false;
        const Caja &c = m.propiedades[as.indice - 1];
        Lector e = dentro(todo, c);
        switch (c.tipo) {
        case cc("hvcC"):
            if (p.hvcC || !leerHvcC(e, p))
                return false;
            break;
        case cc("ispe"):
            e.leer(4);
            // Clamped before the conversion, so that 4294967295 becomes kLadoMaximo and is refused
            // below instead of turning into a negative int.
            p.ancho = int(qMin<uint32_t>(e.u32(), uint32_t(kLadoMaximo)));
            p.alto = int(qMin<uint32_t>(e.u32(), uint32_t(kLadoMaximo)));
            // libheif refuses larger pictures.
            if (p.ancho >= kLadoMaximo || p.alto >= kLadoMaximo)
                return false;
            p.ispe = e.ok;
            break;
        case cc("colr"): {
            const uint32_t tipo = e.u32();
            if (tipo == cc("nclx")) {
                Nclx n;
                n.primarios = uint16_t(e.u16());
                // The transfer function lies between the two values that are kept, and is passed
                // over.
                e.u16();
                n.matriz = uint16_t(e.u16());
                n.completo = e.u8() & 0x80;
                p.color = n;
            } else if (tipo != cc("prof") && tipo != cc("rICC")) {
                return false;
            }
            break;
        }
        case cc("pixi"): {
            e.leer(4);
            const uint32_t n = e.u8();
            for (uint32_t i = 0; i < n && e.ok; ++i)
                p.pixi.push_back(int(e.u8()));
            p.hayPixi = true;
            break;
        }
        case cc("irot"): {
            Transformacion t;
            t.tipo = Transformacion::Girar;
            // The two low bits count quarter turns: 3 gives 270.
            t.angulo = int(e.u8() & 3) * 90;
            p.transformaciones.push_back(t);
            break;
        }
        case cc("imir"): {
            Transformacion t;
            t.tipo = Transformacion::Espejo;
            t.horizontal = e.u8() & 1;
            p.transformaciones.push_back(t);
            break;
        }
        case cc("clap"): {
            Transformacion t;
            t.tipo = Transformacion::Recorte;
            // A braced list is evaluated from left to right, so the eight reads follow the order
            // of the file; as arguments of a function they might not.
            const quint64 v[8] = {e.u32(), e.u32(), e.u32(), e.u32(), e.u32(), e.u32(), e.u32(), e.u32()};
            // All but the numerators of the two offsets (4 and 6) must fit a positive 32-bit
            // number. Those two are signed: 0xFFFFFFFE is read below as -2.
            for (int i : {0, 1, 2, 3, 5, 7})
                if (v[i] > 0x7FFFFFFF)
                    return false;
            t.ancho = {qint64(v[0]), qint64(v[1])};
            t.alto = {qint64(v[2]), qint64(v[3])};
            t.despX = {qint64(int32_t(uint32_t(v[4]))), qint64(v[5])};
            t.despY = {qint64(int32_t(uint32_t(v[6]))), qint64(v[7])};
            if (t.ancho.den == 0 || t.alto.den == 0 || t.despX.den == 0 || t.despY.den == 0)
                return false;
            p.transformaciones.push_back(t);
            break;
        }
        // An auxiliary picture, such as an alpha plane, is refused even when the property is not
        // marked essential.
        case cc("auxC"):
            return false;
        default:
            // What we do not know may change the picture only when essential.
            if (as.esencial)
                return false;
            break;
        }
        // One check for all the cases above: fields cut short read as 0, and whatever was stored
        // from them is given up here.
        if (!e.ok)
            return false;
    }
    return true;
}

// Appends the item's pieces with the base added: base 4096 and offset 100 give 4196. An item
// without a location, or with an empty piece, is refused.
bool tramosDe(const Meta &m, uint32_t id, std::vector<Tramo> &tramos)
{
    const auto u = m.ubicaciones.find(id);
    if (u == m.ubicaciones.end() || u->second.tramos.empty())
        return false;
    for (Tramo t : u->second.tramos) {
        // Offset and base are each held to 64 GiB, so their sum cannot wrap and still fits the
        // signed position that seek() takes.
        if (t.largo == 0 || t.desde > kDatosMaximos * 1024 || u->second.base > kDatosMaximos * 1024)
            return false;
        t.desde += u->second.base;
        t.enIdat = u->second.metodo == 1;
        tramos.push_back(t);
    }
    return true;
}

// The bytes of `tramos`, read from the file (or the idat), all or nothing.
QByteArray leerTramos(QFile &f, const QByteArray &idat, const std::vector<Tramo> &tramos, const QByteArray &antes)
{
    quint64 total = quint64(antes.size());
    for (const Tramo &t : tramos) {
        total += t.largo;
        // The length is tested by itself as well, because a huge one could wrap the sum round to a
        // small total. Nothing is reserved until every piece has passed.
        if (t.largo > kDatosMaximos || total > kDatosMaximos)
            return {};
    }
    QByteArray datos;
    datos.reserve(qsizetype(total));
    datos.append(antes);
    for (const Tramo &t : tramos) {
        if (t.enIdat) {
            // The first test keeps the subtraction in the second from going below zero; adding
            // offset and length instead could wrap.
            if (t.desde > quint64(idat.size()) || t.largo > quint64(idat.size()) - t.desde)
                return {};
            datos.append(idat.constData() + t.desde, qsizetype(t.largo));
            continue;
        }
        if (!f.seek(qint64(t.desde)))
            return {};
        const qsizetype ya = datos.size();
        datos.resize(ya + qsizetype(t.largo));
        if (f.read(datos.data() + ya, qint64(t.largo)) != qint64(t.largo))
            return {};
    }
    return datos;
}

// Describes one coded picture: a tile of a grid, or the whole primary when it has no grid. `p` is
// handed back so that the caller can judge the transformations, which a Tesela does not receive.
bool leerTesela(const Lector &todo, const Meta &m, uint32_t id, Tesela &t, Propiedades &p)
{
    const auto tipo = m.tipos.find(id);
    if (tipo == m.tipos.end() || tipo->second != cc("hvc1"))
        return false;
    if (!leerPropiedades(todo, m, id, p) || !p.hvcC || !p.ispe || p.ancho < 1 || p.alto < 1)
        return false;
    t.cabeceras = p.cabeceras;
    t.color = p.color;
    t.ancho = p.ancho;
    t.alto = p.alto;
    return tramosDe(m, id, t.tramos);
}

}

// Finds the meta box, checks that nothing else takes part in the primary picture, and then
// describes it as one tile or as a grid. Empty for whatever it cannot describe in full.
std::optional<Primaria> leer(const QString &ruta)
{
    // A photo of the person's folder, reached through a link or not; never
    // a pipe, which would hold the open for ever.
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        return {};
    const qint64 tamFichero = f.size();
    // The top-level boxes, until the one meta box.
    QByteArray meta;
    qint64 pos = 0;
    for (int n = 0; n < kCajasArriba && pos < tamFichero && meta.isNull(); ++n) {
        if (!f.seek(pos))
            return {};
        // 16 bytes hold the longest header: size, type and 64-bit size. Near the end of the file
        // fewer may come, and the reader fails only if it needs them.
        const QByteArray cabeza = f.read(16);
        Lector l;
        l.d = reinterpret_cast<const uchar *>(cabeza.constData());
        l.fin = cabeza.size();
        quint64 tam = l.u32();
        const uint32_t tipo = l.u32();
        if (tam == 1)
            tam = l.u64();
        else if (tam == 0)
            tam = quint64(tamFichero - pos);
        // A box at least as long as its header keeps `pos` moving forward, and one that ends
        // within the file keeps it from overshooting.
        if (!l.ok || tam < quint64(l.pos) || tam > quint64(tamFichero - pos))
            return {};
        if (n == 0 && tipo != cc("ftyp"))
            return {};
        if (tipo == cc("meta")) {
            // What remains after the header: a box of size 500 with an 8-byte header has 492 bytes
            // of content.
            const qint64 contenido = qint64(tam) - l.pos;
            if (contenido > kMetaMaximo || !f.seek(pos + l.pos))
                return {};
            meta = f.read(contenido);
            if (meta.size() != contenido)
                return {};
        }
        pos += qint64(tam);
    }
    Meta m;
    if (meta.isNull() || !leerMeta(meta, m))
        return {};
    // Starts at the same byte as the reader in leerMeta(), so the positions kept in m.propiedades
    // hold for it.
    Lector todo;
    todo.d = reinterpret_cast<const uchar *>(meta.constData());
    todo.fin = meta.size();

    const uint32_t id = *m.primaria;
    const auto tipo = m.tipos.find(id);
    if (tipo == m.tipos.end())
        return {};
    // An alpha plane, depth map or any other picture the primary (or one of
    // its tiles) brings along takes libheif's way.
    std::vector<uint32_t> teselas;
    // Counted because a repeated tile list leaves only the last one in `teselas`: a grid needs
    // exactly one, and a plain picture none.
    int rejillas = 0;
    for (const Referencia &r : m.referencias) {
        if (r.tipo == cc("dimg") && r.desde == id) {
            teselas = r.hacia;
            ++rejillas;
        }
    }
    const auto nuestra = [&](uint32_t x) { return x == id || std::find(teselas.begin(), teselas.end(), x) != teselas.end(); };
    for (const Referencia &r : m.referencias) {
        // Thumbnails and Exif point at the primary without changing it.
        if (r.tipo == cc("dimg") && r.desde == id)
            continue;
        // Past the tile list itself, an item of the picture that points at any other depends on
        // something not described here.
        if (nuestra(r.desde))
            return {};
        if (r.tipo != cc("thmb") && r.tipo != cc("cdsc") && std::any_of(r.hacia.begin(), r.hacia.end(), nuestra))
            return {};
    }

    Primaria p;
    p.idat = m.idat;
    Propiedades propia;
    if (tipo->second == cc("hvc1")) {
        if (rejillas)
            return {};
        Tesela t;
        if (!leerTesela(todo, m, id, t, propia))
            return {};
        p.ancho = t.ancho;
        p.alto = t.alto;
        p.teselas.push_back(std::move(t));
    } else if (tipo->second == cc("grid")) {
        // A grid is put together from its tiles and has no coded data of its own, so a decoder
        // configuration on it is refused.
        if (rejillas != 1 || !leerPropiedades(todo, m, id, propia) || propia.hvcC)
            return {};
        if (propia.hayPixi) {
            if (propia.pixi.empty() || propia.pixi[0] != 8)
                return {};
            if (propia.pixi.size() == 3 && (propia.pixi[1] != 8 || propia.pixi[2] != 8))
                return {};
        }
        std::vector<Tramo> tramos;
        if (!tramosDe(m, id, tramos))
            return {};
        const QByteArray d = leerTramos(f, m.idat, tramos, {});
        // 8 bytes are the shortest grid description, with 2-byte sizes; with 4-byte sizes it takes
        // 12, checked below.
        if (d.size() < 8 || d.size() > 64)
            return {};
        const uchar *g = reinterpret_cast<const uchar *>(d.constData());
        // Rows and columns are stored less one: a stored 7 means 8, and the range is 1 to 256.
        p.filas = g[2] + 1;
        p.columnas = g[3] + 1;
        quint64 w = 0, h = 0;
        if (g[1] & 1) {
            if (d.size() < 12)
                return {};
            w = quint64(g[4]) << 24 | quint64(g[5]) << 16 | quint64(g[6]) << 8 | g[7];
            h = quint64(g[8]) << 24 | quint64(g[9]) << 16 | quint64(g[10]) << 8 | g[11];
        } else {
            w = quint64(g[4]) << 8 | g[5];
            h = quint64(g[6]) << 8 | g[7];
        }
        // Checked while still 64 bits wide, so the conversions to int below lose nothing.
        if (w < 1 || h < 1 || w >= quint64(kLadoMaximo) || h >= quint64(kLadoMaximo))
            return {};
        p.ancho = int(w);
        p.alto = int(h);
        // Each cell needs its tile: 6 rows of 8 columns take 48 references, no more and no fewer.
        if (teselas.size() != size_t(p.filas) * size_t(p.columnas) || int(teselas.size()) > kTeselasMaximas)
            return {};
        for (uint32_t idTesela : teselas) {
            Tesela t;
            Propiedades deTesela;
            // A tile turned or cropped by itself would no longer fit its cell; only the grid's own
            // transformations are kept.
            if (!leerTesela(todo, m, idTesela, t, deTesela) || !deTesela.transformaciones.empty())
                return {};
            p.teselas.push_back(std::move(t));
        }
        // Tiles of one size that cover the picture, each starting inside it.
        const Tesela &t0 = p.teselas.front();
        for (const Tesela &t : p.teselas)
            if (t.ancho != t0.ancho || t.alto != t0.alto)
                return {};
        // For a picture 4032 wide, 8 columns of 512 reach 4096, enough to cover it, and the last
        // starts at 3584, still inside. A ninth column would start at 4096 and be refused. The
        // products are 64-bit so that they cannot overflow.
        if (qint64(t0.ancho) * p.columnas < p.ancho || qint64(t0.alto) * p.filas < p.alto
            || qint64(t0.ancho) * (p.columnas - 1) >= p.ancho || qint64(t0.alto) * (p.filas - 1) >= p.alto)
            return {};
    } else {
        return {};
    }
    // Taken from the primary item in both cases, since they apply to the whole picture.
    p.transformaciones = propia.transformaciones;
    return p;
}

// Gives the parameter sets followed by the coded data of one tile, both with 4-byte lengths. `p`
// and `t` must come from leer() on the same file, as the offsets mean nothing in another. Empty
// when the file cannot be opened or a piece cannot be read whole.
QByteArray datosDe(const QString &ruta, const Primaria &p, const Tesela &t)
{
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        return {};
    return leerTramos(f, p.idat, t.tramos, t.cabeceras);
}

}
