/*
 * Closes a source in order and lets through one picture at a time.
 */
#include "insight/FuenteVideo.h"

void FuenteVideo::cerrar()
{
    pararGrabacion();
    parar();
    deleteLater();
}

void FuenteVideo::enviar(const QImage &imagen)
{
    // A null picture is turned away before the exchange, so it cannot set the flag with nothing to
    // take.
    if (imagen.isNull() || enVuelo.exchange(true))
        return;
    Q_EMIT fotograma(imagen);
}
