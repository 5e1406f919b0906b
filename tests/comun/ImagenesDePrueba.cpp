/*
 * Writes HEIC pictures for tests in two ways. escribirHeic has libheif encode and box the whole
 * picture; escribirHeicEnRejilla has it encode each square tile alone, takes the decoder
 * configuration and coded data out of each result, and lays out the grid file's boxes by hand.
 * Both ways look in Hechos, a cache under a mutex, before they encode. The byte helpers nest:
 * numbers go into plain boxes, and full boxes are plain ones that begin with version and flags.
 */
#include "ImagenesDePrueba.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cstring>
#include <mutex>
#include <optional>

namespace {

// With alpha when `origen` has it; at `bits` (8 or 10) a channel.
heif_image *enHeif(const QImage &origen, int bits = 8)
{
    const bool alfa = origen.hasAlphaChannel();
    const QImage rgb = origen.convertToFormat(alfa ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int canales = alfa ? 4 : 3;
    const heif_chroma croma = bits > 8 ? (alfa ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                       : (alfa ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *img = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, croma, &img);
    heif_image_add_plane(img, heif_channel_interleaved, rgb.width(), rgb.height(), bits);
    int paso = 0;
    // libheif chooses the row length in bytes, which may exceed the pixels' own, so rows are
    // placed by paso and copied one at a time.
    uint8_t *datos = heif_image_get_plane(img, heif_channel_interleaved, &paso);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *linea = rgb.constScanLine(y);
        uint8_t *destino = datos + y * paso;
        if (bits == 8) {
            memcpy(destino, linea, size_t(rgb.width()) * size_t(canales));
            continue;
        }
        // Each level spread over the wider range, two bytes little-endian.
        for (int i = 0; i < rgb.width() * canales; ++i) {
            // At 10 bits 255 becomes 1023, and 128 becomes 513 (128 * 1023 / 255, cut), stored as
            // the bytes 0x01 0x02.
            const int v = linea[i] * ((1 << bits) - 1) / 255;
            destino[2 * i] = uint8_t(v & 0xFF);
            destino[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    return img;
}

// What libheif encoded, by what it was given: tests write the same picture
// many times (a file for each row, damaged or boxed apart), and each HEVC
// encode costs far more than what the test then reads. Bounded, for the
// benchmarks' many photos that never repeat.
class Hechos
{
public:
    static QByteArray clave(std::initializer_list<QByteArray> partes)
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QByteArray &p : partes) {
            // The length before each part keeps the borders: "ab", "c" is hashed as 2:ab1:c and
            // "a", "bc" as 1:a2:bc, so they do not share a key.
            h.addData(QByteArray::number(p.size()) + ':');
            h.addData(p);
        }
        return h.result();
    }
    static QByteArray dePixeles(const QImage &i)
    {
        // A null picture gives an empty part, which is how a missing thumbnail enters the key.
        if (i.isNull())
            return {};
        // Format and size come first, so that equal bytes in another shape (2x8 against 4x4) give
        // another key.
        QByteArray b = QByteArray::number(int(i.format())) + ' ' + QByteArray::number(i.width()) + 'x'
            + QByteArray::number(i.height()) + ' ';
        // Row by row, to leave out the padding at the end of each scan line, whose content is not
        // part of the picture.
        for (int y = 0; y < i.height(); ++y)
            b.append(reinterpret_cast<const char *>(i.constScanLine(y)), qsizetype(i.width()) * i.depth() / 8);
        return b;
    }
    static std::optional<QList<QByteArray>> buscar(const QByteArray &clave)
    {
        std::lock_guard bloqueo(cerrojo());
        const auto i = mapa().constFind(clave);
        if (i == mapa().cend())
            return std::nullopt;
        // The copy is made with the lock still held, so a later clear by another thread does not
        // touch what the caller got.
        return *i;
    }
    static void guardar(const QByteArray &clave, const QList<QByteArray> &valor)
    {
        std::lock_guard bloqueo(cerrojo());
        qsizetype bytes = 0;
        for (const QByteArray &v : valor)
            bytes += v.size();
        // When the new value does not fit, everything goes at once: with 60 MiB kept, one of 5 MiB
        // empties the map and leaves a total of 5 MiB. A value above the limit by itself is still
        // stored.
        if (total() + bytes > kMaximo) {
            mapa().clear();
            total() = 0;
        }
        mapa().insert(clave, valor);
        total() += bytes;
    }

private:
    static constexpr qsizetype kMaximo = 64 * 1024 * 1024;
    // Taken by buscar and guardar before they touch the map or the total. The three are local
    // statics, so they exist from their first use, whatever the order in which files are
    // initialised.
    static std::mutex &cerrojo()
    {
        static std::mutex m;
        return m;
    }
    static QHash<QByteArray, QList<QByteArray>> &mapa()
    {
        static QHash<QByteArray, QList<QByteArray>> m;
        return m;
    }
    static qsizetype &total()
    {
        static qsizetype t = 0;
        return t;
    }
};

heif_error escribirEnMemoria(heif_context *, const void *datos, size_t tam, void *destino)
{
    // Appends, so the result is whole whether libheif hands it over in one piece or in several.
    static_cast<QByteArray *>(destino)->append(static_cast<const char *>(datos), qsizetype(tam));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

bool escribirFichero(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    // flush brings out a write error that QFile's buffer would hide until the file closes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

}

bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta, const QImage &miniatura,
                  int bits, const QByteArray &exif)
{
    // Holds each argument that shapes the encoded bytes; ruta does not. The leading word keeps
    // these entries apart from the tiles'. An encoder setting that becomes variable must be added,
    // or a file made with another value would be given back.
    const QByteArray clave = Hechos::clave({QByteArrayLiteral("heic"), Hechos::dePixeles(origen),
                                            QByteArray::number(int(orientacion)), Hechos::dePixeles(miniatura),
                                            QByteArray::number(bits), exif});
    if (const auto hecho = Hechos::buscar(clave))
        return escribirFichero(ruta, hecho->constFirst());
    QByteArray fichero;
    heif_context *ctx = heif_context_alloc();
    heif_image *img = enHeif(origen, bits);
    heif_encoder *enc = nullptr;
    bool bien = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code == heif_error_Ok;
    if (bien) {
        heif_encoder_set_lossy_quality(enc, 90);
        heif_encoding_options *op = heif_encoding_options_alloc();
        op->image_orientation = orientacion;
        heif_image_handle *principal = nullptr;
        bien = heif_context_encode_image(ctx, img, enc, op, &principal).code == heif_error_Ok;
        if (bien && !miniatura.isNull()) {
            heif_image *mini = enHeif(miniatura);
            heif_image_handle *h = nullptr;
            // The thumbnail is scaled to fit a square of 320. For a picture that already fits,
            // libheif reports no error but gives no handle, and that counts as a failure here.
            bien = heif_context_encode_thumbnail(ctx, mini, principal, enc, op, 320, &h).code == heif_error_Ok && h;
            if (h)
                heif_image_handle_release(h);
            heif_image_release(mini);
        }
        if (bien && !exif.isEmpty())
            bien = heif_context_add_exif_metadata(ctx, principal, exif.constData(), int(exif.size())).code == heif_error_Ok;
        if (principal)
            heif_image_handle_release(principal);
        heif_writer escritor{1, escribirEnMemoria};
        bien = bien && heif_context_write(ctx, &escritor, &fichero).code == heif_error_Ok;
        heif_encoding_options_free(op);
        heif_encoder_release(enc);
    }
    // Reached on success and on failure alike, so what was made before the encoder was asked for
    // is released on both paths.
    heif_image_release(img);
    heif_context_free(ctx);
    if (!bien)
        return false;
    // Only a complete encoding is kept, and before the file is written, so a failed write does not
    // lose it.
    Hechos::guardar(clave, {fichero});
    return escribirFichero(ruta, fichero);
}

namespace {

QByteArray u32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray u16(quint16 v)
{
    QByteArray b(2, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray caja(const char *tipo, const QByteArray &contenido)
{
    // The size counts its own four bytes and the type's: a box with one byte of content says 9.
    return u32(quint32(8 + contenido.size())) + QByteArray(tipo, 4) + contenido;
}

QByteArray cajaCompleta(const char *tipo, int version, int banderas, const QByteArray &contenido)
{
    // The version takes the top byte and the flags the other three: version 2 with flags 1 gives
    // 0x02000001.
    return caja(tipo, u32(quint32(version) << 24 | quint32(banderas)) + contenido);
}

// A box of `bytes` at the top level or just inside meta or ipco, found by type.
QByteArray buscarCaja(const QByteArray &bytes, qsizetype desde, qsizetype hasta, const char *tipo, int saltoCabecera = 0)
{
    for (qsizetype pos = desde; pos + 8 <= hasta;) {
        const quint32 tam = qFromBigEndian<quint32>(bytes.constData() + pos);
        // A size under 8 would not get past its own header, and 0 would keep the loop in place for
        // ever. A box that runs past the end is refused too.
        if (tam < 8 || pos + tam > hasta)
            return {};
        // saltoCabecera drops bytes at the start of the content: 4 for meta, whose version and
        // flags come before its inner boxes.
        if (bytes.mid(pos + 4, 4) == tipo)
            return bytes.mid(pos + 8 + saltoCabecera, tam - 8 - saltoCabecera);
        pos += tam;
    }
    return {};
}

// One tile encoded by libheif: its hvcC box and its coded data.
bool codificarTesela(const QImage &tesela, QByteArray &hvcC, QByteArray &datos, const OpcionesRejilla &op)
{
    // The tile's place in the grid is not in the key, so tiles with equal pixels are encoded once.
    const QByteArray clave = Hechos::clave({QByteArrayLiteral("tesela"), Hechos::dePixeles(tesela),
                                            QByteArray::number(op.calidad), op.preset});
    if (const auto hecho = Hechos::buscar(clave)) {
        hvcC = hecho->at(0);
        datos = hecho->at(1);
        return true;
    }
    heif_context *ctx = heif_context_alloc();
    heif_image *img = enHeif(tesela);
    heif_encoder *enc = nullptr;
    QByteArray fichero;
    bool bien = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code == heif_error_Ok;
    if (bien) {
        heif_encoder_set_lossy_quality(enc, op.calidad);
        if (!op.preset.isEmpty())
            heif_encoder_set_parameter(enc, "preset", op.preset.constData());
        bien = heif_context_encode_image(ctx, img, enc, nullptr, nullptr).code == heif_error_Ok;
        heif_writer escritor{1, escribirEnMemoria};
        bien = bien && heif_context_write(ctx, &escritor, &fichero).code == heif_error_Ok;
        heif_encoder_release(enc);
    }
    heif_image_release(img);
    heif_context_free(ctx);
    if (!bien)
        return false;
    // ftyp, meta (iprp, ipco, hvcC) and one mdat that holds the one picture.
    const QByteArray meta = buscarCaja(fichero, 0, fichero.size(), "meta", 4);
    // A box that is not found gives empty bytes, and a search in those finds nothing either, so
    // the single check at the end covers the whole chain.
    const QByteArray iprp = buscarCaja(meta, 0, meta.size(), "iprp");
    const QByteArray ipco = buscarCaja(iprp, 0, iprp.size(), "ipco");
    hvcC = caja("hvcC", buscarCaja(ipco, 0, ipco.size(), "hvcC"));
    datos = buscarCaja(fichero, 0, fichero.size(), "mdat");
    // The hvcC was boxed again above, so a missing one still measures 8 bytes, its bare header.
    if (hvcC.size() <= 8 || datos.isEmpty())
        return false;
    Hechos::guardar(clave, {hvcC, datos});
    return true;
}

}

QByteArray cajaIrot(int grados)
{
    // The box counts quarter turns in two bits: 90 gives 1, 270 gives 3 and 360 comes back to 0.
    return caja("irot", QByteArray(1, char(grados / 90 & 3)));
}

QByteArray cajaImir(bool izquierdaDerecha)
{
    return caja("imir", QByteArray(1, char(izquierdaDerecha ? 1 : 0)));
}

QByteArray cajaClap(int ancho, int alto, int despX, int despY, int den)
{
    // Width and height are whole numbers over 1, and both offsets share den: despX -3 with den 2
    // is -3/2. A negative offset keeps its bits in the unsigned term, so -3 is written as
    // 0xFFFFFFFD.
    return cajaClap({quint32(ancho), 1, quint32(alto), 1, quint32(despX), quint32(den), quint32(despY), quint32(den)});
}

QByteArray cajaClap(const std::array<quint32, 8> &terminos)
{
    // The terms are written as given, with no check, so a fraction over zero can be made too.
    QByteArray b;
    for (const quint32 t : terminos)
        b += u32(t);
    return caja("clap", b);
}

QByteArray cajaNclx(int matriz, bool completo, int primarios)
{
    return caja("colr", QByteArray("nclx") + u16(quint16(primarios)) + u16(13) + u16(quint16(matriz))
                            + QByteArray(1, char(completo ? 0x80 : 0)));
}

bool escribirHeicEnRejilla(const QImage &origen, int lado, const QString &ruta, const QList<QByteArray> &propiedades,
                           const QByteArray &colorTesela, const OpcionesRejilla &op)
{
    // Rounded up: 1000 pixels with tiles of 512 take (1000 + 511) / 512 = 2 columns.
    const int columnas = (origen.width() + lado - 1) / lado, filas = (origen.height() + lado - 1) / lado;
    // Past the picture the tiles hold a colour of their own, which must never show.
    QImage lleno(columnas * lado, filas * lado, QImage::Format_RGB32);
    lleno.fill(Qt::magenta);
    for (int y = 0; y < origen.height(); ++y)
        std::memcpy(lleno.scanLine(y), origen.convertToFormat(QImage::Format_RGB32).constScanLine(y), size_t(origen.width()) * 4);
    QList<QByteArray> hvcC, datos;
    // Row by row from the top left, the order in which the grid's reference lists its tiles.
    for (int f = 0; f < filas; ++f)
        for (int c = 0; c < columnas; ++c) {
            QByteArray h, d;
            if (!codificarTesela(lleno.copy(c * lado, f * lado, lado, lado), h, d, op))
                return false;
            hvcC << h;
            datos << d;
        }
    // Item 1 is the grid and the tiles are items 2 to n + 1. With 2 rows of 3, n is 6, the tiles
    // are 2 to 7 and a thumbnail is 8.
    const int n = filas * columnas;
    // The thumbnail is one more picture, item n + 2, after the tiles.
    QByteArray hvcCMini, datosMini;
    const bool mini = !op.miniatura.isNull();
    if (mini && !codificarTesela(op.miniatura, hvcCMini, datosMini, op))
        return false;
    // Properties: each tile's hvcC, the tiles' size, the grid's size, the
    // tiles' colour, then the grid's own.
    QByteArray ipco;
    for (const QByteArray &h : hvcC)
        ipco += h;
    ipco += cajaCompleta("ispe", 0, 0, u32(quint32(lado)) + u32(quint32(lado)));
    ipco += cajaCompleta("ispe", 0, 0, u32(quint32(origen.width())) + u32(quint32(origen.height())));
    // A property is named by its place in ipco, counted from 1. With n = 6 the hvcC boxes are 1 to
    // 6, the two sizes 7 and 8, and the next one free is 9; whatever is appended to ipco must move
    // siguiente in step.
    const int ispeTesela = n + 1, ispeRejilla = n + 2;
    int siguiente = n + 3;
    // 0 stands for no colour, as no property has that number.
    int colorDeTesela = 0;
    if (!colorTesela.isEmpty()) {
        ipco += colorTesela;
        colorDeTesela = siguiente++;
    }
    QList<int> deRejilla{ispeRejilla};
    // Kept in the caller's order, in which a reader applies turns, mirrors and crops.
    for (const QByteArray &p : propiedades) {
        ipco += p;
        deRejilla << siguiente++;
    }
    int hvcCDeMini = 0, ispeDeMini = 0;
    if (mini) {
        ipco += hvcCMini;
        hvcCDeMini = siguiente++;
        ipco += cajaCompleta("ispe", 0, 0, u32(quint32(op.miniatura.width())) + u32(quint32(op.miniatura.height())));
        ispeDeMini = siguiente++;
    }
    // One entry for each item, by rising id: the id, how many properties it has in one byte, then
    // their numbers in 16 bits, the width that flags 1 on the ipma box announces.
    QByteArray ipma = u32(quint32(n + 1 + (mini ? 1 : 0)));
    ipma += u16(1) + QByteArray(1, char(deRejilla.size()));
    for (int i : deRejilla)
        ipma += u16(quint16(i));
    for (int t = 0; t < n; ++t) {
        ipma += u16(quint16(t + 2)) + QByteArray(1, char(colorDeTesela ? 3 : 2));
        // The top bit marks the property as essential, one a reader must understand to use the
        // item: the first tile, item 2, gets 0x8001 for its hvcC.
        ipma += u16(quint16(0x8000 | (t + 1))) + u16(quint16(ispeTesela));
        if (colorDeTesela)
            ipma += u16(quint16(colorDeTesela));
    }
    if (mini)
        ipma += u16(quint16(n + 2)) + QByteArray(1, 2) + u16(quint16(0x8000 | hvcCDeMini)) + u16(quint16(ispeDeMini));
    QByteArray iinf = u16(quint16(n + 1 + (mini ? 1 : 0))) + cajaCompleta("infe", 2, 0, u16(1) + u16(0) + "grid" + QByteArray(1, 0));
    // Flags 1 marks the tiles as hidden, so that a reader does not offer them as pictures of their
    // own; the grid and the thumbnail have 0.
    for (int t = 0; t < n; ++t)
        iinf += cajaCompleta("infe", 2, 1, u16(quint16(t + 2)) + u16(0) + "hvc1" + QByteArray(1, 0));
    if (mini)
        iinf += cajaCompleta("infe", 2, 0, u16(quint16(n + 2)) + u16(0) + "hvc1" + QByteArray(1, 0));
    // The grid points to its tiles, and their order here sets their places. The thmb reference
    // runs the other way, from the thumbnail to the grid.
    QByteArray dimg = u16(1) + u16(quint16(n));
    for (int t = 0; t < n; ++t)
        dimg += u16(quint16(t + 2));
    QByteArray referencias = caja("dimg", dimg);
    if (mini)
        referencias += caja("thmb", u16(quint16(n + 2)) + u16(1) + u16(1));
    // Position t must hold the data of item t + 2, as iloc numbers them so; the thumbnail, last,
    // falls on n + 2.
    QList<QByteArray> todos = datos;
    if (mini)
        todos << datosMini;
    // The grid's own data, 8 bytes: rows and columns are stored less one, each in a byte, so up to
    // 256 of each fit, and the size in 16 bits.
    const QByteArray rejilla = QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, char(filas - 1))
                               + QByteArray(1, char(columnas - 1)) + u16(quint16(origen.width()))
                               + u16(quint16(origen.height()));
    const QByteArray ftyp = caja("ftyp", QByteArray("heic") + u32(0) + "mif1heic");
    const auto hacerMeta = [&](quint32 inicioDatos) {
        // 0x4400 announces offsets and lengths of four bytes, with no base offset or extent index.
        QByteArray iloc = u16(0x4400) + u16(quint16(todos.size() + 1));
        // The second number places the grid's data in the idat box inside meta; for the tiles it
        // is 0, which makes their offsets count from the start of the file.
        iloc += u16(1) + u16(1) + u16(0) + u16(1) + u32(0) + u32(quint32(rejilla.size()));
        quint32 pos = inicioDatos;
        for (int t = 0; t < todos.size(); ++t) {
            iloc += u16(quint16(t + 2)) + u16(0) + u16(0) + u16(1) + u32(pos) + u32(quint32(todos[t].size()));
            pos += quint32(todos[t].size());
        }
        return cajaCompleta("meta", 0, 0,
                            cajaCompleta("hdlr", 0, 0, u32(0) + "pict" + QByteArray(13, 0))
                                + cajaCompleta("pitm", 0, 0, u16(1)) + cajaCompleta("iinf", 0, 0, iinf)
                                + cajaCompleta("iloc", 1, 0, iloc) + cajaCompleta("iref", 0, 0, referencias)
                                + caja("iprp", caja("ipco", ipco) + cajaCompleta("ipma", 0, 1, ipma))
                                + caja("idat", rejilla));
    };
    // The tiles' offsets depend on how long meta is, and meta holds those offsets. They take four
    // bytes whatever their value, so a first pass with 0 measures it.
    const qsizetype tamMeta = hacerMeta(0).size();
    QByteArray mdat;
    for (const QByteArray &d : todos)
        mdat += d;
    // The 8 skips mdat's header. ftyp takes 24 bytes, so with a meta of 1000 the first tile's data
    // start at 1032.
    const QByteArray fichero = ftyp + hacerMeta(quint32(ftyp.size() + tamMeta + 8)) + caja("mdat", mdat);
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(fichero) == fichero.size();
}
