#include "EscritorioFalso.h"

EscritorioFalso::EscritorioFalso()
{
    Escritorio::ponerActual(this);
}

EscritorioFalso::~EscritorioFalso()
{
    Escritorio::ponerActual(nullptr);
}

void EscritorioFalso::abrir(const QUrl &url)
{
    abiertas << url;
}

void EscritorioFalso::mostrarEnCarpeta(const QString &ruta)
{
    mostradas << ruta;
}
