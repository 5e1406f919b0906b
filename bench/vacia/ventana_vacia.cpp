// The peer of bench_arranque: an empty Qt Widgets window of the same Qt and
// the size Brezal's window starts at, built against Qt Widgets alone. It says
// nothing: the bench watches for its first frame on the X server.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication aplicacion(argc, argv);
    QWidget ventana;
    ventana.resize(940, 700);
    ventana.show();
    return aplicacion.exec();
}
