/*
 * Supplies small pieces the pages share: two mark colours, a column with its margins set, a
 * caption led by a symbol, and the removal of a replaced block.
 */
#include "security/vistas/Rotulo.h"

#include "core/Color.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QColor Rotulo::verde()
{
    return Color::hex(0x1BAF7A);
}

QColor Rotulo::ambar()
{
    return Color::hex(0xEDA100);
}

QVBoxLayout *Rotulo::columna(QWidget *w, int espacio, const QMargins &margenes)
{
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(margenes);
    c->setSpacing(espacio);
    return c;
}

void Rotulo::retirar(QWidget *viejo)
{
    // Later, not now: the press that led here may come from a button inside it.
    viejo->hide();
    // Unparenting also takes the block out of its layout at once; the deletion itself waits until
    // control returns to the event loop.
    viejo->setParent(nullptr);
    viejo->deleteLater();
}

QWidget *Rotulo::conSimbolo(const QString &nombre, const QString &texto, const QColor &colorSimbolo)
{
    auto *fila = new QWidget;
    auto *caja = new QHBoxLayout(fila);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(6);
    // Called without a colour, it gets an invalid QColor and uses the secondary text colour.
    caja->addWidget(simbolo(nombre, colorSimbolo.isValid() ? colorSimbolo : Colores::textoSecundario(), 15), 0, Qt::AlignTop);
    caja->addWidget(Rotulo::parrafo(texto, Letra::pequena(), Colores::textoSecundario()), 1);
    return fila;
}
