// Run by the build: reduces the logo for the lock screen's squares at the
// usual screen densities and writes the results beside the resources, where
// the program reads them at start instead of decoding and reducing the logo
// while its first frame is drawn.
//
//     reducir_logos <logo.png> <resources folder>

#include "ui/vistas/PintarLogo.h"
#include "ui/vistas/VistaBloqueo.h"

#include <QGuiApplication>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication aplicacion(argc, argv);
    const QStringList argumentos = aplicacion.arguments();
    if (argumentos.size() != 3) {
        std::fprintf(stderr, "Uso: reducir_logos <logo.png> <carpeta de recursos>\n");
        return 2;
    }
    QImageReader lector(argumentos.at(1), "png");
    lector.setAutoDetectImageFormat(false);
    const QImage logo = lector.read();
    if (logo.isNull()) {
        std::fprintf(stderr, "No puedo leer %s: %s\n", qPrintable(argumentos.at(1)), qPrintable(lector.errorString()));
        return 1;
    }
    // Screens of one and two device pixels per logical one; others reduce
    // the logo at start, as every screen did before.
    for (const qreal escala : {1.0, 2.0}) {
        const QString ruta = PintarLogo::ficheroDeHechos(argumentos.at(2), escala);
        if (!PintarLogo::guardarHechos(ruta, logo, VistaBloqueo::medidasDeLogos(), escala)) {
            std::fprintf(stderr, "No puedo escribir %s\n", qPrintable(ruta));
            return 1;
        }
    }
    return 0;
}
