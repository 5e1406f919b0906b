/*
 * Arranges cells in equal columns whose number follows from the width on offer. Measuring and
 * placing share one routine, colocar: the size queries run it only to add up row heights, while
 * setGeometry also lets it move the cells, so the height asked for matches the height used. A
 * cell's width is settled first and its height from that width. The layout owns its items until
 * takeAt hands one to the caller.
 */
#include "ui/vistas/DisposicionRejilla.h"

#include <QWidget>

#include <algorithm>

namespace {

bool llenaLaColumna(const QLayoutItem *celda)
{
    if (celda->expandingDirections() & Qt::Horizontal)
        return true;
    // A policy that merely may grow, such as Preferred, fills the column too; Fixed and Maximum
    // keep to their hint.
    const QWidget *w = celda->widget();
    return w && (w->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag);
}

int anchoDeCelda(const QLayoutItem *celda, int columna)
{
    const int ancho = llenaLaColumna(celda) ? columna : std::min(columna, celda->sizeHint().width());
    // The lower bound is itself cut to the column, so a cell with a minimum of 300 in a column of
    // 250 gets 250 and cannot overlap its neighbour.
    return std::clamp(ancho, std::min(celda->minimumSize().width(), columna), celda->maximumSize().width());
}

int altoDeCelda(const QLayoutItem *celda, int ancho)
{
    const int alto = celda->hasHeightForWidth() ? celda->heightForWidth(ancho) : celda->sizeHint().height();
    return std::clamp(alto, celda->minimumSize().height(), celda->maximumSize().height());
}

} // namespace

int DisposicionRejilla::columnasPara(int ancho)
{
    // The last column needs no gap after it, so one gap is added before dividing: 514 gives 528 /
    // 264 = 2 columns, 513 still gives 1.
    return std::max(1, (ancho + espacio) / (anchoMinimo + espacio));
}

DisposicionRejilla::DisposicionRejilla(QWidget *padre) : QLayout(padre)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(espacio);
}

DisposicionRejilla::DisposicionRejilla(int anchoMinimoCelda, int entre, QWidget *padre)
    : DisposicionRejilla(padre)
{
    minimo = anchoMinimoCelda;
    // The column count and the placing read the gap from here, not from spacing().
    separacion = entre;
    setSpacing(entre);
}

int DisposicionRejilla::columnasEn(int ancho) const
{
    return std::max(1, (ancho + separacion) / (minimo + separacion));
}

DisposicionRejilla::~DisposicionRejilla()
{
    qDeleteAll(celdas);
}

int DisposicionRejilla::columnas() const
{
    const QRect zona = contentsRect();
    return columnasEn(zona.isValid() ? zona.width() : 0);
}

void DisposicionRejilla::addItem(QLayoutItem *item)
{
    celdas.append(item);
}

int DisposicionRejilla::count() const
{
    return int(celdas.size());
}

QLayoutItem *DisposicionRejilla::itemAt(int indice) const
{
    // Past the end value() gives null, which tells Qt's walks over a layout to stop.
    return celdas.value(indice);
}

QLayoutItem *DisposicionRejilla::takeAt(int indice)
{
    if (indice < 0 || indice >= celdas.size())
        return nullptr;
    return celdas.takeAt(indice);
}

Qt::Orientations DisposicionRejilla::expandingDirections() const
{
    return Qt::Horizontal;
}

bool DisposicionRejilla::hasHeightForWidth() const
{
    return true;
}

int DisposicionRejilla::heightForWidth(int ancho) const
{
    return colocar(QRect(0, 0, ancho, 0), false);
}

QSize DisposicionRejilla::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int ancho = minimo + m.left() + m.right();
    return {ancho, heightForWidth(ancho)};
}

// Narrower than one column of the minimum width, the one column narrows
// down to what its cells can take.
QSize DisposicionRejilla::minimumSize() const
{
    const QMargins m = contentsMargins();
    int ancho = 0;
    for (const QLayoutItem *c : celdas)
        if (!c->isEmpty())
            ancho = std::max(ancho, c->minimumSize().width());
    ancho = std::min(ancho, minimo) + m.left() + m.right();
    return {ancho, heightForWidth(ancho)};
}

void DisposicionRejilla::setGeometry(const QRect &zona)
{
    // Stores the rectangle that columnas() later reads through contentsRect().
    QLayout::setGeometry(zona);
    colocar(zona, true);
}

int DisposicionRejilla::colocar(const QRect &zona, bool aplicar) const
{
    const QRect dentro = zona.marginsRemoved(contentsMargins());
    QList<QLayoutItem *> visibles;
    for (QLayoutItem *c : celdas)
        if (!c->isEmpty())
            visibles.append(c);
    // Empty cells, such as hidden widgets, take no slot; when there are no others the height is 0,
    // without margins.
    if (visibles.isEmpty())
        return 0;

    const int n = columnasEn(dentro.width());
    const int libre = std::max(0, dentro.width() - (n - 1) * separacion);
    const QMargins m = contentsMargins();
    int y = dentro.top();
    for (qsizetype inicio = 0; inicio < visibles.size(); inicio += n) {
        const qsizetype fin = std::min(visibles.size(), inicio + n);
        int altoFila = 0;
        for (qsizetype i = inicio; i < fin; ++i) {
            // Widths are differences of rounded-down edges, so they add up to exactly libre: 500
            // over 3 columns has edges 0, 166, 333, 500 and widths 166, 167, 167. The placing pass
            // must divide the same way, or a cell would be measured for one width and given
            // another.
            const int columna = libre * (i - inicio + 1) / n - libre * (i - inicio) / n;
            altoFila = std::max(altoFila, altoDeCelda(visibles[i], anchoDeCelda(visibles[i], columna)));
        }
        if (aplicar) {
            for (qsizetype i = inicio; i < fin; ++i) {
                const int k = int(i - inicio);
                // Columns share the width equally; the spare pixels of an
                // uneven division go one by one to the columns.
                const int x = dentro.left() + libre * k / n + k * separacion;
                const int columna = libre * (k + 1) / n - libre * k / n;
                const int ancho = anchoDeCelda(visibles[i], columna);
                // Tiles of one row share its height; a cell that cannot
                // grow that far is centred in it.
                const QWidget *w = visibles[i]->widget();
                const int tope = w ? w->maximumHeight() : visibles[i]->maximumSize().height();
                const int alto = std::min(altoFila, tope);
                // In a row 100 high, a cell limited to 80 starts 10 down.
                visibles[i]->setGeometry(QRect(x + (columna - ancho) / 2, y + (altoFila - alto) / 2, ancho, alto));
            }
        }
        y += altoFila + (fin < visibles.size() ? separacion : 0);
    }
    return y - dentro.top() + m.top() + m.bottom();
}
