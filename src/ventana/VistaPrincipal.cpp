#include "ventana/VistaPrincipal.h"

#include "core/Herramientas.h"
#include "core/Modelo.h"
#include "core/PrimerMarco.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "tasks/vistas/BotonAvisos.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/ListaSecciones.h"
#include "ui/vistas/Cabecera.h"
#include "ui/vistas/DialogoContrasena.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/VistaBloqueo.h"
#include "updates/Actualizacion.h"
#include "updates/Actualizador.h"
#include "updates/vistas/TiraActualizacion.h"
#include "updates/vistas/TiraActualizarOnline.h"
#include "ventana/BarraLateral.h"
#include "ventana/VistaFaltanHerramientas.h"
#include "ventana/VistaSinIPhone.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QInputEvent>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int margenPagina = 28;
constexpr int separacionPagina = 22;
constexpr int margenPanelLados = 28;
constexpr int margenPanelAltura = 16;

QColor colorDivisoria()
{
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
    QSplitterHandle *createHandle() override { return new Divisoria(orientation(), this); }
};

void pintarFondo(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Takes a view out of its place; it goes once whatever handler of its own is
// running has returned.
template<class Vista>
void retirar(QVBoxLayout *lugar, QPointer<Vista> &vista)
{
    if (!vista)
        return;
    QWidget *vieja = vista;
    vista = nullptr;
    lugar->removeWidget(vieja);
    vieja->hide();
    vieja->deleteLater();
}

} // namespace

VistaPrincipal::VistaPrincipal(Modelo &modelo, Fabricas fabricas, QWidget *padre)
    : QWidget(padre), m(modelo), actividad(Diario::compartido()), fabricas(std::move(fabricas))
{
    candado = new Cerradura(this);
    copiaInstalada = new Actualizacion(this);
    presentador = new PresentadorHojas(this);
    // No sheet or alert opens before the owner has unlocked the window.
    presentador->cerrarTodo();
    setMinimumSize(anchoMinimo, altoMinimo);
    construir();
    prepararHojas();
    // The lock and every confirmation ask over this window.
    Cerradura::ponerPedirContrasena(DialogoContrasena::pregunta(this));

    connect(&m, &Modelo::cambiado, this, &VistaPrincipal::alCambiarElModelo);
    connect(this, &VistaPrincipal::usoMarcado, candado, &Cerradura::marcarUso);
    connect(candado, &Cerradura::cambiado, this, &VistaPrincipal::seguirCerradura);
    connect(candado, &Cerradura::cerrada, this, &VistaPrincipal::alCerrarse);
    // Any press anywhere in the window, its sheets and menus included, is use
    // of the window; the controls it lands on still get it.
    qApp->installEventFilter(this);

    alCambiarElModelo();
    // The window starts behind its lock: the sidebar and the detail column
    // are built once it is on screen, or as soon as the lock opens.
    PrimerMarco::luego(this, [this] { construirNavegacion(); });
}

VistaPrincipal::~VistaPrincipal()
{
    qApp->removeEventFilter(this);
    // What the children set off as they go (a sheet putting its flag back,
    // the popover closing) must not reach a window half torn down.
    disconnect(&m, nullptr, this, nullptr);
    disconnect(candado, nullptr, this, nullptr);
    if (cabeceraActual) {
        disconnect(cabeceraActual->avisos(), nullptr, this, nullptr);
        cabeceraActual->avisos()->ponerAbierto(false);
    }
}

void VistaPrincipal::construir()
{
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    capas = new QStackedWidget;
    pantallaBloqueo = new VistaBloqueo(candado);
    capas->addWidget(pantallaBloqueo);
    capas->setCurrentWidget(pantallaBloqueo);
    columna->addWidget(capas, 1);
}

