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
    // What the window's thread allocates until its first frame (about 1 MB)
    // comes from pages a worker made present meanwhile: a first touch of each
    // is a fault, dear in a virtual machine. After the font configuration,
    // which the window waits for, where one worker takes them in turn.
    Memoria::adelantarMonton(2 * 1024 * 1024);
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
