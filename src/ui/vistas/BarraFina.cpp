#include "ui/vistas/BarraFina.h"

#include "ui/Colores.h"
#include "ui/PintarAqui.h"

#include <QPainter>

BarraFina::BarraFina(QWidget *padre) : QProgressBar(padre)
{
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(alto);
}

int BarraFina::anchoHecho() const
{
    const qint64 pasos = qint64(maximum()) - minimum();
    if (pasos <= 0 || value() < minimum())
        return 0;
    const qint64 hechos = qMin<qint64>(qint64(value()) - minimum(), pasos);
    return int(hechos * width() / pasos);
}

QSize BarraFina::sizeHint() const
{
    return {160, alto};
}

QSize BarraFina::minimumSizeHint() const
{
    return {2 * alto, alto};
}

void BarraFina::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const qreal radio = height() / 2.0;
    PintarAqui::dibujar(p, QPointF(0, 0), PintarAqui::relleno(size(), Colores::separador(), radio, dpr));
    const int hecho = anchoHecho();
    if (hecho <= 0)
        return;
    // A sliver is still a capsule, as wide as it is tall.
    const QSize parte(qMin(width(), qMax(hecho, height())), height());
    PintarAqui::dibujar(p, QPointF(0, 0), PintarAqui::relleno(parte, Colores::acento(), radio, dpr));
}
