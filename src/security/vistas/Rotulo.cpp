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
    viejo->setParent(nullptr);
    viejo->deleteLater();
}

QLabel *Rotulo::texto(const QString &texto, const QFont &fuente, const QColor &color, bool ajustar)
{
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    l->setWordWrap(ajustar);
    QPalette paleta = l->palette();
    paleta.setColor(QPalette::WindowText, color.isValid() ? color : Colores::texto());
    l->setPalette(paleta);
    return l;
}

QLabel *Rotulo::simbolo(const QString &nombre, const QColor &color, qreal lado)
{
    auto *l = new QLabel;
    l->setPixmap(Simbolos::imagen(nombre, color, lado));
    l->setFixedSize(int(lado + 0.5), int(lado + 0.5));
    l->setAccessibleName(nombre);
    return l;
}

QWidget *Rotulo::conSimbolo(const QString &nombre, const QString &texto, const QColor &colorSimbolo)
{
    auto *fila = new QWidget;
    auto *caja = new QHBoxLayout(fila);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(6);
    caja->addWidget(simbolo(nombre, colorSimbolo.isValid() ? colorSimbolo : Colores::textoSecundario(), 15), 0, Qt::AlignTop);
    caja->addWidget(Rotulo::texto(texto, Letra::pequena(), Colores::textoSecundario()), 1);
    return fila;
}
