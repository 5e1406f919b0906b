#include "app/ZuranoApp.h"
#include "core/PrimerMarco.h"
#include "core/SegundoPlano.h"
#include "platform/Memoria.h"
#include "platform/MotorDeMedios.h"
#include "ui/Letra.h"
#include "ui/vistas/LienzoNuevo.h"
#include "ui/vistas/Tema.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything of Qt Multimedia exists.
    MotorDeMedios::elegir();
    Memoria::devolverBloquesGrandes();
    Letra::adelantar();
    QApplication aplicacion(argc, argv);
    // The window wakes ahead of any thread running its turn, ours or others'.
    SegundoPlano::turnoCorto();
    ZuranoApp::prepararAplicacion();
    Tema::aplicar(aplicacion);
    // Not for the window's own first frame: the start waits for no worker.
    PrimerMarco::luego(&aplicacion, [&aplicacion] { LienzoNuevo::instalar(aplicacion); });
    ZuranoApp app;
    return aplicacion.exec();
}
