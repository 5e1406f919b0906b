#include "app/ZuranoApp.h"
#include "ui/vistas/Tema.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication aplicacion(argc, argv);
    ZuranoApp::prepararAplicacion();
    Tema::aplicar(aplicacion);
    ZuranoApp app;
    return aplicacion.exec();
}
