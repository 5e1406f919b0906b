#include "ui/vistas/Rotulo.h"

#include "ui/Simbolos.h"

#include <QLabel>

QLabel *Rotulo::texto(const QString &t, const QFont &fuente, const QColor &color)
{
    auto *l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QLabel *Rotulo::simbolo(const QString &nombre, const QColor &color, int lado)
{
    auto *l = new QLabel;
    l->setPixmap(Simbolos::imagen(nombre, color, lado));
    l->setFixedSize(lado, lado);
    return l;
}
