/*
 * Builds a label with Rotulo::texto and hands its ownership to the given parent.
 */
#include "insight/vistas/TextoPlano.h"

#include "ui/vistas/Rotulo.h"

#include <QLabel>

QLabel *textoPlano(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre)
{
    QLabel *l = Rotulo::texto(texto, fuente, color);
    l->setParent(padre);
    return l;
}
