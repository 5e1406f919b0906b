/*
 * Builds the sidebar column and keeps its highlighted row in step with the section the window
 * shows. A click or a key moves the list's current index, which the constructor's handler turns
 * into `elegida`; ponerSeccion moves the same index in silence. Both paths share two fields:
 * `actual` is the row to fall back on, and `callando` mutes the handlers.
 */
#include "ventana/BarraLateral.h"

#include "ui/Colores.h"
#include "ui/ListaSecciones.h"
#include "ui/vistas/MarcaBrezal.h"
#include "ventana/FilaMenu.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ladoLogo = 40;
constexpr int letraMarca = 17;

} // namespace

QColor BarraLateral::fondo()
{
    return Colores::fondoVentana().lighter(112);
}

int BarraLateral::anchoNecesario()
{
    // Sections without a shortcut are not measured, so a long title alone does not widen the
    // column.
    int ancho = 0;
    for (Seccion s : Seccion::todas()) {
        const QString atajo = ListaSecciones::textoAtajo(s);
        if (!atajo.isEmpty())
            ancho = std::max(ancho, FilaMenu::anchoFila(s.titulo(), atajo));
    }
    return ancho;
}

int BarraLateral::anchoInicial()
{
    return std::max(int(anchoIdeal), anchoNecesario());
}

BarraLateral::BarraLateral(QWidget *padre)
    : QWidget(padre), secciones(new ListaSecciones(this)), filas(new QListView)
{
    // Both limits rise with the needed width, so the minimum cannot pass the maximum: a need of
    // 230 gives 230 to 250, a need of 260 fixes the column at 260.
    setMinimumWidth(std::max(int(anchoMinimo), anchoNecesario()));
    setMaximumWidth(std::max(int(anchoMaximo), anchoNecesario()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto *marca = new QHBoxLayout;
    marca->setContentsMargins(13, 12, 13, 9);
    marca->setSpacing(10);
    marca->addWidget(new MarcaBrezal(ladoLogo, letraMarca));
    marca->addStretch(1);
    columna->addLayout(marca);

    filas->setModel(secciones);
    filas->setItemDelegate(new FilaMenu(filas));
    filas->setSelectionMode(QAbstractItemView::SingleSelection);
    filas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filas->setFrameShape(QFrame::NoFrame);
    filas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filas->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    filas->setUniformItemSizes(false);
    filas->setMouseTracking(true);
    filas->viewport()->setAttribute(Qt::WA_Hover);
    // List and viewport both stay unfilled, so that the colour from paintEvent shows behind the
    // rows.
    filas->setAutoFillBackground(false);
    filas->viewport()->setAutoFillBackground(false);
    filas->setFocusPolicy(Qt::StrongFocus);
    filas->setAccessibleName(QStringLiteral("Secciones"));
    columna->addWidget(filas, 1);

    connect(filas->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &indice) {
                if (callando)
                    return;
                if (const auto s = secciones->seccionEn(indice)) {
                    actual = *s;
                    Q_EMIT elegida(*s);
                }
            });
    // A row cannot be left unchosen (a Ctrl-click on the chosen one would).
    connect(filas->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!callando && !filas->selectionModel()->hasSelection())
            ponerSeccion(actual);
    });

    ponerSeccion(actual);
}

void BarraLateral::ponerSeccion(Seccion seccion)
{
    actual = seccion;
    // Moving the index fires the constructor's handlers at once; unmuted, a section set by the
    // window would come back as `elegida`.
    callando = true;
    const QModelIndex indice = secciones->indiceDe(seccion);
    filas->selectionModel()->setCurrentIndex(indice, QItemSelectionModel::ClearAndSelect);
    filas->scrollTo(indice);
    callando = false;
}

void BarraLateral::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), fondo());
}
