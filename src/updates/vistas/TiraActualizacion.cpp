/*
 * Paints an accent-coloured strip with a notice and a restart button, and shows it only while the
 * Actualizacion object reports a new copy. Its change signal leads to repasar(), which reads the
 * state again and sets the visibility; the button goes the other way and calls reiniciar() on the
 * same object. The strip holds that object by reference, so the object has to outlive it.
 */
#include "updates/vistas/TiraActualizacion.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "updates/Actualizacion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TiraActualizacion::TiraActualizacion(Actualizacion &aviso, QWidget *padre) : QWidget(padre), aviso(aviso)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Colores::acento());
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    // A plain child widget does not paint its own background, so without this the accent set in
    // the palette would not show. The white text colour reaches the labels by palette inheritance.
    setAutoFillBackground(true);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(20, 12, 20, 12);
    fila->setSpacing(12);
    icono = new QLabel;
    fila->addWidget(icono, 0, Qt::AlignVCenter);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(1);
    auto *titulo = new QLabel(QStringLiteral("Hay una versión nueva de la app"));
    titulo->setFont(Letra::boton());
    auto *sub = new QLabel(QStringLiteral("La que tienes abierta es de antes. Reiníciala para tener los últimos arreglos."));
    sub->setFont(Letra::pequena());
    sub->setWordWrap(true);
    // Starts from the inherited palette and changes one colour, so the second line is white at 0.9
    // opacity and reads as secondary to the title.
    QPalette ps = sub->palette();
    ps.setColor(QPalette::WindowText, Colores::conOpacidad(Qt::white, 0.9));
    sub->setPalette(ps);
    textos->addWidget(titulo);
    textos->addWidget(sub);
    fila->addLayout(textos, 1);

    auto *boton = new QPushButton(QStringLiteral("Reiniciar ahora"));
    boton->setFont(Letra::boton());
    // The this-> is needed: inside the lambda, plain aviso would name the constructor's parameter,
    // which is not captured.
    connect(boton, &QPushButton::clicked, this, [this] { this->aviso.reiniciar(); });
    fila->addWidget(boton, 0, Qt::AlignVCenter);

    connect(&aviso, &Actualizacion::cambiado, this, &TiraActualizacion::repasar);
    // The signal only tells of later changes, so the present state is read once here. It has to
    // come after icono is created, because repasar() uses it.
    repasar();
}

void TiraActualizacion::repasar()
{
    // The symbol is drawn the first time the strip shows: at start, drawing
    // it would load the symbol font before the window is on screen.
    if (aviso.hayNueva() && icono->pixmap().isNull())
        icono->setPixmap(Simbolos::imagen(QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), Qt::white, 22));
    // A hidden widget is left out of its parent's layout, which is how the strip gives its space
    // back.
    setVisible(aviso.hayNueva());
}
