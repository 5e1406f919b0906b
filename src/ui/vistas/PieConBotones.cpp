#include "ui/vistas/PieConBotones.h"

#include <QBoxLayout>
#include <QEvent>

#include <algorithm>

PieConBotones::PieConBotones(const QMargins &margenes, int espacio, QWidget *padre)
    : QWidget(padre), caja(new QBoxLayout(QBoxLayout::LeftToRight, this)), textos(new QVBoxLayout),
      botones(new QHBoxLayout)
{
    caja->setContentsMargins(margenes);
    caja->setSpacing(espacio);
    textos->setSpacing(1);
    botones->setSpacing(espacio);
    // Only felt on a line of their own: in the row the texts take the room.
    botones->addStretch(1);
    caja->addLayout(textos, 1);
    caja->addLayout(botones, 0);
}

void PieConBotones::anadirTexto(QWidget *texto)
{
    textos->addWidget(texto);
}

void PieConBotones::anadirBoton(QWidget *boton)
{
    botones->addWidget(boton);
}

bool PieConBotones::enDosLineas() const
{
    return caja->direction() == QBoxLayout::TopToBottom;
}

QSize PieConBotones::minimumSizeHint() const
{
    // As narrow as the two lines need: the row is given up before anything is cut.
    const QMargins m = caja->contentsMargins();
    const int ancho = std::max(textos->minimumSize().width(), botones->minimumSize().width());
    return QSize(ancho + m.left() + m.right(), caja->minimumSize().height());
}

bool PieConBotones::event(QEvent *evento)
{
    const bool hecho = QWidget::event(evento);
    // A new width, or a text that changed its length.
    if (evento->type() == QEvent::Resize || evento->type() == QEvent::LayoutRequest)
        repartir();
    return hecho;
}

void PieConBotones::repartir()
{
    const QMargins m = caja->contentsMargins();
    const int enFila = m.left() + textos->sizeHint().width() + caja->spacing() + botones->sizeHint().width() + m.right();
    const auto direccion = width() >= enFila ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (caja->direction() != direccion) {
        caja->setDirection(direccion);
        updateGeometry();
    }
}
