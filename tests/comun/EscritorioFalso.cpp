/*
 * Stands in for the desktop by adding each request to one list; abrir reports success even for a
 * scheme that sabeAbrir refuses through sinPrograma.
 */
#include "EscritorioFalso.h"

bool EscritorioFalso::abrir(const QUrl &url)
{
    pedidos << QStringLiteral("abrir ") + url.toString();
    return true;
}

void EscritorioFalso::mostrarEnCarpeta(const QString &ruta)
{
    pedidos << QStringLiteral("mostrar ") + ruta;
}

bool EscritorioFalso::sabeAbrir(const QUrl &url)
{
    return !sinPrograma.contains(url.scheme());
}

std::shared_ptr<EscritorioFalso> EscritorioFalso::instalar()
{
    auto falso = std::make_shared<EscritorioFalso>();
    Escritorio::poner(falso);
    return falso;
}