void VistaPrincipal::construirNavegacion()
{
    if (navegacion)
        return;
    auto *division = new Columnas(Qt::Horizontal);
    division->setChildrenCollapsible(false);
    division->setHandleWidth(1);
    lateral = new BarraLateral;
    division->addWidget(lateral);
    division->addWidget(construirDetalle());
    division->setStretchFactor(0, 0);
    division->setStretchFactor(1, 1);
    division->setSizes({BarraLateral::anchoInicial(), anchoMinimo - BarraLateral::anchoInicial()});
    navegacion = division;
    capas->addWidget(navegacion);
    prepararAtajos();
    connect(lateral, &BarraLateral::elegida, this, &VistaPrincipal::ponerSeccion);
    // A section chosen while it was not there yet (a menu, a strip).
    lateral->ponerSeccion(estado.seccion);
    lateral->lista().ponerHayCopia(!m.estadoDeLaCopia().ninguna());
    repasarContenido();
    repasarPie();
}

BarraLateral &VistaPrincipal::barra()
{
    construirNavegacion();
    return *lateral;
}

QWidget *VistaPrincipal::construirDetalle()
{
    auto *detalle = new QWidget;
    auto *columna = new QVBoxLayout(detalle);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    // Each taking no space until it has something to say. Over the detail
    // column, not the whole window: at the smallest window the sidebar's
    // rows take all its height, and a strip above them would push the last
    // ones out of view.
    columna->addWidget(new TiraActualizacion(*copiaInstalada));
    columna->addWidget(new TiraActualizarOnline(Actualizador::compartido(), [this] { ponerSeccion(Seccion::actualizar); }));

    pilaContenido = new QStackedWidget;

    desplazable = new QScrollArea;
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *hoja = new QWidget;
    lienzo = new QVBoxLayout(hoja);
    lienzo->setContentsMargins(margenPagina, margenPagina, margenPagina, margenPagina);
    lienzo->setSpacing(separacionPagina);
    lienzo->addStretch(1);
    desplazable->setWidget(hoja);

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
        // Held by the split view, they die down with it while the lock is closed.
        auto *atajo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digito->digitValue())), navegacion);
        atajo->setContext(Qt::WindowShortcut);
        connect(atajo, &QShortcut::activated, this, [this, s] { ponerSeccion(s); });
    }
}

void VistaPrincipal::ponerSeccion(Seccion seccion)
{
    if (seccion == estado.seccion) {
        if (lateral)
            lateral->ponerSeccion(seccion);
        return;
    }
    estado.seccion = seccion;
    if (lateral)
        lateral->ponerSeccion(seccion);
    if (cabeceraActual)
        cabeceraActual->ponerSeccion(seccion);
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
    if (aviso == estado.aviso)
        return;
    estado.aviso = std::move(aviso);
    presentador->repasar();
    Q_EMIT cambiado();
}

void VistaPrincipal::ponerAvisosAbiertos(bool abiertos)
{
    if (abiertos == estado.avisosAbiertos)
        return;
    estado.avisosAbiertos = abiertos;
    if (cabeceraActual && candado->abierta())
        cabeceraActual->avisos()->ponerAbierto(abiertos);
    Q_EMIT cambiado();
}

VistaPrincipal::Contenido VistaPrincipal::contenidoPara(bool todoListo, bool hayIPhone, Seccion seccion)
{
    if (!todoListo)
        return Contenido::faltanHerramientas;
    if (!hayIPhone && seccion.necesitaElIPhone())
        return Contenido::sinIPhone;
    return Contenido::pagina;
}

void VistaPrincipal::alCambiarElModelo()
{
    if (lateral)
        lateral->lista().ponerHayCopia(!m.estadoDeLaCopia().ninguna());
    repasarContenido();
    repasarPie();
    presentador->repasar();
}

