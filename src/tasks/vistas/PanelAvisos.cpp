/*
 * Builds a fixed-width column of heading, warning, empty-state block and list once, then only
 * shows, hides and resizes those pieces. The log's change signal leads to `releer`, which asks the
 * log what to show and the model and delegate how tall the list must be. The rows' contents reach
 * the list through the model, not through this widget. The log is held by reference, so it must
 * outlive the panel.
 */
#include "tasks/vistas/PanelAvisos.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/vistas/DelegadoAvisos.h"
#include "tasks/vistas/ModeloAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *secundaria(const QString &texto, const QFont &fuente)
{
    auto *l = new QLabel(texto);
    // Fixed as plain text, so a "<" in the text is shown as typed and not taken as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Colores::textoSecundario());
    l->setPalette(p);
    return l;
}

} // namespace

// The widgets are made without a parent; the panel takes ownership of each when its layout adds
// it.
PanelAvisos::PanelAvisos(Diario &diario, Modelo &m, QWidget *padre)
    : QWidget(padre), diario(diario), modelo(new ModeloAvisos(diario, this)), pintor(new DelegadoAvisos(this)),
      vaciar(new QPushButton(QStringLiteral("Vaciar"))), vacio(new QWidget),
      anterior(secundaria(QStringLiteral("No he podido leer lo que había pasado antes: su registro está dañado o no se "
                                         "deja leer. Lo guardo aparte, sin borrarlo."),
                          Letra::pequena())),
      vista(new QListView)
{
    setFixedWidth(ancho);
    setAutoFillBackground(true);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    auto *cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(18, 16, 18, 10);
    auto *titulo = new QLabel(QStringLiteral("Qué ha pasado"));
    titulo->setFont(Letra::seccion());
    cabeza->addWidget(titulo);
    cabeza->addStretch();
    vaciar->setFont(Letra::pequena());
    vaciar->setObjectName(QStringLiteral("vaciar"));
    cabeza->addWidget(vaciar);
    pila->addLayout(cabeza);

    anterior->setObjectName(QStringLiteral("anteriorIlegible"));
    anterior->setWordWrap(true);
    anterior->setContentsMargins(18, 0, 18, 10);
    pila->addWidget(anterior);

    vacio->setObjectName(QStringLiteral("vacio"));
    auto *calma = new QVBoxLayout(vacio);
    calma->setContentsMargins(0, 28, 0, 28);
    calma->setSpacing(8);
    auto *marca = new QLabel;
    marca->setAlignment(Qt::AlignCenter);
    marca->setPixmap(Simbolos::imagen(QStringLiteral("checkmark.circle"), Colores::textoSecundario(), 30));
    calma->addWidget(marca);
    auto *nada = secundaria(QStringLiteral("Todavía no has hecho nada"), Letra::normal());
    nada->setAlignment(Qt::AlignCenter);
    calma->addWidget(nada);
    pila->addWidget(vacio);

    vista->setModel(modelo);
    vista->setItemDelegate(pintor);
    vista->setFrameShape(QFrame::NoFrame);
    vista->setSelectionMode(QAbstractItemView::NoSelection);
    vista->setFocusPolicy(Qt::NoFocus);
    vista->setMouseTracking(true);
    // Rows may differ in height, which is also why `releer` adds them up one by one.
    vista->setUniformItemSizes(false);
    vista->setResizeMode(QListView::Adjust);
    vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vista->viewport()->setAutoFillBackground(false);
    pila->addWidget(vista);

    // `this->` picks the member: plain `diario` would name the constructor's parameter, which the
    // lambda does not capture.
    connect(vaciar, &QPushButton::clicked, this, [this] { this->diario.borrarTodo(); });
    // `m` is captured by reference and used at each click, so it too must outlive the panel.
    connect(pintor, &DelegadoAvisos::abrir, this, [&m](const QString &carpeta) { m.abrirEnFinder(carpeta); });
    // `releer` measures the model's rows, so the model must have taken in the change first. Qt
    // runs slots in the order they were connected, and the model is built before this connection.
    connect(&diario, &Diario::cambiado, this, &PanelAvisos::releer);
    releer();
}

void PanelAvisos::releer()
{
    const bool hay = !diario.lista().isEmpty();
    vaciar->setVisible(hay);
    // Nothing in the log is not "nothing done yet" when what came before is
    // not known.
    anterior->setVisible(diario.anteriorIlegible());
    // With an unreadable past and an empty log, only the warning shows; once there are entries, it
    // stays above the list.
    vacio->setVisible(!hay && !diario.anteriorIlegible());
    vista->setVisible(hay);
    if (!hay)
        return;
    // As tall as its rows, up to the most the popover gives the list; past
    // that the list scrolls and the exact sum no longer matters.
    QStyleOptionViewItem opcion;
    opcion.initFrom(vista);
    opcion.widget = nullptr;
    opcion.rect = QRect(0, 0, ancho, 0);
    int alto = 0;
    // With rows of 60, three give 180; the seventh reaches 420, which ends the loop, and the
    // height is cut to 380.
    for (int fila = 0; fila < modelo->rowCount() && alto <= altoMaximoLista; ++fila)
        alto += pintor->sizeHint(opcion, modelo->index(fila)).height();
    vista->setFixedHeight(std::min(alto, altoMaximoLista));
    adjustSize();
}

void PanelAvisos::paintEvent(QPaintEvent *evento)
{
    QWidget::paintEvent(evento);
    // Shown as a window of its own, it needs an edge against what lies below.
    if (isWindow()) {
        QPainter p(this);
        p.setPen(Colores::separador());
        // An outline one pixel wide is drawn one pixel past the rectangle's size: at width 420,
        // only 419 keeps the right edge inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
