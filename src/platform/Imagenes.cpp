#include "platform/Imagenes.h"

#include "core/RutaSegura.h"

#include "platform/Escalado.h"
#include "platform/HeifPorFilas.h"
#include "platform/Modulos.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>
#include <QtMath>
#include <QtEndian>

#include <libheif/heif.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// libheif and its codecs are some twenty libraries that the window does not
// need to start: they are loaded the first time a HEIC is read, and called
// through these pointers (as fast as linked calls).
#define FUNCIONES_HEIF(F) \
    F(heif_check_filetype) \
    F(heif_context_alloc) \
    F(heif_context_free) \
    F(heif_context_get_primary_image_handle) \
    F(heif_context_read_from_file) \
    F(heif_decode_image) \
    F(heif_image_get_bits_per_pixel_range) \
    F(heif_image_get_chroma_format) \
    F(heif_image_get_colorspace) \
    F(heif_image_get_height) \
    F(heif_image_get_plane_readonly) \
    F(heif_image_get_width) \
    F(heif_image_handle_get_chroma_bits_per_pixel) \
    F(heif_image_handle_get_height) \
    F(heif_image_handle_get_list_of_metadata_block_IDs) \
    F(heif_image_handle_get_list_of_thumbnail_IDs) \
    F(heif_image_handle_get_luma_bits_per_pixel) \
    F(heif_image_handle_get_metadata) \
    F(heif_image_handle_get_metadata_size) \
    F(heif_image_handle_get_number_of_thumbnails) \
    F(heif_image_handle_get_thumbnail) \
    F(heif_image_handle_get_width) \
    F(heif_image_handle_has_alpha_channel) \
    F(heif_image_handle_release) \
    F(heif_image_release)

struct Libheif
{
#define F(nombre) decltype(&::nombre) nombre = nullptr;
    FUNCIONES_HEIF(F)
#undef F
    bool cargada = false;
};

QString sinLibheif()
{
    return QStringLiteral("Falta libheif (paquete libheif1): sin ella no se pueden ver las fotos HEIC.");
}

