/*
 * Reads HEIF pictures and their Exif data through libheif and offers this as a table of three
 * functions behind one exported C symbol. Decoding and Exif reading each open the file anew with
 * the same helper and work on its primary picture. Decoding tries a large enough embedded
 * thumbnail before the full picture. Failures come back as null images or empty arrays.
 */
#include "platform/Heif.h"

#include <QFile>
#include <QtEndian>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace {

struct BorrarContexto { void operator()(heif_context *c) const { heif_context_free(c); } };
struct BorrarManejador { void operator()(heif_image_handle *h) const { heif_image_handle_release(h); } };
struct BorrarImagen { void operator()(heif_image *i) const { heif_image_release(i); } };
using Contexto = std::unique_ptr<heif_context, BorrarContexto>;
using Manejador = std::unique_ptr<heif_image_handle, BorrarManejador>;
using ImagenHeif = std::unique_ptr<heif_image, BorrarImagen>;

// The context belongs to the caller. Both callers declare it before the handle, so the handle is
// released first.
Manejador abrirHeif(const QString &ruta, Contexto &ctx)
{
    ctx.reset(heif_context_alloc());
    if (!ctx)
        return {};
    const QByteArray nombre = QFile::encodeName(ruta);
    if (heif_context_read_from_file(ctx.get(), nombre.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *h = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &h).code != heif_error_Ok)
        return {};
    return Manejador(h);
}

QImage aQImage(heif_image_handle *h)
{
    heif_image *crudo = nullptr;
    // The default options apply the file's rotation and mirroring.
    if (heif_decode_image(h, &crudo, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return {};
    // Owned before the checks below, so that an early return still frees it.
    ImagenHeif img(crudo);
    // Bytes from one row to the next, which may be more than four times the width; QImage must be
    // given it.
    int paso = 0;
    const uint8_t *datos = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &paso);
    const int ancho = heif_image_get_width(img.get(), heif_channel_interleaved);
    const int alto = heif_image_get_height(img.get(), heif_channel_interleaved);
    if (!datos || ancho <= 0 || alto <= 0)
        return {};
    // Copied out before libheif frees its planes.
    return QImage(datos, ancho, alto, paso, QImage::Format_RGBA8888).copy();
}

// The smallest embedded thumbnail whose longer side reaches `bastante`.
Manejador miniaturaGuardada(heif_image_handle *principal, int bastante)
{
    const int n = heif_image_handle_get_number_of_thumbnails(principal);
    if (n <= 0 || bastante <= 0)
        return {};
    std::vector<heif_item_id> ids(std::size_t(n), 0);
    heif_image_handle_get_list_of_thumbnail_IDs(principal, ids.data(), n);
    Manejador mejor;
    int ladoMejor = 0;
    for (heif_item_id id : ids) {
        heif_image_handle *t = nullptr;
        if (heif_image_handle_get_thumbnail(principal, id, &t).code != heif_error_Ok)
            continue;
        Manejador m(t);
        const int l = qMax(heif_image_handle_get_width(t), heif_image_handle_get_height(t));
        // With sides of 160, 320 and 512 and `bastante` 256, the 160 is too small, the 320 is kept
        // and the 512 loses to it.
        if (l >= bastante && (!mejor || l < ladoMejor)) {
            mejor = std::move(m);
            ladoMejor = l;
        }
    }
    return mejor;
}

bool esHeif(const QByteArray &cabeza)
{
    const auto tipo = heif_check_filetype(reinterpret_cast<const uint8_t *>(cabeza.constData()), int(cabeza.size()));
    return tipo == heif_filetype_yes_supported || tipo == heif_filetype_maybe;
}

// `antes` and `despues` bracket only the decoding of the full picture, and both run even if it
// fails. Neither runs when the file does not open or a thumbnail serves. A thumbnail that does not
// decode falls through to the full picture.
QImage decodificar(const QString &ruta, int bastante, void (*antes)(), void (*despues)())
{
    Contexto ctx;
    Manejador h = abrirHeif(ruta, ctx);
    if (!h)
        return {};
    if (Manejador t = miniaturaGuardada(h.get(), bastante)) {
        const QImage img = aQImage(t.get());
        if (!img.isNull())
            return img;
    }
    antes();
    QImage img = aQImage(h.get());
    despues();
    return img;
}

// `tamano` is set once the file opens, so it holds even when there is no Exif; otherwise it is
// left untouched.
QByteArray exif(const QString &ruta, QSize *tamano)
{
    Contexto ctx;
    Manejador h = abrirHeif(ruta, ctx);
    if (!h)
        return {};
    *tamano = QSize(heif_image_handle_get_width(h.get()), heif_image_handle_get_height(h.get()));
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(h.get(), "Exif", &id, 1) < 1)
        return {};
    QByteArray bloque(int(heif_image_handle_get_metadata_size(h.get(), id)), 0);
    if (heif_image_handle_get_metadata(h.get(), id, bloque.data()).code != heif_error_Ok || bloque.size() < 4)
        return {};
    // The block starts with the offset of the TIFF header after those 4 bytes.
    const quint32 salto = qFromBigEndian<quint32>(bloque.constData());
    // The size check above keeps the subtraction from wrapping. In a block of 100 bytes, an offset
    // of 6 gives the 90 bytes from byte 10; one of 96 or more gives nothing.
    return salto < quint32(bloque.size()) - 4 ? bloque.mid(4 + int(salto)) : QByteArray();
}

} // namespace

// The initialiser goes by position, so its order must match the fields of Heif::Funciones.
extern "C" Q_DECL_EXPORT const Heif::Funciones *brezal_heif()
{
    static const Heif::Funciones f{&esHeif, &decodificar, &exif};
    return &f;
}
