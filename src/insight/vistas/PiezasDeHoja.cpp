/*
 * Factory functions for the small widgets the sheets share, plus the dialog that holds a sheet.
 * Each returns a widget set up and parented to `padre`, so Qt's parent ownership frees it. Closing
 * travels as a plain function: hoja() makes it and gives it to the content's builder, which can
 * pass it on to cruz().
 */
#include "insight/vistas/PiezasDeHoja.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/Rotulo.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QLabel *PiezasDeHoja::etiqueta(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre)
{
    QLabel *l = Rotulo::texto(texto, fuente, color);
    // Rotulo::texto() is given no parent, so ownership is settled here.
    l->setParent(padre);
    return l;
}

LineaRecortada *PiezasDeHoja::recortada(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre)
{
    auto *l = new LineaRecortada(Qt::ElideRight, padre);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setText(texto);
    return l;
}

QToolButton *PiezasDeHoja::cruz(QWidget *padre, std::function<void()> alCerrar)
{
    auto *boton = new QToolButton(padre);
    boton->setObjectName(QStringLiteral("cruz"));
    boton->setAutoRaise(true);
    boton->setFocusPolicy(Qt::NoFocus);
    boton->setIcon(Simbolos::icono(QStringLiteral("xmark.circle.fill"), Colores::textoSecundario()));
    boton->setIconSize(QSize(22, 22));
    boton->setAccessibleName(QStringLiteral("Cerrar"));
    boton->setToolTip(QStringLiteral("Cerrar"));
    boton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // An empty function is allowed: the click then does nothing.
    QObject::connect(boton, &QToolButton::clicked, boton, [alCerrar = std::move(alCerrar)] {
        if (alCerrar)
            alCerrar();
    });
    return boton;
}

QFrame *PiezasDeHoja::linea(QWidget *padre, int alto)
{
    auto *l = new QFrame(padre);
    l->setObjectName(QStringLiteral("divisor"));
    if (alto > 0)
        l->setFixedSize(1, alto);
    else
        l->setFixedHeight(1);
    // The colour comes from filling the background with the Window role, so without this the line
    // would not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Colores::separador());
    l->setPalette(p);
    return l;
}

QPushButton *PiezasDeHoja::boton(const QString &texto, const QFont &fuente, QWidget *padre)
{
    auto *b = new QPushButton(texto, padre);
    b->setFont(fuente);
    // Inside a dialog, push buttons are auto-default unless told otherwise and would answer
    // Return.
    b->setAutoDefault(false);
    return b;
}

QDialog *PiezasDeHoja::hoja(QWidget *padre, const std::function<QWidget *(std::function<void()> cerrar)> &contenido)
{
    auto *d = new QDialog(padre);
    d->setWindowTitle(QStringLiteral("Brezal"));
    auto *caja = new QVBoxLayout(d);
    caja->setContentsMargins(0, 0, 0, 0);
    // The content may keep the closing function longer than the dialog lives; the guarded pointer
    // turns a late call into nothing.
    QPointer<QDialog> guarda(d);
    caja->addWidget(contenido([guarda] {
        if (guarda)
            guarda->reject();
    }));
    // Returned without being shown: the caller opens it.
    return d;
}
