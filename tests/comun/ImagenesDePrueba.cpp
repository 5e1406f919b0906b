#include "ImagenesDePrueba.h"

#include <QFile>

#include <cstring>

namespace {

heif_image *enHeif(const QImage &origen)
{
    const QImage rgb = origen.convertToFormat(QImage::Format_RGB888);
    heif_image *img = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int paso = 0;
    uint8_t *datos = heif_image_get_plane(img, heif_channel_interleaved, &paso);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(datos + y * paso, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return img;
}

}

bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta, const QImage &miniatura)
{
    heif_context *ctx = heif_context_alloc();
    heif_image *img = enHeif(origen);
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
            bien = heif_context_encode_thumbnail(ctx, mini, principal, enc, op, 320, &h).code == heif_error_Ok && h;
            if (h)
                heif_image_handle_release(h);
            heif_image_release(mini);
        }
        if (principal)
            heif_image_handle_release(principal);
        bien = bien && heif_context_write_to_file(ctx, QFile::encodeName(ruta).constData()).code == heif_error_Ok;
        heif_encoding_options_free(op);
        heif_encoder_release(enc);
    }
    heif_image_release(img);
    heif_context_free(ctx);
    return bien;
}
