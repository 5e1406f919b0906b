/*
 * Lays out the sidebar beside a detail area and decides what that area shows: the missing tools,
 * the missing iPhone or the current section's page. User choices enter through ponerSeccion,
 * ponerVerApps and ponerAviso, which ignore a value already in place and otherwise store it in
 * estado, refresh what depends on it and emit cambiado. Changes in the model arrive at
 * alCambiarElModelo, which works everything out again from the model. Pages come from the
 * factories on demand and are thrown away on leaving them, and an application-wide event filter
 * turns presses and keys into usoMarcado.
 */
#include "ui/vistas/ventana/VistaPrincipal.h"

#include "core/Herramientas.h"
#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/ListaSecciones.h"
#include "ui/vistas/ventana/BarraLateral.h"
#include "ui/vistas/ventana/PresentadorHojas.h"
#include "ui/vistas/ventana/VistaFaltanHerramientas.h"
#include "ui/vistas/ventana/VistaSinIPhone.h"

#include <QApplication>
#include <QFrame>
#include <QInputEvent>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int margenPagina = 28;
constexpr int separacionPagina = 22;
constexpr int margenPanelLados = 28;
constexpr int margenPanelAltura = 16;

QColor colorDivisoria()
{
    // A factor of 140 divides the brightness by 1.4, so a value of 210 becomes 150.
    return Colores::fondoVentana().darker(140);
}

// A one-pixel line between the columns that can still be dragged.
class Divisoria : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colorDivisoria());
    }
};

class Columnas : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    // QSplitter asks for its handles through this method, so overriding it is what puts the thin
    // line between the columns.
    QSplitterHandle *createHandle() override { return new Divisoria(orientation(), this); }
};

// A plain child widget does not paint its own background; without autoFillBackground the palette
// colour would not show.
void pintarFondo(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

VistaPrincipal::VistaPrincipal(Modelo &modelo, Fabricas fabricas, QWidget *padre)
    : QWidget(padre), m(modelo), fabricas(std::move(fabricas))
{
    // The presenter and the widgets made by construir must exist before the connections and the
    // first alCambiarElModelo, which use them.
    presentador = new PresentadorHojas(this);
    setMinimumSize(anchoMinimo, altoMinimo);
    construir();
    prepararAtajos();
    prepararHojas();

    connect(&m, &Modelo::cambiado, this, &VistaPrincipal::alCambiarElModelo);
    connect(lateral, &BarraLateral::elegida, this, &VistaPrincipal::ponerSeccion);
    // Any press anywhere in the window, its sheets and menus included, is use
    // of the window; the controls it lands on still get it.
    qApp->installEventFilter(this);

    // The signal reports later changes only, so the first contents are worked out here.
    alCambiarElModelo();
}

VistaPrincipal::~VistaPrincipal()
{
    qApp->removeEventFilter(this);
}

void VistaPrincipal::construir()
{
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto *division = new Columnas(Qt::Horizontal);
    division->setChildrenCollapsible(false);
    // At a width of 1 Qt lets the grab area overlap the neighbouring columns by a few pixels, so
    // the line can still be caught with the mouse.
    division->setHandleWidth(1);
    lateral = new BarraLateral;
    division->addWidget(lateral);
    division->addWidget(construirDetalle());
    // With factors 0 and 1, extra width goes to the detail area and the sidebar keeps its own.
    division->setStretchFactor(0, 0);
    division->setStretchFactor(1, 1);
    division->setSizes({BarraLateral::anchoIdeal, anchoMinimo - BarraLateral::anchoIdeal});
    columna->addWidget(division, 1);
}

QWidget *VistaPrincipal::construirDetalle()
{
    auto *detalle = new QWidget;
    auto *columna = new QVBoxLayout(detalle);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    pilaContenido = new QStackedWidget;
    faltan = new VistaFaltanHerramientas({});
    sinIPhone = new VistaSinIPhone(m.buscando(), [this] { m.refrescar(false); });

    desplazable = new QScrollArea;
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *hoja = new QWidget;
    lienzo = new QVBoxLayout(hoja);
    lienzo->setContentsMargins(margenPagina, margenPagina, margenPagina, margenPagina);
    lienzo->setSpacing(separacionPagina);
    // This stretch keeps a short page at the top. It must remain the last item, because
    // construirPagina inserts at count() - 1.
    lienzo->addStretch(1);
    desplazable->setWidget(hoja);

    pilaContenido->addWidget(faltan);
    pilaContenido->addWidget(sinIPhone);
    pilaContenido->addWidget(desplazable);
    columna->addWidget(pilaContenido, 1);

    pie = new QWidget;
    auto *pila = new QVBoxLayout(pie);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    auto *raya = new QFrame;
    raya->setFrameShape(QFrame::NoFrame);
    raya->setFixedHeight(1);
    pintarFondo(raya, colorDivisoria());
    pila->addWidget(raya);
    auto *fondo = new QWidget;
    pintarFondo(fondo, Colores::fondoControl());
    soportePanel = new QVBoxLayout(fondo);
    soportePanel->setContentsMargins(margenPanelLados, margenPanelAltura, margenPanelLados, margenPanelAltura);
    pila->addWidget(fondo);
    pie->hide();
    columna->addWidget(pie);
    return detalle;
}

void VistaPrincipal::prepararAtajos()
{
    for (Seccion s : Seccion::todas()) {
        const auto digito = s.atajo();
        if (!digito)
            continue;
        // The digit keys are consecutive in Qt::Key, so the digit 3 gives Key_0 + 3 = Key_3. On
        // macOS Qt::CTRL stands for the Command key.
        auto *atajo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digito->digitValue())), this);
        atajo->setContext(Qt::WindowShortcut);
        connect(atajo, &QShortcut::activated, this, [this, s] { ponerSeccion(s); });
    }
}

