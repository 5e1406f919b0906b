/*
 * Drives the real application window inside the test process, pressing its menus, dialogs and
 * buttons against a made-up home folder, fake command-line tools and a scripted password check.
 * Before a test runs, init() lays out a fresh Banco and then a Modelo over it. Tests of the window
 * build a ZuranoApp on the stack over that model, so the window is gone before cleanup() drops the
 * model and then the bench. The authenticator, the updater, the chooser and the preference for the
 * panel icon are reached through process-wide calls, so what a test changes there is put back or
 * set again before it matters. Qt Test runs the slots in the order they are declared, which is why
 * the test that really quits stands at the end.
 */
#include "Capturas.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "ServidorPrueba.h"
#include "ZipDePrueba.h"

#include "app/ZuranoApp.h"
#include "tasks/Tarea.h"
#include "core/Modelo.h"
#include "core/Preferencia.h"
#include "platform/Entorno.h"
#include "platform/vistas/Elegidor.h"
#include "tasks/Diario.h"
#include "ui/Cerradura.h"
#include "ui/Marca.h"
#include "ui/vistas/DialogoContrasena.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/VistaBloqueo.h"
#include "updates/Actualizador.h"
#include "ventana/BarraLateral.h"
#include "ventana/VistaPrincipal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSemaphore>
#include <QThreadPool>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Flattens the menu tree depth first, with a parent ahead of its children: a menu holding two
// entries gives three actions. A menu filled only as it opens shows up here with whatever it holds
// at the time of the call.
QList<QAction *> accionesDe(const QList<QAction *> &acciones)
{
    QList<QAction *> todas;
    for (QAction *a : acciones) {
        todas << a;
        // A plain entry has no menu, which is what ends the recursion.
        if (a->menu())
            todas << accionesDe(a->menu()->actions());
    }
    return todas;
}

// The question's button that quits, beside the default "Seguir aquí".
// The button that quits (and stops the task), whatever it is called.
QAbstractButton *botonSalir(const QMessageBox *pregunta)
{
    // The role is what identifies the button, since its label changes between "Salir" and "Salir e
    // instalar".
    for (QAbstractButton *b : pregunta->buttons())
        if (pregunta->buttonRole(b) == QMessageBox::DestructiveRole)
            return b;
    // Null when no button has the destructive role.
    return nullptr;
}

// Gives one string per action, with a dash for a separator, so that a single comparison covers the
// texts, their order and where the separators fall.
QStringList textos(const QMenu &menu)
{
    QStringList t;
    for (const QAction *a : menu.actions())
        t << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return t;
}

} // namespace

class PruebaAplicacion : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Declared after the bench, so that plain destruction also drops the model first, the order
    // that mundo() and cleanup() keep by hand.
    std::unique_ptr<Modelo> modelo;
    // Shared with Autenticador, which uses this same object: changing hayContrasena here changes
    // what the application sees, and recibidas() tells which passwords reached it.
    std::shared_ptr<AutenticadorGuionado> autenticador;

    // Replaces the bench and the model with new ones in the asked state, and returns once the
    // model has finished its first search. It may be called again inside a test, as retratos()
    // does, but not while a ZuranoApp stands on the old model.
    void mundo(bool herramientas, bool conIPhone)
    {
        // The old model goes before the bench it was working on, and the new bench is complete,
        // tools and phones included, before the new model looks at it.
        modelo.reset();
        banco.reset();
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // Without this step the bench has none of the four tools, which is the state the "faltan
        // herramientas" portrait shows.
        if (herramientas) {
            banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                   QStringLiteral("idevicebackup2"), QStringLiteral("pymobiledevice3")});
        }
        // The list is handed over even when empty, so that "no phone" is a stated condition of the
        // bench.
        QList<IPhoneFalso> iphones;
        if (conIPhone) {
            IPhoneFalso ana;
            ana.udid = QStringLiteral("00008110-000A1B2C3D4E5F60");
            ana.nombre = QStringLiteral("iPhone de Ana");
            iphones << ana;
        }
        banco->conectarIPhones(iphones);
        modelo = std::make_unique<Modelo>();
        // The spy can be attached only once the model exists, so this counts on the search ending
        // later, from the event loop, and not inside the constructor.
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(fin));
    }

    // An extraction whose engine never answers, until cancelled.
    bool lanzarTareaQueNoAcaba()
    {
        // The fake engine gets a scenario with a single step that hangs, so the task stays running
        // for as long as the test needs. The result says whether the task started, and callers
        // check it before relying on it.
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        // The title given here is quoted between «» in the question to quit and in the updater's
        // notice. Changing it means changing the texts that three tests expect.
        Tarea &t = modelo->tarea();
        return t.lanzarMotorPublico({QStringLiteral("extraer")}, QStringLiteral("Sacando tus datos de la copia"), false,
                                    nullptr, t.cierreComun());
    }

