#include "photos/vistas/RejillaFotos.h"

#include "photos/vistas/DelegadoCelda.h"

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
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWrapping(true);
    setSpacing(0);
    setViewportMargins(kMargenLado, 0, kMargenLado - kEntreColumnas, kMargenAbajo);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setItemDelegate(new DelegadoCelda(lado, this));
}

void RejillaFotos::recolocar()
{
    const double l = lado();
    // Each grid cell carries the gap to its right, hence the width plus one gap.
    const int disponible = viewport()->width();
    const int celda = int(std::ceil(l)) + kEntreColumnas;
    cuantas = std::max(1, disponible / std::max(1, celda));
    const int ancho = std::max(celda, disponible / cuantas);
    const int alto = int(std::ceil(DelegadoCelda::alto(l))) + kEntreFilas;
    if (gridSize() != QSize(ancho, alto))
        setGridSize(QSize(ancho, alto));
    verticalScrollBar()->setSingleStep(alto / 3);
}

void RejillaFotos::resizeEvent(QResizeEvent *evento)
{
    QListView::resizeEvent(evento);
    recolocar();
}
