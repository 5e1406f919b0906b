// Writes a picture as a phone writes a photo: a HEIC whose primary picture is
// a grid of 512-pixel HEVC tiles, with a 320-pixel embedded thumbnail when
// asked. libheif 1.15's heif-enc writes one HEVC picture, which no phone does.
//
//   rejilla_heic entrada.png salida.heic [--miniatura] [--calidad N] [--preset NOMBRE]

#include "ImagenesDePrueba.h"

#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    OpcionesRejilla op;
    bool miniatura = false;
    QStringList ficheros;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--miniatura"))
            miniatura = true;
        else if (args[i] == QLatin1String("--calidad") && i + 1 < args.size())
            op.calidad = args[++i].toInt();
        else if (args[i] == QLatin1String("--preset") && i + 1 < args.size())
            op.preset = args[++i].toUtf8();
        else
            ficheros << args[i];
    }
    if (ficheros.size() != 2) {
        std::fprintf(stderr, "uso: rejilla_heic entrada.png salida.heic [--miniatura] [--calidad N] [--preset NOMBRE]\n");
        return 2;
    }
    const QImage origen(ficheros[0]);
    if (origen.isNull()) {
        std::fprintf(stderr, "no se pudo leer %s\n", qPrintable(ficheros[0]));
        return 1;
    }
    if (miniatura)
        op.miniatura = origen.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!escribirHeicEnRejilla(origen, 512, ficheros[1], {}, {}, op)) {
        std::fprintf(stderr, "libheif no pudo codificar %s en HEVC\n", qPrintable(ficheros[0]));
        return 1;
    }
    return 0;
}
