#include "app/ZuranoApp.h"
#include "backupdata/CarpetaRelevada.h"

#include "core/Modelo.h"
#include "tasks/Tarea.h"
#include "ui/vistas/Alerta.h"
#include "core/Preferencia.h"
#include "core/PrimerMarco.h"
#include "platform/Entorno.h"
#include "platform/Memoria.h"
#include "platform/TrabajoEnDisco.h"
#include "ui/Cerradura.h"
#include "ui/Letra.h"
#include "ui/vistas/LienzoNuevo.h"
#include "ui/Marca.h"
#include "ui/PinturasEmoji.h"
#include "ui/Simbolos.h"
#include "ui/vistas/MenuAcciones.h"
#include "ui/vistas/MenuDeLaBarra.h"
#include "ui/vistas/VistaBloqueo.h"
#include "updates/Actualizador.h"
#include "ventana/VistaPrincipal.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDir>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// How long after the first frame the emoji pictures start to be made ahead:
// past the start's own work (the device search, the clean-up of earlier
// runs), which would share the processors with them.
constexpr int kCalentarEmojiMs = 15000;

// Room for the menu bar in the window's first size, a little over its height.
constexpr int kAltoBarraDeMenus = 24;

}

ZuranoApp::ZuranoApp() : ZuranoApp(Modelo::compartido(), Fabricas::deLaAplicacion())
{
}

ZuranoApp::ZuranoApp(Modelo &modelo, Fabricas fabricas)
    : m(modelo)
    , principal(std::make_unique<QMainWindow>())
    , iconoEnLaBarra(std::make_unique<Preferencia>(QString::fromLatin1(claveIcono), false))
    , menuDeLaBarra(std::make_unique<QMenu>())
{
    principal->setWindowTitle(QStringLiteral("Brezal"));
    // The size the window nearly always opens at: its content's least, and
    // the menu bar's row of the application's 13-pixel letter. X reuses the
    // pixels readied for it for any size up to this.
    adelantarPixeles(QSize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo + kAltoBarraDeMenus));
    contenido = new VistaPrincipal(m, std::move(fabricas));
    principal->setCentralWidget(contenido);
    // Qt asks the session bus whether the desktop shows menus in a global
    // bar when it builds the first menu bar, and waits for the answer. The
    // same question went out without waiting when the application was set
    // up; with its answer a "no" needs no second round trip, and the bar is
    // built in the window as Qt would build it.
    if (!menuGlobalPosible()) {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
        principal->menuBar();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
    }
    crearMenuPrincipal();
    ponerMenuDeLaBarra([this](QMenu &menu) {
        MenuDeLaBarra::llenar(menu, m, contenido->cerradura(), principal.get(), [this] {
            // While a task runs the question comes with the window, which
            // may have been closed to the panel.
            if (m.tarea().enMarcha()) {
                principal->showNormal();
                principal->raise();
                principal->activateWindow();
            }
            pedirSalir();
        });
    });
    // The window shrinks to what its content needs and no further; the menu
    // bar counts even while the lock hides it, so unlocking never grows it.
    principal->setMinimumSize(principal->minimumSizeHint());
    connect(&contenido->cerradura(), &Cerradura::cambiado, this, &ZuranoApp::seguirCerradura);
    seguirCerradura();

    connect(menuDeLaBarra.get(), &QMenu::aboutToShow, this, [this] {
        menuDeLaBarra->clear();
        if (construirMenu)
            construirMenu(*menuDeLaBarra);
    });
    connect(iconoEnLaBarra.get(), &Preferencia::cambiado, this, &ZuranoApp::seguirIconoEnLaBarra);
    seguirIconoEnLaBarra();

    // Closing the window quits when nothing else is left to reach: then it
    // asks as "Salir" does.
    principal->installEventFilter(this);
    principal->show();
    // Its pixels at the size it shows at, where that is not the one foreseen.
    adelantarPixeles(principal->size());

    // Installing an update quits: while the task runs it asks first, as
    // "Salir" does.
    Actualizador::compartido().ponerPermisoParaSalir([this](auto responder) {
        const QString titulo = m.tarea().titulo();
        preguntarAntesDeSalir(
            [responder, titulo](bool salir) {
                if (salir)
                    responder(std::nullopt);
                else
                    responder(QStringLiteral("No he instalado la actualización: «") + titulo
                              + QStringLiteral("» sigue en marcha. Vuelve a instalarla cuando termine."));
            },
            true);
    });

    // A person's first text or chat of emoji would wait for a thousand
    // pictures made from the colour font: they are made and kept ahead, a
    // while after the window is on screen and far below its priority, for
    // the sizes the viewers show them at, where the cache folder lacks them.
    PrimerMarco::luego(this, [this] {
        QTimer::singleShot(kCalentarEmojiMs, this, [] {
            const QScreen *pantalla = QGuiApplication::primaryScreen();
            PinturasEmoji::calentar({Letra::sistema(15), Letra::normal()}, pantalla ? pantalla->devicePixelRatio() : 1.0);
        });
    });
    // The heap readied for the start keeps its usual free end from now on.
    PrimerMarco::luego(this, [] { Memoria::adelantarMontonHecho(); });
    // What runs killed with an earlier session left on disk (a whole
    // decrypted backup, maybe), an update cut half way, and what a reading of
    // the chats killed half-way left in each iPhone's data folder (the
    // person's, and maybe large) are put right off the GUI thread once the
    // window is on screen: on a busy machine they would take a processor from
    // drawing it.
    PrimerMarco::luego(this, [] {
        QThreadPool::globalInstance()->start([] {
            Actualizador::repararInstalacion();
            CarpetaDeTrabajo::limpiarRestos();
            const QString raiz = Entorno::carpetaRaiz();
            for (const QString &iphone : QDir(raiz).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                CarpetaRelevada::recuperarDatos(raiz + QLatin1Char('/') + iphone + QStringLiteral("/Mis datos"));
        });
    });
}

