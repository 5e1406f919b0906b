/*
 * Stacks whatever is added in a single column and paints one rounded fill behind it over the whole
 * widget rectangle, so the margins are what keep the items off the edge.
 */
#include "ui/vistas/ajustes/CajaAjustes.h"

#include "ui/Colores.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CajaAjustes::CajaAjustes(int separacion, QWidget *padre) : QWidget(padre), pila(new QVBoxLayout(this))
{
    pila->setContentsMargins(margenLateral, margenVertical, margenLateral, margenVertical);
    pila->setSpacing(separacion);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CajaAjustes::anadir(QWidget *item)
{
    pila->addWidget(item);
}

void CajaAjustes::anadir(QLayout *fila)
{
    // Widgets inside a nested layout become children of this box too.
    pila->addLayout(fila);
}

void CajaAjustes::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    fondo.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(fondo, Colores::fondoControl());
}
