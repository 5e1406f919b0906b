/*
 * Builds a centred column with a symbol, a title, a busy bar, a hint and a retry button, and
 * switches it between a searching and a not-found state. The constructor lays out both states at
 * once, then ponerBuscando picks the title and hides whatever doesn't belong to the current one.
 * The retry button only calls the callback it was given; the owner reports the search back through
 * ponerBuscando.
 */
#include "ventana/VistaSinIPhone.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BarraFina.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int separacion = 20;
constexpr int ladoSimbolo = 62;
constexpr int anchoProgreso = 180;

void colorear(QWidget *w, const QColor &color)
{
    // Works on a copy of the widget's palette and changes just the text colour, so its other
    // colours stay as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

} // namespace

VistaSinIPhone::VistaSinIPhone(bool buscando, std::function<void()> reintentar, QWidget *padre)
    : QWidget(padre)
    , reintentar(std::move(reintentar))
    , titulo(new QLabel)
    , progreso(new BarraFina)
    , pista(new QLabel)
    , boton(new QPushButton(QStringLiteral("Buscar otra vez")))
{
    auto *columna = new QVBoxLayout(this);
    columna->setSpacing(separacion);
    columna->addStretch(1);

    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::icono(QStringLiteral("cable.connector.horizontal"), Colores::textoSecundario())
                           .pixmap(QSize(ladoSimbolo, ladoSimbolo)));
    columna->addWidget(simbolo, 0, Qt::AlignHCenter);

    titulo->setFont(Letra::titulo());
    titulo->setTextFormat(Qt::PlainText);
    titulo->setAlignment(Qt::AlignHCenter);
    columna->addWidget(titulo, 0, Qt::AlignHCenter);

    // A range of 0 to 0 is Qt's way to ask for a busy indicator without a percentage.
    progreso->setRange(0, 0);
    progreso->setTextVisible(false);
    progreso->setFixedWidth(anchoProgreso);
    progreso->setMaximumHeight(6);
    columna->addWidget(progreso, 0, Qt::AlignHCenter);

    pista->setFont(Letra::normal());
    pista->setTextFormat(Qt::PlainText);
    pista->setAlignment(Qt::AlignHCenter);
    pista->setText(QStringLiteral("Conéctalo por cable, desbloquéalo y, si te lo pregunta,\n"
                                  "toca «Confiar» en la pantalla del iPhone."));
    colorear(pista, Colores::textoSecundario());
    columna->addWidget(pista, 0, Qt::AlignHCenter);

    boton->setFont(Letra::boton());
    // Measured after the font is set, since the size hint depends on it.
    boton->setMinimumHeight(boton->sizeHint().height() + 10);
    boton->setMinimumWidth(boton->sizeHint().width() + 28);
    boton->setAutoDefault(false);
    connect(boton, &QPushButton::clicked, this, [this] {
        if (this->reintentar)
            this->reintentar();
    });
    columna->addWidget(boton, 0, Qt::AlignHCenter);

    columna->addStretch(1);
    // Stores the opposite of the argument so that the early return in ponerBuscando can't trigger:
    // for false, enBusqueda starts as true, the two differ, and the title and visibilities get
    // their first values.
    enBusqueda = !buscando;
    ponerBuscando(buscando);
}

void VistaSinIPhone::ponerBuscando(bool buscando)
{
    if (buscando == enBusqueda)
        return;
    enBusqueda = buscando;
    titulo->setText(buscando ? QStringLiteral("Buscando tu iPhone…") : QStringLiteral("No veo ningún iPhone"));
    // While a search runs there is no second one to start.
    progreso->setVisible(buscando);
    pista->setVisible(!buscando);
    boton->setVisible(!buscando);
}