private Q_SLOTS:
    // Runs once, before the first init(). The scripted authenticator has to be in place before any
    // window is built, because the window asks for the password as soon as it opens.
    void initTestCase()
    {
        ZuranoApp::prepararAplicacion();
        Tema::aplicar(*qApp);
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
    }

    // These hooks are static and would outlive this object, so they are cleared once the last test
    // is done.
    void cleanupTestCase()
    {
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
    }

    // The password is switched on again for each test, because retratos() turns it off. The usual
    // world has the tools but no phone; a test that needs another calls mundo() itself.
    void init()
    {
        autenticador->hayContrasena = true;
        mundo(true, false);
    }

    // Any ZuranoApp was local to the test and is already destroyed here, so nothing still uses the
    // model when it goes.
    void cleanup()
    {
        modelo.reset();
        banco.reset();
    }

    // Follows the window from locked to open: what is hidden behind the lock, typing the password
    // as a person would, what appears afterwards, and how small the window can then get.
    void ventanaPrincipal()
    {
        ZuranoApp app(*modelo, {});
        QMainWindow &w = app.ventana();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEsperaMaxima));
        QCOMPARE(w.windowTitle(), QStringLiteral("Brezal"));
        QCOMPARE(w.centralWidget(), &app.vista());
        QCOMPARE(app.vista().seccion(), Seccion(Seccion::resumen));
        // First the lock screen, asking over the window at once; the window's
        // content once the password is right.
        QVERIFY(app.vista().bloqueo().isVisible());
        QVERIFY(!app.vista().barra().isVisible());
        // The lock screen covers the whole window, the menu bar's place included.
        QVERIFY(!w.menuBar()->isVisible());
        // With the menu bar hidden the central widget starts at the top of the window, so the
        // origin and the equal height together show that no strip is left uncovered.
        QCOMPARE(app.vista().bloqueo().mapTo(&w, QPoint()), QPoint(0, 0));
        QCOMPARE(app.vista().bloqueo().height(), w.height());
        DialogoContrasena *pregunta = nullptr;
        // The pointer is assigned inside the condition, so every retry searches again until the
        // dialog exists and is on screen.
        QTRY_VERIFY((pregunta = app.vista().findChild<DialogoContrasena *>()) && pregunta->isVisible());
        // The dialog's parent may be any widget inside the window; window() climbs from it to the
        // top level.
        QCOMPARE(pregunta->parentWidget()->window(), &w);
        // Real key events go to the field, and Return sends the password, so this also covers the
        // wiring between the field and the lock.
        QTest::keyClicks(pregunta->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("clave"));
        QTest::keyClick(pregunta->findChild<QLineEdit *>(QStringLiteral("contrasena")), Qt::Key_Return);
        QTRY_VERIFY(app.vista().cerradura().abierta());
        // Comparing the whole list shows that one attempt was made, with exactly the typed text.
        QCOMPARE(autenticador->recibidas(), QStringList{QStringLiteral("clave")});
        QVERIFY(!app.vista().bloqueo().isVisible());
        QVERIFY(app.vista().barra().isVisible());
        QVERIFY(w.menuBar()->isVisible());
        // It shrinks to what its content needs and no further.
        w.resize(300, 200);
        // The 300 by 200 asked for is below the minimum, so Qt holds the window at its limit and
        // the content keeps at least 940 by 700.
        QVERIFY(app.vista().width() >= 940);
        QVERIFY(app.vista().height() >= 700);
        QVERIFY(w.minimumWidth() >= 940);
        // The window's minimum includes the menu bar above the content: with a bar 24 high it must
        // be at least 724.
        QVERIFY(w.minimumHeight() >= 700 + w.menuBar()->sizeHint().height());
    }

    // A reading of the chats killed half-way by an older version (in the
    // window of its swap, the person's chats and files aside in a hidden
    // folder, "Mensajes" itself missing), and files a writer killed half-way
    // left: the start puts them right, off the window's thread, with no
    // extraction run.
    void arranquePoneEnOrdenLosChats()
    {
        const QString datos = Entorno::carpetaRaiz() + QStringLiteral("/iPhone de Ana/Mis datos");
        // Relative paths and their contents. The list in .brezal-escritos ends each name with a
        // NUL: "+346001.txt" is 11 bytes, so the length 12 is given to keep the NUL, which would
        // be lost if the literal were read as an ordinary C string. That list names +346001.txt
        // and not mío.txt, yet both have to come back.
        const QMap<QString, QByteArray> quedo = {
            {".Mensajes.anterior/+346001.txt", "[] A: viejo"},
            {".Mensajes.anterior/mío.txt", "mío"},
            {".Mensajes.anterior/.brezal-escritos", QByteArray("+346001.txt\0", 12)},
            {"WhatsApp/Chats/Ana.txt", "[] Ana: hola"},
            {"WhatsApp/Chats/.zurano-Ab12Cd", "[] Ana: ho"},
            {"WhatsApp/Fotos y audios/1/.zurano-Xy34Zw", "medio vídeo"},
            {"WhatsApp/Fotos y audios/1/a.jpg", "foto"}};
        // The parent folder is made first, since opening a file for writing does not create it.
        // Each file closes at the end of its turn, so everything is on disk before the application
        // starts.
        for (auto it = quedo.cbegin(); it != quedo.cend(); ++it) {
            QVERIFY(QDir().mkpath(QFileInfo(datos + QLatin1Char('/') + it.key()).absolutePath()));
            QFile f(datos + QLatin1Char('/') + it.key());
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
        }
        // Lists every file below the folder, hidden ones too, by relative path. Sorting makes the
        // result independent of the order in which the disk returns them.
        auto todo = [&datos] {
            QStringList r;
            QDirIterator it(datos, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                r << QDir(datos).relativeFilePath(it.next());
            r.sort();
            return r;
        };
        // Seven files come down to four: the two chats return under "Mensajes", while the list of
        // written names and both half-written .zurano- files are gone. The entries are in sorted
        // order, as the comparison needs.
        const QStringList enOrden = {"Mensajes/+346001.txt", "Mensajes/mío.txt", "WhatsApp/Chats/Ana.txt",
                                     "WhatsApp/Fotos y audios/1/a.jpg"};
        // Makes sure that the starting state differs from the goal; otherwise the wait below would
        // pass with no work done.
        QVERIFY(todo() != enOrden);
        ZuranoApp app(*modelo, {});
        // The tidying runs on another thread, so the folder is read again until it matches or the
        // time is up.
        QTRY_COMPARE_WITH_TIMEOUT(todo(), enOrden, kEsperaMaxima);
        QFile mio(datos + QStringLiteral("/Mensajes/mío.txt"));
        QVERIFY(mio.open(QIODevice::ReadOnly));
        // The right name is not enough: the person's own file must keep its content.
        QCOMPARE(mio.readAll(), QByteArray("mío"));
        QCOMPARE(QDir(datos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"Mensajes", "WhatsApp"}));
    }

    // There is one window: nothing in the menus opens another or a new document.
    void sinOrdenDeVentanaNueva()
    {
        ZuranoApp app(*modelo, {});
        const QList<QAction *> acciones = accionesDe(app.ventana().menuBar()->actions());
        QVERIFY(!acciones.isEmpty());
        // Finding "Salir" proves that the walk went down into the menus, so the absences checked
        // in the loop mean something.
        bool haySalir = false;
        for (const QAction *a : acciones) {
            QVERIFY2(!a->shortcuts().contains(QKeySequence(QKeySequence::New)), qPrintable(a->text()));
            // The stem covers "Nuevo" and "Nueva" alike. The entry's text is passed as the
            // message, so that a failure names the culprit.
            QVERIFY2(!a->text().contains(QStringLiteral("Nuev"), Qt::CaseInsensitive), qPrintable(a->text()));
            QVERIFY2(!a->text().contains(QStringLiteral("ventana"), Qt::CaseInsensitive), qPrintable(a->text()));
            if (a->text() == QStringLiteral("Salir")) {
                haySalir = true;
                QCOMPARE(a->shortcut(), QKeySequence(QKeySequence::Quit));
            }
        }
        QVERIFY(haySalir);
    }

    // Quitting while the task runs asks first; staying leaves the task alone,
    // quitting stops it.
    void salirConAlgoEnMarcha()
    {
        ZuranoApp app(*modelo, {});
        Tarea &t = modelo->tarea();
        QVERIFY(lanzarTareaQueNoAcaba());
        QAction *salir = nullptr;
        // The action is found by its visible text, at whatever depth it sits in the menu bar.
        for (QAction *a : accionesDe(app.ventana().menuBar()->actions()))
            if (a->text() == QStringLiteral("Salir"))
                salir = a;
        QVERIFY(salir);

        salir->trigger();
        // trigger() returns with the question still open, not in a nested loop, so the test can go
        // on and answer it by clicking.
        QTRY_VERIFY(app.preguntaDeSalir());
        QCOMPARE(app.preguntaDeSalir()->text(),
                 QStringLiteral("«Sacando tus datos de la copia» sigue en marcha. Si sales ahora, se para a medias."));
        // The default button is the one that stays, so a stray Return does not stop the task.
        QCOMPARE(app.preguntaDeSalir()->defaultButton()->text(), QStringLiteral("Seguir aquí"));
        app.preguntaDeSalir()->defaultButton()->click();
        QTRY_VERIFY(!app.preguntaDeSalir());
        QVERIFY(t.enMarcha());

        // Closing the window asks the same.
        QApplication::setQuitOnLastWindowClosed(true);
        app.ventana().close();
        QTRY_VERIFY(app.preguntaDeSalir());
        // The close is refused while the question waits: the window must still be there if the
        // answer is to stay.
        QVERIFY(app.ventana().isVisible());
        QAbstractButton *deVerdad = botonSalir(app.preguntaDeSalir());
        QVERIFY(deVerdad);
        deVerdad->click();
        // Checked with no retry: the task has to be stopped by the time the click returns.
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.registro().last(), QStringLiteral("Cancelado por ti."));
    }

    // "Salir" in the panel item's menu asks as the window's own does: it
    // quit at once before, stopping a backup half-way.
    void salirDesdeLaBarraConAlgoEnMarcha()
    {
        // The icon exists only with this setting on. It is switched off again at the end, as other
        // tests start from no icon.
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(true);
        ZuranoApp app(*modelo, {});
        Tarea &t = modelo->tarea();
        QVERIFY(lanzarTareaQueNoAcaba());
        // Leaves the icon as the only way into the application, as when the window has been closed
        // to the panel.
        app.ventana().hide();
        QMenu *menu = app.iconoDeLaBarra()->contextMenu();
        QVERIFY(menu);
        // The menu fills itself when it is about to open. Nothing pops it up here, so the signal
        // is sent by hand.
        Q_EMIT menu->aboutToShow();
        QAction *salir = menu->actions().constLast();
        QCOMPARE(salir->text(), QStringLiteral("Salir"));
        salir->trigger();
        QTRY_VERIFY(app.preguntaDeSalir());
        // The question needs a window to stand over, so asking it brings the hidden one back.
        QVERIFY(app.ventana().isVisible());
        app.preguntaDeSalir()->defaultButton()->click();
        QTRY_VERIFY(!app.preguntaDeSalir());
        QVERIFY(t.enMarcha());
        // The fake engine would hang for good, so the task is cancelled and seen to end before the
        // application and the model go.
        t.cancelar();
        QTRY_VERIFY(!t.enMarcha());
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(false);
    }

    // Installing an update quits: while the task runs it asks as "Salir"
    // does. Staying ends the attempt saying why; quitting stops the task
    // before the install script starts.
    void instalarConAlgoEnMarcha()
    {
        // Lays out a small installed copy with its program, its logo and the marker file that
        // Actualizador names, then has Entorno report that program as the running one. The update
        // is thus aimed at the bench and not at the test binary.
        const QString instalada = banco->raiz() + QStringLiteral("/brezal");
        banco->escribirFichero(instalada + QStringLiteral("/bin/brezal"), "#!/bin/sh\n");
        banco->escribirFichero(instalada + QStringLiteral("/share/brezal/logo.png"), "png");
        banco->escribirFichero(instalada + QLatin1Char('/') + Actualizador::marcaCarpetaPropia(), "");
        Entorno::ponerEjecutable(instalada + QStringLiteral("/bin/brezal"));
        ServidorPrueba servidor;
        const QByteArray zip = ZipDePrueba::hacer(ZipDePrueba::copiaBuena());
        servidor.responder(QStringLiteral("/brezal.zip"), {200, zip, "application/zip"});
        // The checksum is worked out from the very bytes the server hands out, so the download
        // passes its check and the attempt gets as far as the question to quit.
        const Actualizador::Manifiesto oferta{
            QStringLiteral("9.9"), servidor.url(QStringLiteral("/brezal.zip")), {},
            QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex()), {}, {}};

        ZuranoApp app(*modelo, {});
        // The updater is one object for the whole process, so the hooks replaced below would stay
        // in place for later tests.
        Actualizador &a = Actualizador::compartido();
        int lanzados = 0;
        int salidas = 0;
        // Counts instead of running the install script. The incremented count is above zero, so
        // the updater is told that the launch worked.
        a.ponerLanzador([&](const QString &, const QStringList &, int) { return ++lanzados > 0; });
        // Stands in for the quit, which would otherwise end the test run; the count shows whether
        // it was asked for.
        a.ponerAlSalir([&] { ++salidas; });
        // Runs on leaving by any path, a failed check included. Being declared after the counters,
        // it acts before they go, so the updater is not left with references to dead variables.
        const auto devolver = qScopeGuard([&a] {
            a.ponerLanzador(&Actualizador::lanzarDesligado);
            a.ponerAlSalir([] { QCoreApplication::quit(); });
        });
        Tarea &t = modelo->tarea();
        QVERIFY(lanzarTareaQueNoAcaba());

        a.instalar(oferta);
        QTRY_VERIFY(app.preguntaDeSalir());
        // The question says that the update waits on it, and the page does
        // not say it installs while it is open.
        QCOMPARE(app.preguntaDeSalir()->text(),
                 QStringLiteral("La actualización está lista y espera a que la app se cierre. «Sacando tus datos de la "
                                "copia» sigue en marcha. Si sales ahora, se para a medias."));
        QCOMPARE(botonSalir(app.preguntaDeSalir())->text(), QStringLiteral("Salir e instalar"));
        QCOMPARE(a.fase(), QStringLiteral("Esperando"));
        // The script must not start while the answer is pending.
        QCOMPARE(lanzados, 0);
        app.preguntaDeSalir()->defaultButton()->click();
        QTRY_VERIFY(!app.preguntaDeSalir());
        // Staying ends the whole attempt instead of leaving it waiting for the task; the notice
        // gives the reason and names the task.
        QVERIFY(!a.descargando());
        QCOMPARE(a.avisoDescarga(), std::optional<QString>(QStringLiteral(
                                        "No he instalado la actualización: «Sacando tus datos de la copia» sigue en "
                                        "marcha. Vuelve a instalarla cuando termine.")));
        QVERIFY(t.enMarcha());
        QCOMPARE(lanzados, 0);
        QCOMPARE(salidas, 0);

        // The same offer again from the start, which shows that the refused attempt left nothing
        // in the way. This time the answer is to quit.
        a.instalar(oferta);
        QTRY_VERIFY(app.preguntaDeSalir());
        QAbstractButton *salir = botonSalir(app.preguntaDeSalir());
        QVERIFY(salir);
        salir->click();
        QVERIFY(!t.enMarcha());
        // One launch and one exit over both attempts, so the first added nothing to either count.
        QCOMPARE(lanzados, 1);
        QCOMPARE(salidas, 1);
    }

    // An update that asks while the question to quit is already open joins
    // it: the one question now says that the update waits on it, and its
    // answer reaches both.
    void laActualizacionSeSumaALaPregunta()
    {
        ZuranoApp app(*modelo, {});
        QVERIFY(lanzarTareaQueNoAcaba());
        // Both callers add to the same list, so its length shows how many were answered and its
        // values what they were told.
        QList<bool> respuestas;
        app.preguntarAntesDeSalir([&](bool salir) { respuestas << salir; });
        QTRY_VERIFY(app.preguntaDeSalir());
        QMessageBox *pregunta = app.preguntaDeSalir();
        QCOMPARE(pregunta->text(),
                 QStringLiteral("«Sacando tus datos de la copia» sigue en marcha. Si sales ahora, se para a medias."));
        QCOMPARE(botonSalir(pregunta)->text(), QStringLiteral("Salir"));
        app.preguntarAntesDeSalir([&](bool salir) { respuestas << salir; }, true);
        // The same pointer shows that the second request changed the open dialog and did not put
        // another on top.
        QCOMPARE(app.preguntaDeSalir(), pregunta);
        QVERIFY(pregunta->text().startsWith(QStringLiteral("La actualización está lista y espera a que la app se cierre.")));
        QCOMPARE(botonSalir(pregunta)->text(), QStringLiteral("Salir e instalar"));
        pregunta->defaultButton()->click();
        QTRY_VERIFY(!app.preguntaDeSalir());
        // One click on the button that stays, two answers: each caller gets its own false.
        QCOMPARE(respuestas, (QList<bool>{false, false}));
        QVERIFY(modelo->tarea().enMarcha());
        modelo->tarea().cancelar();
        QTRY_VERIFY(!modelo->tarea().enMarcha());
    }

    // The setting defaults to off, so a plain start has no icon.
    void sinAjusteNoHayIcono()
    {
        ZuranoApp app(*modelo, {});
        QVERIFY(!app.iconoDeLaBarra());
        // Without the item, closing the window is quitting.
        QVERIFY(QApplication::quitOnLastWindowClosed());
    }

    // The switch writes the setting; the item follows at once, both ways.
    void iconoSigueAlAjuste()
    {
        ZuranoApp app(*modelo, {});
        // A second handle on the same key, as a switch in the settings would hold. The false is
        // the value used when nothing is stored.
        Preferencia interruptor(QStringLiteral("iconoEnLaBarra"), false);

        interruptor.ponerValor(true);
        // Asked for straight after the write, with no waiting: the application reacts within
        // ponerValor().
        QSystemTrayIcon *icono = app.iconoDeLaBarra();
        QVERIFY(icono);
        QVERIFY(icono->isVisible());
        QCOMPARE(icono->toolTip(), QStringLiteral("Brezal"));
        QVERIFY(!icono->icon().isNull());
        // Closing the window no longer quits, unless there is no panel to
        // hold the item (as here, offscreen) and nothing would be left.
        QCOMPARE(QApplication::quitOnLastWindowClosed(), !QSystemTrayIcon::isSystemTrayAvailable());

        // A QPointer turns null when its object is destroyed, which tells an icon that was deleted
        // from one that is merely hidden. The plain pointer must not be used after the next line.
        QPointer<QSystemTrayIcon> guarda(icono);
        interruptor.ponerValor(false);
        QVERIFY(!app.iconoDeLaBarra());
        QVERIFY(!guarda);
        QVERIFY(QApplication::quitOnLastWindowClosed());

        // Switching on again after the icon was destroyed has to build a new one.
        interruptor.ponerValor(true);
        QVERIFY(app.iconoDeLaBarra());
        interruptor.ponerValor(false);
    }

    // The setting is stored before the application exists, so this covers reading it at the start,
    // where the test above covers reacting to a change.
    void ajusteGuardadoAlArrancar()
    {
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(true);
        ZuranoApp app(*modelo, {});
        QVERIFY(app.iconoDeLaBarra());
        QVERIFY(app.iconoDeLaBarra()->isVisible());
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(false);
    }

    // The item's menu is built afresh each time it opens, from whatever
    // builder is given; until one is, it only offers to quit.
    void menuDeLaBarraSeRehace()
    {
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(true);
        ZuranoApp app(*modelo, {});
        // The same QMenu is kept throughout and refilled at each opening, so this pointer stays
        // good after the builder is replaced.
        QMenu *menu = app.iconoDeLaBarra()->contextMenu();
        QVERIFY(menu);
        // The application's own tray menu, built from the model as it opens.
        Q_EMIT menu->aboutToShow();
        QVERIFY(textos(*menu).size() > 1);
        QCOMPARE(textos(*menu).last(), QStringLiteral("Salir"));

        int veces = 0;
        // The builder only adds entries. The second opening must read "Vez 2", the dash and
        // "Salir" with no "Vez 1" left, so the menu has to be emptied before each call.
        app.ponerMenuDeLaBarra([&veces](QMenu &m) {
            ++veces;
            m.addAction(QStringLiteral("Vez %1").arg(veces));
            m.addSeparator();
            ZuranoApp::menuBasico(m);
        });
        Q_EMIT menu->aboutToShow();
        QCOMPARE(textos(*menu), (QStringList{QStringLiteral("Vez 1"), QStringLiteral("—"), QStringLiteral("Salir")}));
        Q_EMIT menu->aboutToShow();
        QCOMPARE(textos(*menu), (QStringList{QStringLiteral("Vez 2"), QStringLiteral("—"), QStringLiteral("Salir")}));
        Preferencia(QStringLiteral("iconoEnLaBarra"), false).ponerValor(false);
    }

    // Each row gives the state of the world and the picture it is saved to. Without the tools no
    // phone is put in, so three of the four combinations are covered.
    void retratos_data()
    {
        QTest::addColumn<bool>("herramientas");
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QString>("fichero");
        QTest::newRow("faltan herramientas") << false << false << Capturas::ruta(QStringLiteral("ventana-faltan-herramientas.png"));
        QTest::newRow("sin iPhone") << true << false << Capturas::ruta(QStringLiteral("ventana-sin-iphone.png"));
        QTest::newRow("con iPhone") << true << true << Capturas::ruta(QStringLiteral("ventana-con-iphone.png"));
    }

    // The window at its smallest in each state, for a person to look at.
    void retratos()
    {
        QFETCH(bool, herramientas);
        QFETCH(bool, conIPhone);
        QFETCH(QString, fichero);
        // Takes the place of the world that init() has just made, before any window uses it.
        mundo(herramientas, conIPhone);
        // QFile::copy does not overwrite; it works here because the bench is new and has no logo
        // yet. The source folder is a string literal defined by the build, joined to the file name
        // at compile time.
        QVERIFY(QFile::copy(QStringLiteral(BREZAL_RECURSOS_FUENTE "/logo.png"), banco->recursos() + QStringLiteral("/logo.png")));
        // Makes the logo be read again, now from this bench. The same call at the end keeps this
        // picture from reaching later tests.
        Marca::olvidarLogo();
        // An account without a password: the window opens without asking.
        autenticador->hayContrasena = false;
        ZuranoApp app(*modelo, {});
        QMainWindow &w = app.ventana();
        w.resize(w.minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEsperaMaxima));
        QTRY_VERIFY(app.vista().cerradura().abierta());
        // Lets pending layout and paint events through, so that the picture shows the opened
        // window and not a half-updated one.
        QCoreApplication::processEvents();
        const QImage imagen = w.grab().toImage();
        // The picture is measured in device pixels: on a screen at scale 2 a window 940 wide gives
        // 1880, hence a lower bound and not an equality.
        QVERIFY(imagen.width() >= 940);
        QVERIFY(imagen.save(fichero));
        Marca::olvidarLogo();
    }

    // The button travels as an int and is turned back into a StandardButton in the test.
    void botonesDeQtEnEspanol_data()
    {
        QTest::addColumn<int>("boton");
        QTest::addColumn<QString>("texto");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Cancelar");
        QTest::newRow("Open") << int(QDialogButtonBox::Open) << QStringLiteral("&Abrir");
        QTest::newRow("Save") << int(QDialogButtonBox::Save) << QStringLiteral("&Guardar");
        QTest::newRow("Close") << int(QDialogButtonBox::Close) << QStringLiteral("&Cerrar");
    }

    // Qt's own buttons and dialogs speak the application's language.
    void botonesDeQtEnEspanol()
    {
        QFETCH(int, boton);
        QFETCH(QString, texto);
        QDialogButtonBox caja{QDialogButtonBox::StandardButton(boton)};
        QString leido = caja.button(QDialogButtonBox::StandardButton(boton))->text();
        // Some styles drop the mnemonic marks; the words are what matter.
        QCOMPARE(leido.remove(QLatin1Char('&')), QString(texto).remove(QLatin1Char('&')));
    }

    // The label beside the name field shows which mode the panel is in: a folder is asked for as a
    // directory, files by their name.
    void elegidorPreguntaDentro_data()
    {
        QTest::addColumn<bool>("carpeta");
        QTest::addColumn<QString>("etiquetaDelNombre");
        QTest::newRow("una carpeta") << true << QStringLiteral("Directorio:");
        QTest::newRow("ficheros") << false << QStringLiteral("Nombre de fichero:");
    }

    // The system's chooser shows the question inside the panel, above the
    // files, and its buttons in Spanish.
    void elegidorPreguntaDentro()
    {
        QFETCH(bool, carpeta);
        QFETCH(QString, etiquetaDelNombre);
        // Drops any chooser set earlier, so that actual() gives the one that opens a QFileDialog.
        Elegidor::poner(nullptr);
        QWidget padre;
        padre.resize(940, 700);
        padre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&padre, kEsperaMaxima));
        const Elegidor::Pregunta pregunta{QStringLiteral("¿En qué carpeta guardas tus fotos?"), QStringLiteral("Usar esta carpeta"),
                                          banco->home(), {}, {}};
        // Only the fact of being answered is recorded; the choice itself does not matter here.
        bool respondida = false;
        if (carpeta)
            Elegidor::actual().carpeta(&padre, pregunta, [&](std::optional<QString>) { respondida = true; });
        else
            Elegidor::actual().ficheros(&padre, pregunta, [&](QStringList) { respondida = true; });
        QFileDialog *d = padre.findChild<QFileDialog *>();
        QVERIFY(d);
        QTRY_VERIFY(d->isVisible());
        auto *texto = d->findChild<QLabel *>(QStringLiteral("pregunta"));
        QVERIFY(texto);
        QVERIFY(texto->isVisible());
        QCOMPARE(texto->text(), pregunta.mensaje);
        // Above everything else the panel holds, across its width.
        for (QWidget *w : d->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The label is not compared with itself, hidden widgets take no room, and a child that
            // is a window of its own has its position in screen coordinates, which cannot be
            // compared with the rest.
            if (w != texto && w->isVisible() && !w->isWindow())
                QVERIFY2(w->geometry().top() >= texto->geometry().bottom(), qPrintable(w->objectName()));
        }
        // This is the object name inside Qt's own dialog. It can be found because the panel is
        // made of Qt widgets and is not the desktop's native one.
        auto *nombre = d->findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(nombre);
        QCOMPARE(nombre->text().remove(QLatin1Char('&')), etiquetaDelNombre);
        auto *botones = d->findChild<QDialogButtonBox *>();
        QVERIFY(botones);
        QStringList leidos;
        for (QAbstractButton *b : botones->buttons())
            leidos << b->text();
        QVERIFY2(leidos.contains(QStringLiteral("Usar esta carpeta")), qPrintable(leidos.join(u'|')));
        QVERIFY2(leidos.contains(QStringLiteral("Cancelar")), qPrintable(leidos.join(u'|')));
        d->grab().save(carpeta ? Capturas::ruta(QStringLiteral("elegidor-carpeta.png")) : Capturas::ruta(QStringLiteral("elegidor-ficheros.png")));
        // Cancelling must answer too: a caller whose callback was not called would wait for good.
        d->reject();
        QTRY_VERIFY(respondida);
    }

    // Both paths are relative to the home folder, and an empty "abre" means the home folder
    // itself. The last row names a folder that does not exist and has to fall back in the same way
    // as giving none.
    void elegidorGuardaEnSuCarpeta_data()
    {
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QString>("abre");
        QTest::newRow("sin carpeta: la de casa") << QString() << QString();
        QTest::newRow("la carpeta de lo que se guarda") << QStringLiteral("Brezal/iPhone de Ana/Mis datos")
                                                        << QStringLiteral("Brezal/iPhone de Ana/Mis datos");
        QTest::newRow("una carpeta que ya no está: la de casa") << QStringLiteral("no-existe") << QString();
    }

    // The save panel opens where the content belongs, else in the home
    // folder (never where the process happened to start), and names its
    // columns, kinds and dates in Spanish.
    void elegidorGuardaEnSuCarpeta()
    {
        QFETCH(QString, inicio);
        QFETCH(QString, abre);
        Elegidor::poner(nullptr);
        const QString casa = banco->home();
        QVERIFY(QDir(casa).mkpath(QStringLiteral("Brezal/iPhone de Ana/Mis datos/Fotos")));
        QFile chat(casa + QStringLiteral("/Brezal/iPhone de Ana/Mis datos/Chat con Eva.txt"));
        // Growing the file to 1,500,000 bytes gives it a known size without writing content. In
        // decimal units that is 1.5 million bytes, shown below as "1,5 MB"; units of 1024 would
        // give about 1.4.
        QVERIFY(chat.open(QIODevice::WriteOnly) && chat.resize(1'500'000));
        chat.close();
        // If the process had started in the home folder, opening there would prove nothing.
        QVERIFY(QDir::current().absolutePath() != casa);
        QWidget padre;
        padre.resize(940, 700);
        padre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&padre, kEsperaMaxima));
        Elegidor::Pregunta pregunta;
        pregunta.boton = QStringLiteral("Guardar");
        pregunta.nombre = QStringLiteral("Chat con Ana.txt");
        // An empty start stays empty instead of becoming the home path, so the first row really
        // exercises the fallback.
        pregunta.inicio = inicio.isEmpty() ? QString() : casa + QLatin1Char('/') + inicio;
        bool respondida = false;
        Elegidor::actual().guardar(&padre, pregunta, [&](std::optional<QString>) { respondida = true; });
        QFileDialog *d = padre.findChild<QFileDialog *>();
        QVERIFY(d);
        QTRY_VERIFY(d->isVisible());
        const QString esperada = abre.isEmpty() ? casa : casa + QLatin1Char('/') + abre;
        // Canonical paths are compared, so that a symbolic link on the way to the bench does not
        // make one folder look like two.
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(esperada).canonicalPath());

        auto *lista = d->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(lista);
        QAbstractItemModel *entradas = lista->model();
        QStringList cabeceras;
        // The four columns are name, size, kind and date, in that order; the checks below use 1, 2
        // and 3 for the last three.
        for (int c = 0; c < 4; ++c)
            cabeceras << entradas->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(cabeceras, (QStringList{QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Tipo"),
                                         QStringLiteral("Fecha de modificación")}));
        // The rows that open in the home folder stop at the place and the headings; the entries
        // looked up below are in the folder of the second row.
        if (!abre.isEmpty()) {
            // The folder inside is listed once the model has read the disk.
            const auto fila = [&](const QString &nombre) {
                // Looks among the rows of the folder on show for one with this text. It gives an
                // invalid index while the row is not there, which is what the retries wait on.
                const QModelIndex raiz = lista->rootIndex();
                for (int f = 0; f < entradas->rowCount(raiz); ++f) {
                    const QModelIndex i = entradas->index(f, 0, raiz);
                    if (i.data().toString() == nombre)
                        return i;
                }
                return QModelIndex();
            };
            QModelIndex fotos;
            QTRY_VERIFY((fotos = fila(QStringLiteral("Fotos"))).isValid());
            QCOMPARE(fotos.siblingAtColumn(2).data().toString(), QStringLiteral("Carpeta"));
            // A size reads as every other size in the window.
            QModelIndex conversacion;
            QTRY_VERIFY((conversacion = fila(QStringLiteral("Chat con Eva.txt"))).isValid());
            QCOMPARE(conversacion.siblingAtColumn(1).data().toString(), QStringLiteral("1,5 MB"));
            // Only the shape is checked, as in 05/03/2024 09:07, because the folder's date is the
            // moment of the test.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"))
                         .match(fotos.siblingAtColumn(3).data().toString())
                         .hasMatch(),
                     qPrintable(fotos.siblingAtColumn(3).data().toString()));
        }
        d->grab().save(Capturas::ruta(QStringLiteral("elegidor-guardar.png")));
        d->reject();
        QTRY_VERIFY(respondida);
    }

    // Whether the desktop takes the menus out of the window is asked on the
    // session bus while the window is built: by a worker, or by the window's
    // thread itself when every worker is busy. Either way it is the bus's
    // answer.
    void menuGlobalSegunElBus_data()
    {
        // The two conditions are crossed, so that both ways of asking are seen to give both
        // answers.
        QTest::addColumn<bool>("registro");
        QTest::addColumn<bool>("trabajadoresOcupados");
        QTest::newRow("sin registro") << false << false;
        QTest::newRow("con registro") << true << false;
        QTest::newRow("sin registro, trabajadores ocupados") << false << true;
        QTest::newRow("con registro, trabajadores ocupados") << true << true;
    }

    void menuGlobalSegunElBus()
    {
        QFETCH(bool, registro);
        QFETCH(bool, trabajadoresOcupados);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // With no session bus there is nobody to ask, so the test is skipped and not failed.
        if (!bus.isConnected())
            QSKIP("Sin bus de sesión");
        // Owning this name makes the test process pass for a desktop with a global menu. The rows
        // without it hold only on a bus where nobody else owns the name, such as a private one.
        const QString nombre = QStringLiteral("com.canonical.AppMenu.Registrar");
        if (registro)
            QVERIFY(bus.registerService(nombre));
        // Gives the name back even after a failed check, or the next rows would find a registrar
        // they do not expect.
        const auto quitarRegistro = qScopeGuard([&] {
            if (registro)
                bus.unregisterService(nombre);
        });
        QThreadPool &pool = *QThreadPool::globalInstance();
        QSemaphore soltar;
        // As many tasks as the pool has threads, each blocked on a semaphore that starts at zero:
        // with 8 threads, 8 tasks, and anything started later stays in the queue.
        const int ocupados = trabajadoresOcupados ? pool.maxThreadCount() : 0;
        for (int i = 0; i < ocupados; ++i)
            pool.start([&soltar] { soltar.acquire(); });
        // Declared after the semaphore, so it runs before that is destroyed. It frees the blocked
        // tasks and waits for them to finish, since they hold a reference to it. With none blocked
        // it releases zero, which does nothing.
        const auto liberar = qScopeGuard([&] {
            soltar.release(ocupados);
            pool.waitForDone();
        });
        // Called again, after initTestCase() did so, to put the question anew under this row's
        // conditions. With the workers busy the answer must still come, not wait for a free
        // thread.
        ZuranoApp::prepararAplicacion();
        QCOMPARE(ZuranoApp::menuGlobalPosible(), registro);
        // Taken: a window built later lets Qt ask for itself.
        QVERIFY(ZuranoApp::menuGlobalPosible());
    }

    // Last: the application has been through its quit.
    void salirTermina()
    {
        ZuranoApp app(*modelo, {});
        // Attached before the loop starts, so that the signal sent on the way out is counted.
        QSignalSpy adios(qApp, &QCoreApplication::aboutToQuit);
        QAction *salir = nullptr;
        for (QAction *a : accionesDe(app.ventana().menuBar()->actions()))
            if (a->text() == QStringLiteral("Salir"))
                salir = a;
        QVERIFY(salir);
        // quit() outside a running loop is remembered by nothing; run one.
        QTimer::singleShot(0, salir, &QAction::trigger);
        // A limit for the case where the quit does not come: the loop then ends with 3, so the
        // comparison below fails instead of hanging the run.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
        // quit() ends the loop with 0, which tells it apart from the time limit. No task is
        // running here, so no question stands in the way.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(adios.size(), 1);
    }
};

// Makes the main function, which creates the QApplication and runs the slots. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(PruebaAplicacion)
#include "tst_aplicacion.moc"
