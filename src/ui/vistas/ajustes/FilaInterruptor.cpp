/*
 * Builds a row of two labels and a switch, and reports the switch's changes through its own
 * signal. The switch holds the on/off state and the labels hold the texts, so the getters read
 * them back instead of keeping copies. A click on the texts is turned into a click on the switch,
 * and so takes the same path out as a direct one.
 */
#include "ui/vistas/ajustes/FilaInterruptor.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

FilaInterruptor::FilaInterruptor(const QString &titulo, const QString &pie, QWidget *padre)
    : QWidget(padre), textoTitulo(new QLabel(titulo)), textoPie(new QLabel(pie)), boton(new Interruptor)
{
    textoTitulo->setObjectName(QStringLiteral("titulo"));
    textoTitulo->setTextFormat(Qt::PlainText);
    textoTitulo->setFont(Letra::boton());

    textoPie->setObjectName(QStringLiteral("pie"));
    textoPie->setTextFormat(Qt::PlainText);
    textoPie->setFont(Letra::pequena());
    textoPie->setWordWrap(true);
    QPalette p = textoPie->palette();
    p.setColor(QPalette::WindowText, Colores::textoSecundario());
    textoPie->setPalette(p);

    boton->setAccessibleName(titulo);
    connect(boton, &QAbstractButton::toggled, this, &FilaInterruptor::conmutado);

    auto *textos = new QVBoxLayout;
    textos->setContentsMargins(0, 0, 0, 0);
    textos->setSpacing(2);
    textos->addWidget(textoTitulo);
    textos->addWidget(textoPie);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    fila->addLayout(textos, 1);
    fila->addWidget(boton, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool FilaInterruptor::encendido() const
{
    return boton->isChecked();
}

void FilaInterruptor::ponerCallado(bool encendido)
{
    // Blocks the switch's toggled signal until the end of the method, so conmutado stays quiet as
    // well and a correction cannot be taken for a new request.
    const QSignalBlocker callado(boton);
    boton->setChecked(encendido);
    boton->update();
}

QString FilaInterruptor::titulo() const
{
    return textoTitulo->text();
}

QString FilaInterruptor::pie() const
{
    return textoPie->text();
}

void FilaInterruptor::ponerPie(const QString &pie)
{
    textoPie->setText(pie);
}

void FilaInterruptor::mouseReleaseEvent(QMouseEvent *evento)
{
    // The release must fall inside the row, so pressing and dragging out cancels the click, as on
    // a button.
    if (evento->button() == Qt::LeftButton && boton->isEnabled() && rect().contains(evento->position().toPoint()))
        boton->click();
    QWidget::mouseReleaseEvent(evento);
}
