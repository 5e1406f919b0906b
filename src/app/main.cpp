#include "app/ZuranoApp.h"
#include "platform/Memoria.h"
#include "platform/MotorDeMedios.h"
#include "ui/Letra.h"
#include "ui/vistas/Tema.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything of Qt Multimedia exists.
    MotorDeMedios::elegir();
    Memoria::devolverBloquesGrandes();
    Letra::adelantar();
    QApplication aplicacion(argc, argv);
    ZuranoApp::prepararAplicacion();
    Tema::aplicar(aplicacion);
    ZuranoApp app;
    return aplicacion.exec();
}
