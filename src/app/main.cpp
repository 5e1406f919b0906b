#include "app/ZuranoApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication aplicacion(argc, argv);
    ZuranoApp::prepararAplicacion();
    ZuranoApp app;
    app.mostrar();
    return aplicacion.exec();
}