void VistaPrincipal::ponerSeccion(Seccion seccion)
{
    if (seccion == estado.seccion) {
        // Even without a change the sidebar is told, so its selection agrees again with the
        // section in use.
        lateral->ponerSeccion(seccion);
        return;
    }
    // Stored before the sidebar is told: should that make it emit elegida again, the nested call
    // would stop at the check above.
    estado.seccion = seccion;
    lateral->ponerSeccion(seccion);
    repasarContenido();
    Q_EMIT cambiado();
}

void VistaPrincipal::ponerVerApps(bool ver)
{
    if (ver == estado.verApps)
        return;
    estado.verApps = ver;
    presentador->repasar();
    Q_EMIT cambiado();
}

void VistaPrincipal::ponerAviso(std::optional<QString> aviso)
{
    // Repeating a notice that is still set does nothing; nullopt clears it, after which the same
    // text counts as new.
    if (aviso == estado.aviso)
        return;
    estado.aviso = std::move(aviso);
    presentador->repasar();
    Q_EMIT cambiado();
}

VistaPrincipal::Contenido VistaPrincipal::contenidoPara(bool todoListo, bool hayIPhone, Seccion seccion)
{
    // Missing tools win over a missing iPhone: with neither present, the answer is
    // faltanHerramientas. Sections that do not need the iPhone keep their page without one.
    if (!todoListo)
        return Contenido::faltanHerramientas;
    if (!hayIPhone && seccion.necesitaElIPhone())
        return Contenido::sinIPhone;
    return Contenido::pagina;
}

void VistaPrincipal::alCambiarElModelo()
{
    lateral->lista().ponerHayCopia(m.diasDesdeLaCopia().has_value());
    repasarContenido();
    repasarPie();
    presentador->repasar();
}

void VistaPrincipal::repasarContenido()
{
    mostrado = contenidoPara(Herramientas::todoListo(), m.seleccionado().has_value(), estado.seccion);
    switch (mostrado) {
    case Contenido::faltanHerramientas:
        quitarPagina();
        faltan->ponerFalta(Herramientas::queFalta());
        pilaContenido->setCurrentWidget(faltan);
        break;
    case Contenido::sinIPhone:
        quitarPagina();
        sinIPhone->ponerBuscando(m.buscando());
        pilaContenido->setCurrentWidget(sinIPhone);
        break;
    case Contenido::pagina:
        // Model changes pass through here too; a page already built for this section stays as it
        // is. After either of the other two contents the mark is empty, so the page is built anew.
        if (paginaConstruidaPara != estado.seccion)
            construirPagina();
        pilaContenido->setCurrentWidget(desplazable);
        break;
    }
}