ZuranoApp::~ZuranoApp()
{
    Actualizador::compartido().ponerPermisoParaSalir({});
    delete icono.data();
}

namespace {

// Whether the session bus has the global menus' registrar, which is what Qt
// asks before it takes a menu bar out of the window. Joining the bus takes a
// few milliseconds of round trips to its daemon: a worker joins it and sends
// the question while the window's thread builds the window. Whoever comes
// first asks: the worker once it runs, or the window's thread itself when
// the worker has not begun by the time the answer is needed, so the window
// never waits for a worker to get a processor.
struct PreguntaMenuGlobal
{
    enum class Estado { ninguna, porHacer, enCamino, hecha };
    std::mutex cerrojo;
    std::condition_variable hecha;
    Estado estado = Estado::ninguna;
    std::optional<QDBusPendingCall> llamada;
};

PreguntaMenuGlobal &preguntaMenuGlobal()
{
    static PreguntaMenuGlobal p;
    return p;
}

// Joins the session bus (Qt keeps the one connection for everyone after) and
// sends the question; none without a bus.
std::optional<QDBusPendingCall> preguntarPorElRegistro()
{
    if (const QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected() && bus.interface())
        return bus.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                          QStringLiteral("com.canonical.AppMenu.Registrar"));
    return std::nullopt;
}

// Asks, unless someone else already has or is asking: true when it was this caller.
bool preguntarSiNadieLoHace(PreguntaMenuGlobal &p)
{
    {
        std::lock_guard bloqueo(p.cerrojo);
        if (p.estado != PreguntaMenuGlobal::Estado::porHacer)
            return false;
        p.estado = PreguntaMenuGlobal::Estado::enCamino;
    }
    std::optional<QDBusPendingCall> llamada = preguntarPorElRegistro();
    {
        std::lock_guard bloqueo(p.cerrojo);
        p.llamada = std::move(llamada);
        p.estado = PreguntaMenuGlobal::Estado::hecha;
    }
    p.hecha.notify_all();
    return true;
}

} // namespace

