#include "ui/vistas/BarraFina.h"

#include "ui/Colores.h"
#include "ui/PintarAqui.h"

#include <QPainter>

BarraFina::BarraFina(QWidget *padre) : QProgressBar(padre)
{
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(alto);
    latido.setSingleShot(true);
    // About thirty steps a second: smooth enough for a thin bar, and half
    // the paints of the display's rate on a machine already busy.
    latido.setInterval(33);
    connect(&latido, &QTimer::timeout, this, [this] { update(); });
    desde.start();
}

int BarraFina::anchoHecho() const
{
    const qint64 pasos = qint64(maximum()) - minimum();
    if (pasos <= 0 || value() < minimum())
        return 0;
    const qint64 hechos = qMin<qint64>(qint64(value()) - minimum(), pasos);
    return int(hechos * width() / pasos);
}

std::pair<int, int> BarraFina::tramoEnMovimiento(qint64 ms) const
{
    // A quarter of the track enters at the left and leaves at the right.
    const int w = width();
    const int largo = qMax(2 * height(), w / 4);
    const qint64 recorrido = w + largo;
    const int frente = int((ms % periodoMs) * recorrido / periodoMs);
    return {qMax(0, frente - largo), qMin(w, frente)};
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
    const QColor tinta = palette().color(QPalette::Highlight);
    int desdeX = 0, hastaX = anchoHecho();
    if (indeterminada()) {
        std::tie(desdeX, hastaX) = tramoEnMovimiento(desde.elapsed());
        latido.start();
    }
    if (hastaX <= desdeX)
        return;
    // A sliver is still a capsule, as wide as it is tall; at the right end
    // it grows leftwards.
    const int ancho = qMin(width(), qMax(hastaX - desdeX, height()));
    desdeX = qMin(desdeX, width() - ancho);
    PintarAqui::dibujar(p, QPointF(desdeX, 0), PintarAqui::relleno(QSize(ancho, height()), tinta, radio, dpr));
}