void VistaPrincipal::construirPagina()
{
    // Each section's page starts afresh: nothing of the last one's state stays.
    quitarPagina();
    // Marked before the factory is tried, so a section with no factory, or one that returns null,
    // is not tried again on each model change.
    paginaConstruidaPara = estado.seccion;
    desplazable->verticalScrollBar()->setValue(0);
    const auto fabrica = fabricas.paginas.value(estado.seccion);
    if (!fabrica)
        return;
    QWidget *nueva = fabrica(*this);
    if (!nueva)
        return;
    // After the header when there is one, before the closing stretch.
    lienzo->insertWidget(lienzo->count() - 1, nueva);
    nueva->show();
    paginaActual = nueva;
}

void VistaPrincipal::quitarPagina()
{
    // Cleared before the early return, because a section can be marked as built without having any
    // widget.
    paginaConstruidaPara.reset();
    if (!paginaActual)
        return;
    // The page may be the one asking for the change, from inside one of its
    // own handlers: it goes once that handler has returned.
    QWidget *vieja = paginaActual;
    paginaActual = nullptr;
    lienzo->removeWidget(vieja);
    vieja->hide();
    vieja->deleteLater();
}

// Position 0 keeps the header above the page whichever of the two arrives first. A null argument
// just removes the present header; the old one is deleted in either case.
void VistaPrincipal::ponerCabecera(QWidget *nueva)
{
    if (cabecera) {
        lienzo->removeWidget(cabecera);
        cabecera->deleteLater();
    }
    cabecera = nueva;
    if (nueva) {
        lienzo->insertWidget(0, nueva);
        nueva->show();
    }
}

void VistaPrincipal::ponerPanelTarea(QWidget *nuevo)
{
    if (panel) {
        soportePanel->removeWidget(panel);
        panel->deleteLater();
    }
    panel = nuevo;
    if (nuevo) {
        soportePanel->addWidget(nuevo);
        nuevo->show();
    }
    // The footer's visibility depends on whether there is a panel, so it is checked again after
    // every swap.
    repasarPie();
}

void VistaPrincipal::repasarPie()
{
    const Tarea &t = m.tarea();
    // has_value asks whether the task has a result, not which one, so the footer remains after the
    // end until the task is hidden.
    const bool algoQueMostrar = (t.enMarcha() || t.terminadaBien().has_value()) && !t.oculta();
    pie->setVisible(panel && algoQueMostrar);
}

bool VistaPrincipal::esDeEstaVentana(QWidget *w) const
{
    // Sheets and menus are windows of their own; their parents lead back here.
    const QWidget *mia = window();
    for (; w; w = w->parentWidget())
        if (w == this || w == mia)
            return true;
    return false;
}

bool VistaPrincipal::eventFilter(QObject *objeto, QEvent *evento)
{
    switch (evento->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    // Returning false throughout lets the event go on to its target.
    case QEvent::ShortcutOverride:   // a key taken by a shortcut never arrives as KeyPress
        break;
    default:
        return false;
    }
    // The type test comes first because it makes the cast valid; objects that are not widgets,
    // such as the native window, are dropped without touching ultimaMarca.
    if (!objeto->isWidgetType() || !esDeEstaVentana(static_cast<QWidget *>(objeto)))
        return false;
    // One press travels up through the parents of the widget it reached;
    // it counts once.
    const quint64 marca = static_cast<QInputEvent *>(evento)->timestamp();
    // A click ignored by a label and passed to two parents comes by three times with one timestamp
    // and emits once. Events with timestamp 0 cannot be told apart, so each of them counts.
    if (marca != 0 && marca == ultimaMarca)
        return false;
    ultimaMarca = marca;
    Q_EMIT usoMarcado();
    return false;
}