bool ZuranoApp::menuGlobalPosible()
{
    PreguntaMenuGlobal &p = preguntaMenuGlobal();
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar))
        return true;
    preguntarSiNadieLoHace(p);
    std::optional<QDBusPendingCall> pregunta;
    {
        std::unique_lock bloqueo(p.cerrojo);
        if (p.estado == PreguntaMenuGlobal::Estado::ninguna)
            return true;
        // Joining the bus on a worker that is running: the same wait Qt's
        // own first use of the bus would make.
        p.hecha.wait(bloqueo, [&p] { return p.estado == PreguntaMenuGlobal::Estado::hecha; });
        pregunta = std::exchange(p.llamada, std::nullopt);
        p.estado = PreguntaMenuGlobal::Estado::ninguna;
    }
    if (!pregunta)
        return true;
    // Sent while the window was built: answered by now, or soon after.
    QDBusPendingReply<bool> respuesta = *pregunta;
    respuesta.waitForFinished();
    // An error is what Qt's own question would meet on the same bus, and Qt
    // takes it as a "no"; asking again would wait a second time.
    return respuesta.isValid() && respuesta.value();
}

void ZuranoApp::adelantarPixeles(const QSize &tamano)
{
    // Only where the window's pixels are an image from the moment they have a
    // size (X, and the offscreen screens); elsewhere they come at a paint.
    const QString plataforma = QGuiApplication::platformName();
    if (plataforma != QLatin1String("xcb") && plataforma != QLatin1String("offscreen"))
        return;
    // Pixels sized ahead of the first paint hold nothing yet, and Qt paints
    // into them only what is marked as needing it: once the window shows, all
    // of it is, as when that paint sizes them itself.
    if (principal->isVisible())
        principal->update();
    if (principal->backingStore() && principal->backingStore()->size() == tamano)
        return;
    // The first paint writes every pixel of the window, each page of them
    // for the first time: some 700 faults at 940×721, which cost as much as
    // building the lock screen. Sized now, as that paint would size them,
    // they are made present on a worker while the window is built.
    const QImage *imagen = LienzoNuevo::dimensionar(principal.get(), tamano);
    if (!imagen)
        return;
    Memoria::adelantarPaginas(imagen->constBits(), imagen->sizeInBytes());
}

