/*
 * Sets up a list view as a grid of equal cells and recomputes its columns from the viewport width
 * on each resize. The same `lado` function feeds the delegate that draws the tiles and
 * `recolocar`, so both work from one side length. Nothing here watches that value: when it
 * changes, `recolocar` has to be called. Space and Return become signals carrying the current
 * index, and whoever connects to them decides what happens.
 */
#include "photos/vistas/RejillaFotos.h"

#include "photos/vistas/DelegadoCelda.h"
#include "ui/vistas/Azulejos.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kEntreColumnas = 10;
constexpr int kEntreFilas = 12;
constexpr int kMargenLado = 22;
constexpr int kMargenAbajo = 16;

} // namespace

RejillaFotos::RejillaFotos(std::function<double()> l, QWidget *padre) : QListView(padre), lado(std::move(l))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(400);
    // One current tile, shown, so that the keyboard has somewhere to act.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWrapping(true);
    setSpacing(0);
    // The last column also carries its own gap of 10, so the right margin is 22 - 10 = 12 and both
    // sides look 22 wide.
    setViewportMargins(kMargenLado, 0, kMargenLado - kEntreColumnas, kMargenAbajo);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    auto *delegado = new DelegadoCelda(lado, this);
    setItemDelegate(delegado);
    // Repaints the whole viewport, without working out which cell changed.
    connect(&delegado->azulejos(), &Azulejos::listo, viewport(), qOverload<>(&QWidget::update));
}

void RejillaFotos::recolocar()
{
    const double l = lado();
    // Each grid cell carries the gap to its right, hence the width plus one gap.
    const int disponible = viewport()->width();
    // With a side of 150 and a viewport of 1000, a cell takes 160, six fit, and each widens to
    // 1000 / 6 = 166. In a viewport narrower than one cell there is still one column, kept at the
    // full cell width.
    const int celda = int(std::ceil(l)) + kEntreColumnas;
    cuantas = std::max(1, disponible / std::max(1, celda));
    const int ancho = std::max(celda, disponible / cuantas);
    const int alto = int(std::ceil(DelegadoCelda::alto(l))) + kEntreFilas;
    // Setting the grid size makes the view lay its items out again, so an unchanged size is
    // skipped.
    if (gridSize() != QSize(ancho, alto))
        setGridSize(QSize(ancho, alto));
    verticalScrollBar()->setSingleStep(alto / 3);
}

void RejillaFotos::resizeEvent(QResizeEvent *evento)
{
    QListView::resizeEvent(evento);
    recolocar();
}

void RejillaFotos::keyPressEvent(QKeyEvent *evento)
{
    const QModelIndex actual = currentIndex();
    // With no current tile or with a modifier held, the key goes on to the base class, which also
    // handles the arrows.
    if (actual.isValid() && evento->modifiers() == Qt::NoModifier) {
        if (evento->key() == Qt::Key_Space) {
            Q_EMIT marcarPedido(actual);
            evento->accept();
            return;
        }
        if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
            Q_EMIT abrirPedido(actual);
            evento->accept();
            return;
        }
    }
    QListView::keyPressEvent(evento);
}
