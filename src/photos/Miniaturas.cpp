#include "photos/Miniaturas.h"

#include "platform/Escalado.h"
#include "platform/Imagenes.h"

#include <QImageWriter>
#include <QSaveFile>

QImage Miniaturas::leer(const QString &fichero, int lado)
{
    // A cell shows the picture at half the pixels it asks for (the other
    // half is for dense screens): an embedded HEIC thumbnail that large does.
    return Imagenes::miniatura(fichero, lado, lado / 2);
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
    if (!escritor.write(imagen.hasAlphaChannel() ? Escalado::convertir(imagen, QImage::Format_RGB32) : imagen)) {
        salida.cancelWriting();
        return false;
    }
    return salida.commit();
}