void ZuranoApp::prepararAplicacion()
{
    // Before the model and the window exist: what they start that the first
    // frame does not need waits for it.
    PrimerMarco::esperar();
    QCoreApplication::setOrganizationName(QStringLiteral("Brezal"));
    QCoreApplication::setApplicationName(QStringLiteral("Brezal"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brezal"));
    // The lock screen's logos are decoded and reduced while the rest of the
    // window is built; its first paint takes them from there (or waits the
    // little left) instead of reducing them on the GUI thread.
    const QScreen *pantalla = QGuiApplication::primaryScreen();
    VistaBloqueo::adelantarLogos(pantalla ? pantalla->devicePixelRatio() : 1.0);
    {
        PreguntaMenuGlobal &p = preguntaMenuGlobal();
        std::lock_guard bloqueo(p.cerrojo);
        if (p.estado == PreguntaMenuGlobal::Estado::ninguna)
            p.estado = PreguntaMenuGlobal::Estado::porHacer;
    }
    QThreadPool::globalInstance()->start([] { preguntarSiNadieLoHace(preguntaMenuGlobal()); });
    // The application speaks Spanish whatever the session's language, and so
    // do Qt's own dialogs and buttons (file choosers, standard buttons).
    auto *traduccion = new QTranslator(qApp);
    if (traduccion->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traduccion);
    else
        delete traduccion;
}

void ZuranoApp::crearMenuPrincipal()
{
    // No command opens a second window or a new document: there is one window.
    QMenu *aplicacion = principal->menuBar()->addMenu(QStringLiteral("Brezal"));
    QAction *salir = aplicacion->addAction(QStringLiteral("Salir"));
    salir->setShortcut(QKeySequence::Quit);
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, this, &ZuranoApp::pedirSalir, Qt::QueuedConnection);
    principal->menuBar()->addMenu(new MenuAcciones(m, contenido->cerradura(),
                                                   [this](const QString &t) { contenido->ponerAviso(t); },
                                                   principal.get()));
}

void ZuranoApp::seguirCerradura()
{
    // The lock screen takes the whole window: no menu reaches past it.
    principal->menuBar()->setVisible(contenido->cerradura().abierta());
}

void ZuranoApp::ponerMenuDeLaBarra(ConstruirMenu construir)
{
    construirMenu = std::move(construir);
}

void ZuranoApp::menuBasico(QMenu &menu)
{
    QAction *salir = menu.addAction(QStringLiteral("Salir"));
    connect(salir, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ZuranoApp::seguirIconoEnLaBarra()
{
    const bool quiere = iconoEnLaBarra->activada();
    // With the item on a panel the application lives on with its window
    // closed, as the item still offers it; with no item, or no panel to show
    // it, closing the window is quitting, or nothing would be left to reach.
    QApplication::setQuitOnLastWindowClosed(!(quiere && QSystemTrayIcon::isSystemTrayAvailable()));
    if (quiere == bool(icono))
        return;
    if (!quiere) {
        icono->hide();
        delete icono.data();
        return;
    }
    // The brand blue reads on light and dark panels alike.
    icono = new QSystemTrayIcon(Simbolos::icono(QStringLiteral("iphone.gen3"), Marca::azul()));
    icono->setToolTip(QStringLiteral("Brezal"));
    icono->setContextMenu(menuDeLaBarra.get());
    // A plain click opens the menu too, as the item has nothing else to do.
    connect(icono, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::Trigger)
            menuDeLaBarra->popup(QCursor::pos());
    });
    icono->show();
}

void ZuranoApp::pedirSalir()
{
    preguntarAntesDeSalir([](bool salir) {
        if (salir)
            QCoreApplication::quit();
    });
}

void ZuranoApp::preguntarAntesDeSalir(std::function<void(bool salir)> responder, bool paraActualizar)
{
    if (!m.tarea().enMarcha()) {
        responder(true);
        return;
    }
    // One question answers everyone who asked while it is open.
    alResponder.push_back(std::move(responder));
    if (pregunta) {
        preguntaParaActualizar = preguntaParaActualizar || paraActualizar;
        redactarPregunta();
        pregunta->raise();
        return;
    }
    preguntaParaActualizar = paraActualizar;
    pregunta = Alerta::crear(principal.get(), QString());
    pregunta->setAttribute(Qt::WA_DeleteOnClose);
    // Staying is the default: a stray Enter must not stop the work.
    pregunta->buttons().constFirst()->setText(QStringLiteral("Seguir aquí"));
    QPushButton *salir = pregunta->addButton(QStringLiteral("Salir"), QMessageBox::DestructiveRole);
    botonSalir = salir;
    redactarPregunta();
    // However it goes (a button, Escape, the lock closing it), it answers once.
    connect(pregunta, &QMessageBox::finished, this, [this, caja = pregunta.data(), salir] {
        const bool si = caja->clickedButton() == salir;
        if (si && m.tarea().enMarcha())
            m.tarea().cancelar();
        const auto responder = std::exchange(alResponder, {});
        for (const auto &r : responder)
            r(si);
    });
    pregunta->open();
}

void ZuranoApp::redactarPregunta()
{
    const QString enMarcha = QStringLiteral("«") + m.tarea().titulo()
                             + QStringLiteral("» sigue en marcha. Si sales ahora, se para a medias.");
    // Quitting is what installs it: the question says that the update waits.
    pregunta->setText(preguntaParaActualizar
                          ? QStringLiteral("La actualización está lista y espera a que la app se cierre. ") + enMarcha
                          : enMarcha);
    if (botonSalir)
        botonSalir->setText(preguntaParaActualizar ? QStringLiteral("Salir e instalar") : QStringLiteral("Salir"));
}

QMessageBox *ZuranoApp::preguntaDeSalir() const
{
    return pregunta.data();
}

bool ZuranoApp::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == principal.get() && evento->type() == QEvent::Close && QApplication::quitOnLastWindowClosed()
        && m.tarea().enMarcha()) {
        evento->ignore();
        pedirSalir();
        return true;
    }
    return QObject::eventFilter(objeto, evento);
}
