#include "ui/vistas/ajustes/IconoEnLaBarra.h"

#include "core/Preferencia.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"

IconoEnLaBarra::IconoEnLaBarra(QWidget *padre)
    : CajaAjustes(6, padre)
    , preferencia(new Preferencia(clave(), false, this))
    , filaInterruptor(new FilaInterruptor(QStringLiteral("Icono en la barra de arriba"),
                                          QStringLiteral("Para copiar sin abrir la ventana")))
{
    anadir(filaInterruptor);
    filaInterruptor->ponerCallado(preferencia->activada());
    connect(filaInterruptor, &FilaInterruptor::conmutado, preferencia, [this](bool v) { preferencia->ponerValor(v); });
    connect(preferencia, &Preferencia::cambiado, this, [this] { filaInterruptor->ponerCallado(preferencia->activada()); });
}

IconoEnLaBarra::~IconoEnLaBarra() = default;