void VistaPrincipal::repasarContenido()
{
    if (!navegacion)
        return;
    mostrado = contenidoPara(Herramientas::todoListo(), m.seleccionado().has_value(), estado.seccion);
    switch (mostrado) {
    case Contenido::faltanHerramientas:
        quitarPagina();
        // Both made the first time they are shown: the window starts behind
        // its lock, and most starts never need either.
        if (!faltan) {
            if (!candado->abierta())
                break;
            faltan = new VistaFaltanHerramientas({});
            pilaContenido->addWidget(faltan);
        }
        faltan->ponerFalta(Herramientas::queFalta(), Herramientas::queFaltaParaEspias(),
                           {Herramientas::pipx().has_value(), Herramientas::mvtIos().value_or(QString())});
        pilaContenido->setCurrentWidget(faltan);
        break;
    case Contenido::sinIPhone:
        quitarPagina();
        if (!sinIPhone) {
            if (!candado->abierta())
                break;
            sinIPhone = new VistaSinIPhone(m.buscando(), [this] { m.refrescar(false); });
            pilaContenido->addWidget(sinIPhone);
        }
        sinIPhone->ponerBuscando(m.buscando());
        pilaContenido->setCurrentWidget(sinIPhone);
        break;
    case Contenido::pagina:
        // Pages are built only behind an open lock, and afresh after each unlock.
        if (candado->abierta() && paginaConstruidaPara != estado.seccion)
            construirPagina();
        pilaContenido->setCurrentWidget(desplazable);
        break;
    }
}

void VistaPrincipal::construirPagina()
{
    // Each section's page starts afresh: nothing of the last one's state stays.
    quitarPagina();
    paginaConstruidaPara = estado.seccion;
    desplazable->verticalScrollBar()->setValue(0);
    const auto fabrica = fabricas.paginas.value(estado.seccion);
    if (!fabrica)
        return;
    QWidget *nueva = fabrica(*this);
    if (!nueva)
        return;
    // After the header when there is one, before the closing stretch. A page
    // that scrolls by itself takes the room the stretch would have taken, so
    // its list reaches the foot of the column and the column never scrolls
    // around it.
    const bool llena = fabricas.llenan.contains(estado.seccion);
    lienzo->setStretch(lienzo->count() - 1, llena ? 0 : 1);
    lienzo->insertWidget(lienzo->count() - 1, nueva, llena ? 1 : 0);
    nueva->show();
    paginaActual = nueva;
}

void VistaPrincipal::quitarPagina()
{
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

Cabecera *VistaPrincipal::cabecera() const
{
    return cabeceraActual;
}

PanelTarea *VistaPrincipal::panelTarea() const
{
    return panelActual;
}

void VistaPrincipal::montarCabecera()
{
    quitarCabecera();
    cabeceraActual = new Cabecera(m, actividad);
    cabeceraActual->ponerSeccion(estado.seccion);
    connect(cabeceraActual->avisos(), &BotonAvisos::abiertoCambiado, this, [this](bool abiertos) {
        // Closing the popover for the lock is not the person closing it.
        if (candado->abierta())
            ponerAvisosAbiertos(abiertos);
    });
    lienzo->insertWidget(0, cabeceraActual);
    cabeceraActual->show();
}

void VistaPrincipal::quitarCabecera()
{
    if (cabeceraActual)
        cabeceraActual->avisos()->ponerAbierto(false);
    retirar(lienzo, cabeceraActual);
}

void VistaPrincipal::repasarPie()
{
    if (!navegacion)
        return;
    // A panel shown anew starts from the top, its log box closed.
    const bool mostrar = candado->abierta() && PanelTarea::seMuestra(m.tarea());
    if (mostrar && !panelActual) {
        panelActual = new PanelTarea(m.tarea(), m);
        soportePanel->addWidget(panelActual);
    } else if (!mostrar) {
        retirar(soportePanel, panelActual);
    }
    pie->setVisible(mostrar);
}

void VistaPrincipal::seguirCerradura()
{
    if (!candado->abierta() || (navegacion && capas->currentWidget() == navegacion))
        return;
    construirNavegacion();
    // Open: everything comes back as the window's own fields left it, with
    // the header, the page and the panel built afresh.
    capas->setCurrentWidget(navegacion);
    montarCabecera();
    repasarContenido();
    repasarPie();
    presentador->reanudar();
    if (estado.avisosAbiertos)
        // Once the header has its place, so that the popover opens below the bell.
        QMetaObject::invokeMethod(this, &VistaPrincipal::volverAAbrirAvisos, Qt::QueuedConnection);
}

void VistaPrincipal::volverAAbrirAvisos()
{
    if (cabeceraActual && candado->abierta() && estado.avisosAbiertos)
        cabeceraActual->avisos()->ponerAbierto(true);
}

void VistaPrincipal::alCerrarse()
{
    // Nothing of what the window showed stays on screen: sheets, the alert,
    // the popover, prompts and menus go, the pages with them. The fields
    // that asked for them stay, so the same ones come back after unlocking.
    presentador->cerrarTodo();
    quitarCabecera();
    cerrarLoQueFlota();
    quitarPagina();
    repasarPie();
    capas->setCurrentWidget(pantallaBloqueo);
}

void VistaPrincipal::cerrarLoQueFlota()
{
    // Collected first: closing one may resume whoever waited on it, and that
    // may open or close others.
    QList<QPointer<QWidget>> flotantes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == window() || !w->isVisible() || !esDeEstaVentana(w->parentWidget()))
            continue;
        if (qobject_cast<QDialog *>(w) || w->windowType() == Qt::Popup)
            flotantes.append(w);
    }
    for (const QPointer<QWidget> &w : std::as_const(flotantes)) {
        if (!w || !w->isVisible())
            continue;
        // A rejected prompt answers none: a confirmation waiting on it is refused.
        if (auto *d = qobject_cast<QDialog *>(w.data()))
            d->reject();
        else
            w->close();
    }
}

