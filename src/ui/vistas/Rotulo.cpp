/*
 * Builds labels whose colour is set through the palette; a paragraph is the one-line label with
 * wrapping turned on afterwards, while a symbol is a label of fixed size around a pixmap.
 */
#include "ui/vistas/Rotulo.h"

#include "ui/Colores.h"
#include "ui/Simbolos.h"

#include <QLabel>

QLabel *Rotulo::texto(const QString &t, const QFont &fuente, const QColor &color)
{
    auto *l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color.isValid() ? color : Colores::texto());
    l->setPalette(p);
    return l;
}

QLabel *Rotulo::parrafo(const QString &t, const QFont &fuente, const QColor &color)
{
    QLabel *l = texto(t, fuente, color);
    l->setWordWrap(true);
    return l;
}

QLabel *Rotulo::simbolo(const QString &nombre, const QColor &color, qreal lado)
{
    auto *l = new QLabel;
    l->setPixmap(Simbolos::imagen(nombre, color, lado));
    // Rounds to the nearest whole pixel: 17.4 gives 17 and 17.5 gives 18.
    l->setFixedSize(int(lado + 0.5), int(lado + 0.5));
    l->setAccessibleName(nombre);
    return l;
}