const Libheif &libheif()
{
    static const Libheif l = [] {
        Libheif r;
        QString error;
        bool todas = true;
#define F(nombre) \
    todas = todas && (r.nombre = reinterpret_cast<decltype(r.nombre)>( \
                          Modulos::delSistema(QStringLiteral("heif"), 1, #nombre, &error)));
        FUNCIONES_HEIF(F)
#undef F
        if (!todas)
            qWarning("%s %s", qPrintable(sinLibheif()), qPrintable(error));
        r.cargada = todas;
        return r;
    }();
    return l;
}
#undef FUNCIONES_HEIF

struct BorrarContexto { void operator()(heif_context *c) const { libheif().heif_context_free(c); } };
struct BorrarManejador { void operator()(heif_image_handle *h) const { libheif().heif_image_handle_release(h); } };
struct BorrarImagen { void operator()(heif_image *i) const { libheif().heif_image_release(i); } };
using Contexto = std::unique_ptr<heif_context, BorrarContexto>;
using Manejador = std::unique_ptr<heif_image_handle, BorrarManejador>;
using ImagenHeif = std::unique_ptr<heif_image, BorrarImagen>;

Manejador abrirHeif(const QString &ruta, Contexto &ctx)
{
    if (!libheif().cargada)
        return {};
    ctx.reset(libheif().heif_context_alloc());
    if (!ctx)
        return {};
    const QByteArray nombre = QFile::encodeName(ruta);
    if (libheif().heif_context_read_from_file(ctx.get(), nombre.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *h = nullptr;
    if (libheif().heif_context_get_primary_image_handle(ctx.get(), &h).code != heif_error_Ok)
        return {};
    return Manejador(h);
}

// libheif frees its planes with the image: a QImage that reads them in place
// keeps it alive until the last copy of that QImage goes.
void soltarImagen(void *img)
{
    libheif().heif_image_release(static_cast<heif_image *>(img));
}

std::atomic<int> rgbaEnteras{0};

// A photo without alpha shrunk from the three planes libheif decodes it into
// (after turning and mirroring it) before it weaves them into one RGBA
// picture: for a 12 MP photo that saves the 48 MB picture and the copy into
// it, with the very same pixels. Null when the decode gives anything but
// three 8-bit planes (more bits, alpha): the caller then takes the RGBA way.
QImage reducidaDePlanos(heif_image_handle *h, int lado)
{
    heif_image *crudo = nullptr;
    if (libheif().heif_decode_image(h, &crudo, heif_colorspace_RGB, heif_chroma_444, nullptr).code != heif_error_Ok)
        return {};
    const ImagenHeif img(crudo);
    if (libheif().heif_image_get_colorspace(crudo) != heif_colorspace_RGB
        || libheif().heif_image_get_chroma_format(crudo) != heif_chroma_444)
        return {};
    for (heif_channel c : {heif_channel_R, heif_channel_G, heif_channel_B})
        if (libheif().heif_image_get_bits_per_pixel_range(crudo, c) != 8)
            return {};
    Escalado::Planos p;
    p.rojo = libheif().heif_image_get_plane_readonly(crudo, heif_channel_R, &p.pasoRojo);
    p.verde = libheif().heif_image_get_plane_readonly(crudo, heif_channel_G, &p.pasoVerde);
    p.azul = libheif().heif_image_get_plane_readonly(crudo, heif_channel_B, &p.pasoAzul);
    p.tamano = QSize(libheif().heif_image_get_width(crudo, heif_channel_R),
                     libheif().heif_image_get_height(crudo, heif_channel_R));
    for (heif_channel c : {heif_channel_G, heif_channel_B})
        if (QSize(libheif().heif_image_get_width(crudo, c), libheif().heif_image_get_height(crudo, c)) != p.tamano)
            return {};
    return Escalado::aTamano(p, Escalado::reducido(p.tamano, lado));
}

// The decoded picture shrunk so that its longer side is at most `lado` (0:
// whole), scaled straight from libheif's planes: a 12 MP photo's 48 MB are
// neither copied nor converted to another pixel format first.
QImage aQImage(heif_image_handle *h, int lado)
{
    const bool alfa = libheif().heif_image_handle_has_alpha_channel(h);
    // Turning the photo keeps its longer side.
    const int mayor = qMax(libheif().heif_image_handle_get_width(h), libheif().heif_image_handle_get_height(h));
    if (lado > 0 && mayor > lado && !alfa && libheif().heif_image_handle_get_luma_bits_per_pixel(h) == 8
        && libheif().heif_image_handle_get_chroma_bits_per_pixel(h) == 8) {
        QImage img = reducidaDePlanos(h, lado);
        if (!img.isNull())
            return img;
    }
    heif_image *crudo = nullptr;
    ++rgbaEnteras;
    // The default options apply the file's rotation and mirroring.
    if (libheif().heif_decode_image(h, &crudo, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return {};
    int paso = 0;
    const uint8_t *datos = libheif().heif_image_get_plane_readonly(crudo, heif_channel_interleaved, &paso);
    const int ancho = libheif().heif_image_get_width(crudo, heif_channel_interleaved);
    const int alto = libheif().heif_image_get_height(crudo, heif_channel_interleaved);
    if (!datos || ancho <= 0 || alto <= 0) {
        libheif().heif_image_release(crudo);
        return {};
    }
    // Without alpha the fourth byte is padding, a format Qt scales as it stands.
    const QImage plano(datos, ancho, alto, paso, alfa ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
                       soltarImagen, crudo);
    // The small result in the formats the painters and the analysis draw
    // and read without converting again; kept whole, it is copied out so the
    // caller owns plain memory.
    const QImage::Format formato = alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (lado > 0 && qMax(ancho, alto) > lado)
        return Escalado::reducir(plano, lado);
    return Escalado::convertir(plano, formato);
}

// Decodes share a budget of pixels rather than a number of turns: one pixel
// of a full decode holds up to some 7 bytes while it decodes (the decoder's
// planes and, decoded whole, the RGBA picture; some 5 when shrunk from the
// planes), so the budget is an eighth of the memory; a decode by rows takes
// its bytes' worth. Twelve-megapixel photos then decode
// one per core on any ordinary computer, while a few 48 MP ones, or a small
// machine, still wait for each other.
constexpr qint64 kBytesPorPixel = 7;

int presupuestoInicial()
{
    const long paginas = sysconf(_SC_PHYS_PAGES);
    const long tamPagina = sysconf(_SC_PAGESIZE);
    const qint64 memoria = paginas > 0 && tamPagina > 0 ? qint64(paginas) * tamPagina : qint64(4) << 30;
    return int(std::clamp<qint64>(memoria / 8 / kBytesPorPixel / 1000000, 64, 100000));
}

std::atomic<int> presupuesto{presupuestoInicial()};

QSemaphore &megapixelesLibres()
{
    static QSemaphore s(presupuesto.load());
    return s;
}

std::atomic<int> completasAhora{0};
std::atomic<int> completasPico{0};
std::atomic<int> megapixelesAhora{0};
std::atomic<int> megapixelesPico{0};

void subirPico(std::atomic<int> &pico, int ahora)
{
    for (int p = pico.load(); ahora > p && !pico.compare_exchange_weak(p, ahora);) {
    }
}

// A share of the budget held while it lives, and counted.
class Turno
{
public:
    Turno(qint64 megapixeles, bool completa)
        : megapixeles(int(std::clamp<qint64>(megapixeles, 1, presupuesto.load()))), completa(completa)
    {
        megapixelesLibres().acquire(this->megapixeles);
        if (completa)
            subirPico(completasPico, ++completasAhora);
        subirPico(megapixelesPico, megapixelesAhora += this->megapixeles);
    }
    ~Turno()
    {
        megapixelesAhora -= megapixeles;
        if (completa)
            --completasAhora;
        megapixelesLibres().release(megapixeles);
    }
    Turno(const Turno &) = delete;
    Turno &operator=(const Turno &) = delete;

private:
    const int megapixeles;
    const bool completa;
};

// The smallest embedded thumbnail whose longer side reaches `bastante`.
Manejador miniaturaGuardada(heif_image_handle *principal, int bastante)
{
    const int n = libheif().heif_image_handle_get_number_of_thumbnails(principal);
    if (n <= 0 || bastante <= 0)
        return {};
    std::vector<heif_item_id> ids(std::size_t(n), 0);
    libheif().heif_image_handle_get_list_of_thumbnail_IDs(principal, ids.data(), n);
    Manejador mejor;
    int ladoMejor = 0;
    for (heif_item_id id : ids) {
        heif_image_handle *t = nullptr;
        if (libheif().heif_image_handle_get_thumbnail(principal, id, &t).code != heif_error_Ok)
            continue;
        Manejador m(t);
        const int l = qMax(libheif().heif_image_handle_get_width(t), libheif().heif_image_handle_get_height(t));
        if (l >= bastante && (!mejor || l < ladoMejor)) {
            mejor = std::move(m);
            ladoMejor = l;
        }
    }
    return mejor;
}

QImage decodificarHeif(const QString &ruta, int lado, int bastante)
{
    Contexto ctx;
    Manejador h = abrirHeif(ruta, ctx);
    if (!h)
        return {};
    if (Manejador t = miniaturaGuardada(h.get(), bastante)) {
        const QImage img = aQImage(t.get(), lado);
        if (!img.isNull())
            return img;
    }
    // Memory, not processors, bounds how many photos decode at once: with one
    // analysis or thumbnail per core, 48 MP photos would hold gigabytes. A
    // phone's photo shrunk as it decodes holds a row of tiles, not the
    // picture, and takes that much of the budget.
    if (const std::optional<HeifPorFilas::Reduccion> r = HeifPorFilas::Reduccion::de(ruta, lado)) {
        const Turno turno((r->bytesALaVez() / kBytesPorPixel + 999999) / 1000000, false);
        QImage img = r->hacer();
        if (!img.isNull())
            return img;
    }
    const Turno turno((qint64(libheif().heif_image_handle_get_width(h.get())) * libheif().heif_image_handle_get_height(h.get())
                       + 999999) / 1000000, true);
    return aQImage(h.get(), lado);
}

QByteArray exifHeif(const QString &ruta, QSize *tamano)
{
    Contexto ctx;
    Manejador h = abrirHeif(ruta, ctx);
    if (!h)
        return {};
    *tamano = QSize(libheif().heif_image_handle_get_width(h.get()), libheif().heif_image_handle_get_height(h.get()));
    heif_item_id id = 0;
    if (libheif().heif_image_handle_get_list_of_metadata_block_IDs(h.get(), "Exif", &id, 1) < 1)
        return {};
    // The size is the file's word: a block larger than a camera writes is
    // refused before anything is read (its extents may all be one run of
    // the file, read again for each).
    const size_t largo = libheif().heif_image_handle_get_metadata_size(h.get(), id);
    if (largo < 4 || largo > size_t(Imagenes::kTopeExif))
        return {};
    QByteArray bloque(qsizetype(largo), Qt::Uninitialized);
    if (libheif().heif_image_handle_get_metadata(h.get(), id, bloque.data()).code != heif_error_Ok)
        return {};
    // The block starts with the offset of the TIFF header after those 4
    // bytes, which go from the block where it lies.
    const quint32 salto = qFromBigEndian<quint32>(bloque.constData());
    if (salto >= quint32(bloque.size()) - 4)
        return {};
    bloque.remove(0, 4 + qsizetype(salto));
    return bloque;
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
    QFile f;
    if (!RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        return false;
    const QByteArray cabeza = f.read(32);
    if (!libheif().cargada)
        return false;
    const auto tipo = libheif().heif_check_filetype(reinterpret_cast<const uint8_t *>(cabeza.constData()), int(cabeza.size()));
    return tipo == heif_filetype_yes_supported || tipo == heif_filetype_maybe;
}

QString faltaParaHeif()
{
    return libheif().cargada ? QString() : sinLibheif();
}

int picoDecodificacionesCompletas()
{
    return completasPico.load();
}

int decodificacionesRgba()
{
    return rgbaEnteras.load();
}

int decodificacionesPorFilas()
{
    return HeifPorFilas::cuantas();
}

int megapixelesALaVez()
{
    return presupuesto.load();
}

int picoMegapixeles()
{
    return megapixelesPico.load();
}

void ponerMegapixelesALaVez(int megapixeles)
{
    megapixeles = qMax(1, megapixeles);
    QSemaphore &libres = megapixelesLibres();
    // Decodes running now hand back what they took: wait for them all.
    libres.acquire(presupuesto.load());
    presupuesto = megapixeles;
    libres.release(megapixeles);
    completasPico = 0;
    megapixelesPico = 0;
}

namespace {

// Of the sizes a JPEG decoder reaches by itself (libjpeg shrinks by eighths
// while it decodes), the smallest still at least `lado` on its long side that
// Qt's reader, asked for it, maps back to the same eighth. Asked for any other
// size, the reader finishes the job with QImage::scaled, which splits it over
// Qt's shared pool: from a lowered thread that holds the pool's lock, and the
// window's painting, which takes the same lock, waits. Where no eighth maps
// back (sides that no eighth divides), the photo is decoded whole.
QSize tamanoDeOctavos(const QSize &tam, int lado)
{
    const auto octavos = [&tam](int n) {
        return QSize(int((qint64(tam.width()) * n + 7) / 8), int((qint64(tam.height()) * n + 7) / 8));
    };
    // The reader's own choice for an asked size, in its arithmetic.
    const auto elegido = [&tam](const QSize &pedido) {
        const double f = qMin(double(tam.width()) / pedido.width(), double(tam.height()) / pedido.height());
        return qBound(1, qCeil(8 / f), 8);
    };
    for (int n = 1; n < 8; ++n) {
        const QSize t = octavos(n);
        if (qMax(t.width(), t.height()) >= lado && elegido(t) == n)
            return t;
    }
    return tam;
}

}

QImage miniatura(const QString &rutaPedida, int lado, int bastante)
{
    // A photo folder is the person's: a pipe or a device there would hold a
    // decoder's open for ever. Every reader below opens the file held here.
    const RutaSegura::Abierto abierto(rutaPedida);
    if (!abierto.abierto())
        return {};
    const QString &ruta = abierto.ruta();
    QImage img;
    QSize objetivo;
    if (esHeif(ruta)) {
        img = decodificarHeif(ruta, lado, bastante > 0 ? bastante : lado);
    } else {
        QImageReader lector(ruta);
        lector.setAutoTransform(true);
        const QSize tam = lector.size();
        const bool grande = lado > 0 && tam.isValid() && qMax(tam.width(), tam.height()) > lado;
        // Decoders that can shrink while decoding (JPEG) save most of the
        // work; the rest of the shrinking is ours, on this thread.
        if (grande && lector.supportsOption(QImageIOHandler::ScaledSize)) {
            const QSize pedido = tamanoDeOctavos(tam, lado);
            if (pedido != tam)
                lector.setScaledSize(pedido);
            objetivo = tam.scaled(lado, lado, Qt::KeepAspectRatio);
            img = lector.read();
            // Turned by its EXIF orientation after the decode.
            if (img.size() == pedido.transposed() && pedido.width() != pedido.height())
                objetivo.transpose();
            else if (img.size() != pedido)
                objetivo = {};
        } else {
            if (grande)
                lector.setScaledSize(tam.scaled(lado, lado, Qt::KeepAspectRatio));
            img = lector.read();
        }
    }
    if (img.isNull())
        return {};
    if (objetivo.isValid() && img.size() != objetivo)
        return Escalado::aTamano(img, objetivo);
    if (lado > 0 && qMax(img.width(), img.height()) > lado)
        img = Escalado::reducir(img, lado);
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
    if (ifd < 8 || qint64(ifd) + 2 > t.size())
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

Datos datos(const QString &rutaPedida)
{
    Datos d;
    const RutaSegura::Abierto abierto(rutaPedida);
    if (!abierto.abierto())
        return d;
    const QString &ruta = abierto.ruta();
    if (esHeif(ruta)) {
        d.deCamara = exifNombraCamara(exifHeif(ruta, &d.tamano));
        return d;
    }
    QImageReader lector(ruta);
    lector.setAutoTransform(true);
    d.tamano = lector.size();
    QFile f;
    if (RutaSegura::abrirRegular(f, ruta, RutaSegura::Enlace::seguir))
        d.deCamara = exifNombraCamara(exifDe(f.read(256 * 1024)));
    return d;
}

}
