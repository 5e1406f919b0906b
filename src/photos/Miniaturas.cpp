#include "photos/Miniaturas.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <libheif/heif.h>

#include <memory>

namespace {

bool esHeif(const QString &fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray cabeza = f.read(32);
    const auto tipo = heif_check_filetype(reinterpret_cast<const uint8_t *>(cabeza.constData()), int(cabeza.size()));
    return tipo == heif_filetype_yes_supported || tipo == heif_filetype_maybe;
}

QImage achicar(const QImage &imagen, int lado)
{
    if (imagen.isNull() || lado <= 0 || std::max(imagen.width(), imagen.height()) <= lado)
        return imagen;
    return imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage leerHeif(const QString &fichero, int lado)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> contexto(heif_context_alloc(), heif_context_free);
    if (!contexto)
        return {};
    const QByteArray ruta = QFile::encodeName(fichero);
    if (heif_context_read_from_file(contexto.get(), ruta.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *h = nullptr;
    if (heif_context_get_primary_image_handle(contexto.get(), &h).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> asa(h, heif_image_handle_release);
    // The decoder applies the file's rotation and mirroring unless told not to.
    heif_image *i = nullptr;
    if (heif_decode_image(asa.get(), &i, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> imagen(i, heif_image_release);
    int paso = 0;
    const uint8_t *datos = heif_image_get_plane_readonly(imagen.get(), heif_channel_interleaved, &paso);
    const int ancho = heif_image_get_width(imagen.get(), heif_channel_interleaved);
    const int alto = heif_image_get_height(imagen.get(), heif_channel_interleaved);
    if (!datos || ancho <= 0 || alto <= 0)
        return {};
    // Copied out before libheif frees its planes.
    const QImage vista(datos, ancho, alto, paso, QImage::Format_RGBA8888);
    return achicar(vista, lado).copy();
}

} // namespace

QImage Miniaturas::leer(const QString &fichero, int lado)
{
    if (esHeif(fichero))
        return leerHeif(fichero, lado);
    QImageReader lector(fichero);
    lector.setAutoTransform(true);
    const QSize tamano = lector.size();
    // Decoding at the small size when the format can saves most of the work
    // on a large JPEG; the orientation is applied afterwards either way.
    if (lado > 0 && tamano.isValid() && std::max(tamano.width(), tamano.height()) > lado)
        lector.setScaledSize(tamano.scaled(lado, lado, Qt::KeepAspectRatio));
    return achicar(lector.read(), lado);
}

bool Miniaturas::encoger(const QString &origen, const QString &destino)
{
    const QImage imagen = leer(origen, kLado);
    if (imagen.isNull())
        return false;
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly))
        return false;
    QImageWriter escritor(&salida, "jpeg");
    escritor.setQuality(kCalidad);
    if (!escritor.write(imagen.hasAlphaChannel() ? imagen.convertToFormat(QImage::Format_RGB32) : imagen)) {
        salida.cancelWriting();
        return false;
    }
    return salida.commit();
}