void VistaPrincipal::pedirAlVerse()
{
    // The password is asked as soon as the lock screen comes into view,
    // without a click, unless a check is already waiting.
    if (!candado->abierta() && !candado->comprobando())
        candado->abrir();
}

void VistaPrincipal::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    // Once per window, locked or not; the strip and the page show the answer.
    // Asking starts the network's secure layer, which takes longer than
    // drawing the window: it waits for the window's first paint (or a second,
    // for a window the system never draws).
    if (!esperandoPrimeraPintura && !buscadaActualizacion) {
        esperandoPrimeraPintura = true;
        if (QWindow *ventana = window()->windowHandle())
            ventana->installEventFilter(this);
        QTimer::singleShot(1000, this, &VistaPrincipal::buscarActualizacion);
    }
}

void VistaPrincipal::buscarActualizacion()
{
    if (buscadaActualizacion)
        return;
    buscadaActualizacion = true;
    if (QWindow *ventana = window()->windowHandle())
        ventana->removeEventFilter(this);
    Actualizador::compartido().comprobar();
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
    // The window is drawn while its first exposure is handled: what is
    // queued now runs once it is on screen.
    if (evento->type() == QEvent::Expose && objeto == window()->windowHandle()) {
        QMetaObject::invokeMethod(this, &VistaPrincipal::buscarActualizacion, Qt::QueuedConnection);
        return false;
    }
    // A show that the system sends (a minimised window restored) is
    // not the lock screen coming into view again.
    if (objeto == pantallaBloqueo && evento->type() == QEvent::Show && !evento->spontaneous()) {
        pedirAlVerse();
        return false;
    }
    switch (evento->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:   // a key taken by a shortcut never arrives as KeyPress
        break;
    default:
        return false;
    }
    if (!objeto->isWidgetType() || !esDeEstaVentana(static_cast<QWidget *>(objeto)))
        return false;
    // One press travels up through the parents of the widget it reached;
    // it counts once.
    const quint64 marca = static_cast<QInputEvent *>(evento)->timestamp();
    if (marca != 0 && marca == ultimaMarca)
        return false;
    ultimaMarca = marca;
    Q_EMIT usoMarcado();
    return false;
}
