#include "ImagenesDePrueba.h"

#include <QFile>

#include <cstring>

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
            const int v = linea[i] * ((1 << bits) - 1) / 255;
            destino[2 * i] = uint8_t(v & 0xFF);
            destino[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    return img;
}

}

bool escribirHeic(const QImage &origen, heif_orientation orientacion, const QString &ruta, const QImage &miniatura,
                  int bits)
{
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
