#include "insight/vistas/TextoPlano.h"

#include <QLabel>

QLabel *textoPlano(const QString &texto, const QFont &fuente, const QColor &color, QWidget *padre)
{
    auto *l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setText(texto);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}
