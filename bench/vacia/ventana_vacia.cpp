// The peer of bench_arranque: an empty Qt Widgets window of the same Qt, built
// against Qt Widgets alone, that says "pintada" at its first paint and leaves.

#include "AlPintar.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication aplicacion(argc, argv);
    aplicacion.installEventFilter(new AlPintar);
    QWidget ventana;
    ventana.resize(940, 700);
    ventana.show();
    return aplicacion.exec();
}
