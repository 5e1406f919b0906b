/*
 * Drives the settings widgets as a user would, with synthetic clicks and keys, and checks what
 * they show, what they store and which commands they run. The outside world is replaced before
 * each test: scripted command-line tools, an in-memory secret store and a scripted authenticator,
 * which the widgets reach through the same static entry points as in use. A test usually starts a
 * model on the faked iPhones, builds one box on top of it, acts, and then waits, because store
 * answers and system changes come back later through the event loop. The replacements are
 * process-wide, so they are installed before the model or a widget exists and taken out after each
 * test.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "Esperas.h"
#include "EsperaDelModelo.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/Preferencia.h"
#include "tasks/Automatico.h"
#include "tasks/Diario.h"
#include "tasks/Telegram.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/ajustes/AvisoTelegram.h"
#include "ui/vistas/ajustes/FilaInterruptor.h"
#include "ui/vistas/ajustes/HojaTelegram.h"
#include "ui/vistas/ajustes/IconoEnLaBarra.h"
#include "ui/vistas/ajustes/Interruptor.h"
#include "ui/vistas/ajustes/InterruptorAlEnchufar.h"
#include "ui/vistas/ajustes/InterruptorAutomatico.h"
#include "ui/vistas/ajustes/PanelAjustes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// The same identifier names the fake iPhone, its backup folder and its keyring account. The tests
// rely on the three matching.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Serves two purposes: it has the shape the sheet accepts, and it is the needle searched for in
// visible texts and notices, where it must not turn up.
const QString kToken = QStringLiteral("123456789:AAE-secreto_del_bot_XYZ");
const QString kTemporizador = QStringLiteral("es.tordo.zurano.copia.timer");
const QString kListo = QStringLiteral("Listo. Cada semana se hará sola, siempre que el iPhone esté conectado y desbloqueado.");

// One scripted answer of a fake tool: the steps it plays, the status it ends with and, optionally,
// words that the call's arguments must contain. The words are left out when empty, so such a case
// is not tied to particular arguments.
QJsonObject caso(const QJsonArray &pasos, int estado = 0, const QStringList &contiene = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
    if (!contiene.isEmpty())
        c.insert(QStringLiteral("contiene"), QJsonArray::fromStringList(contiene));
    return c;
}
QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject error(const QString &t) { return {{QStringLiteral("error"), t}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }

// Flattens each recorded call into one space-joined string, keeping the order of the calls.
// Comparing the result with a list therefore checks the arguments, the number of calls and their
// order in one go. An argument that holds a space would look like two.
QStringList argvs(const Banco &banco, const QString &herramienta)
{
    QStringList l;
    for (const QJsonObject &o : banco.llamadas(herramienta)) {
        QStringList a;
        for (const auto &v : o.value(QStringLiteral("argv")).toArray())
            a << v.toString();
        l << a.join(QLatin1Char(' '));
    }
    return l;
}

// Every text the widget and its children show: labels, buttons, what a field
// displays (dots for a secret one), placeholders, window titles.
QStringList textosVisibles(QWidget *raiz)
{
    QStringList t{raiz->windowTitle()};
    // findChildren leaves out the widget it is called on, so the root is added by hand; otherwise
    // the texts of a root that is itself a label or a button would be lost. Hidden children are
    // collected too, so a text counts even when it is not on screen.
    QList<QWidget *> todos = raiz->findChildren<QWidget *>();
    todos.prepend(raiz);
    for (QWidget *w : todos) {
        if (auto *l = qobject_cast<QLabel *>(w))
            t << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            t << b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            t << e->displayText() << e->placeholderText();
        t << w->toolTip() << w->accessibleName();
    }
    return t;
}

// A box that stands in for the photo-folder box, built elsewhere.
QWidget *cajaDePrueba()
{
    // Created without a parent and handed to the page. The object name is what the page test looks
    // up to see that the box really ended up inside.
    auto *l = new QLabel(QStringLiteral("Carpeta de fotos"));
    l->setObjectName(QStringLiteral("cajaCarpetaFotos"));
    return l;
}

// At the width the window gives it, as tall as its wrapped texts need.
void guardarImagen(QWidget &w, const QString &nombre, int ancho = 0)
{
    if (ancho > 0) {
        // A wrapped label needs more height the narrower it is, so the height is asked for at the
        // given width; sizeHint() alone would be worked out for another width and could cut texts
        // off.
        const int alto = w.hasHeightForWidth() ? w.heightForWidth(ancho) : w.sizeHint().height();
        w.resize(ancho, qMax(alto, w.minimumSizeHint().height()));
    } else {
        w.adjustSize();
    }
    // Gives the event loop time to apply the new size and repaint before the grab.
    QTest::qWait(50);
    const QString ruta = Capturas::ruta(nombre);
    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // goes on with its next line.
    QVERIFY(w.grab().save(ruta));
    qInfo("imagen: %s", qPrintable(ruta));
}

} // namespace

// The members are the state that a test shares with its widgets. Qt Test calls init() and
// cleanup() around each test function and each data row, so a row never sees the notices, the
// stored secrets or the recorded calls of the one before.
class PruebaAjustes : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, so a test can make the store refuse or fall silent after the widgets
    // have started using it.
    std::shared_ptr<AlmacenEnMemoria> almacen;
    // Shared with Autenticador in the same way; tests change its answers and read how often it was
    // consulted.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // Notices the widgets gave, in order. An empty list is itself a result that several tests
    // check.
    QStringList avisos;

    // The callback handed to the widgets in place of a real notice. It holds a bare pointer to
    // this object, which outlives the widgets because they are local to the test functions.
    std::function<void(const QString &)> avisar()
    {
        return [this](const QString &t) { avisos << t; };
    }

    // `cifra`: what the iPhone says of WillEncrypt; empty, nothing.
    std::unique_ptr<Modelo> arrancar(bool conIPhone, const QString &cifra = {})
    {
        IPhoneFalso i;
        i.udid = kUdid;
        i.nombre = QStringLiteral("iPhone de Ana");
        i.cifra = cifra;
        // The iPhones are connected before the model is built, so that its first search already
        // finds them, or finds none.
        banco->conectarIPhones(conIPhone ? QList<IPhoneFalso>{i} : QList<IPhoneFalso>{});
        // The wait below sits in a lambda called on the spot because QVERIFY leaves with a plain
        // return, which does not compile in a function that returns a value. If the wait fails,
        // the test is marked as failed and the model is still returned.
        auto m = std::make_unique<Modelo>();
        // The checks after the search (network, battery) end at once without
        // their tools; let them settle before the test acts.
        [&] { QVERIFY(EsperaDelModelo::trasBusqueda(*m)); }();
        return m;
    }

    // Needs a started model, since the backup folder is the model's own. The file is written first
    // and dated afterwards, because writing would set a new date; the last step waits until the
    // model has read the backups again, so that a box built next sees the date.
    void copiaDeHace(Modelo &m, int dias)
    {
        const QString fichero = m.carpetaCopias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db");
        banco->escribirFichero(fichero);
        // Counts back from the bench's clock, not the machine's. The extra minute puts the backup
        // just past the full number of days: 8 days give 8 * 86400 + 60 = 691260 seconds. For 0
        // days the backup is one minute old.
        banco->ponerFechaModificacion(fichero, banco->hora().addSecs(-qint64(dias) * 86400 - 60));
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
    }

    // Clicks the switch itself, not its title. The window is shown first because a synthetic click
    // is meant for a widget on screen; tests that build a box without showing it depend on this.
    static void pulsar(FilaInterruptor *fila)
    {
        if (!fila->window()->isVisible())
            fila->window()->show();
        QTest::mouseClick(fila->interruptor(), Qt::LeftButton);
    }

    // Returns at once when the box is idle, since its signal would already have gone by and the
    // wait would run out. The spy exists before the state is looked at, so no signal falls between
    // the two.
    static void esperarTerminado(InterruptorAutomatico &caja)
    {
        QSignalSpy espia(&caja, &InterruptorAutomatico::terminado);
        if (caja.ocupado())
            QVERIFY(esperar(espia));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Once for the whole run, before any widget exists, so that measured heights and saved
        // pictures are those of the themed application.
        Tema::aplicar(*qApp);
    }

    void init()
    {
        // The bench comes first: the tools installed at the end of this function and the files the
        // tests write belong to it.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // Zero is the setting between tests; a test that needs the wait to run out sets a short
        // limit of its own.
        Telegram::ponerPlazo(0);
        // The lock line depends on the account; it is the test's, not the machine's.
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        avisos.clear();
        // All four tools are there by default. A test about a missing one takes it away itself.
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                               QStringLiteral("idevicebackup2"), QStringLiteral("systemctl")});
    }

    // Runs after a failed test as well, so this is where the process-wide replacements are taken
    // out. The bench goes last, once nothing installed here refers to the test's objects.
    void cleanup()
    {
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Telegram::ponerPlazo(0);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Weekly automatic backup -------------------------------------------------

    void automatico_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("conHerramienta");
        // The row's answer to the enable call; disable calls get an answer of their own in the
        // test.
        QTest::addColumn<QJsonObject>("systemctl");
        QTest::addColumn<bool>("encendido");
        QTest::addColumn<QStringList>("avisosEsperados");
        // The systemctl calls expected, in order, counted from just before the click.
        QTest::addColumn<QStringList>("ordenes");
        const QString habilitar = QStringLiteral("--user enable --now ") + kTemporizador;
        const QString deshabilitar = QStringLiteral("--user disable --now ") + kTemporizador;
        // The tool writes to its error output and still ends with 0: the status decides, not
        // whether something was written there. The half second of sleep keeps the change under way
        // long enough for the test to see the box busy.
        QTest::newRow("systemctl acepta")
            << true << true << caso({dormir(0.5), error(QStringLiteral("Created symlink.\n"))}) << true
            << QStringList{kListo} << QStringList{habilitar};
        QTest::newRow("systemctl dice already")
            << true << true << caso({dormir(0.5), linea(QStringLiteral("Unit already enabled"))}) << true
            << QStringList{kListo} << QStringList{habilitar};
        // Status 1 makes it a failure. The notice carries the tool's error text without its final
        // line break, and a disable call follows the failed enable so that no half-made
        // registration stays behind.
        QTest::newRow("systemctl falla")
            << true << true << caso({dormir(0.5), error(QStringLiteral("Failed to enable unit: Access denied\n"))}, 1)
            << false << QStringList{QStringLiteral("El sistema no aceptó el encargo: Failed to enable unit: Access denied")}
            << QStringList{habilitar, deshabilitar};
        // Without an iPhone the enable call is never made. The disable call still is, and this
        // case gives no notice.
        QTest::newRow("sin iPhone") << false << true << caso({dormir(0.5)}) << false << QStringList{}
                                    << QStringList{deshabilitar};
        QTest::newRow("sin herramientas del iPhone")
            << true << false << caso({dormir(0.5)}) << false
            << QStringList{QStringLiteral("No encuentro las herramientas del iPhone.")} << QStringList{deshabilitar};
    }

    // Turning the switch on: the change runs on a worker (the switch is still
    // waiting when the click returns), and a failure puts it back off with
    // nothing left registered.
    void automatico()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, conHerramienta);
        QFETCH(QJsonObject, systemctl);
        QFETCH(bool, encendido);
        QFETCH(QStringList, avisosEsperados);
        QFETCH(QStringList, ordenes);
        auto m = arrancar(conIPhone);
        // Taken away after the model has started, so it is the switch that meets its absence.
        if (!conHerramienta)
            banco->quitarFalso(QStringLiteral("idevicebackup2"));
        // The first case is tied to "disable" and succeeds; the row's case names no word and is
        // meant for the enable call. With this split a row can make enabling fail while the
        // clean-up after it works.
        banco->escenario(QStringLiteral("systemctl"), QJsonArray{caso({dormir(0.5)}, 0, {QStringLiteral("disable")}), systemctl});
        // Forgets the calls made while starting, so the comparison at the end holds just what the
        // click caused.
        banco->olvidarLlamadas();

        InterruptorAutomatico caja(*m, avisar());
        caja.show();
        QVERIFY(!caja.encendido());
        QVERIFY(!caja.ocupado());
        pulsar(caja.fila());
        QVERIFY(caja.ocupado());
        // The switch shows the wished position while it waits, also in the rows where it ends up
        // off.
        QVERIFY(caja.encendido());
        esperarTerminado(caja);

        QCOMPARE(caja.encendido(), encendido);
        QVERIFY(!caja.ocupado());
        QCOMPARE(avisos, avisosEsperados);
        // Asks the registration itself, not the widget, so a switch that merely looks right does
        // not pass.
        QCOMPARE(Automatico::activa(), encendido);
        QCOMPARE(argvs(*banco, QStringLiteral("systemctl")), ordenes);
    }

    void automaticoApagar()
    {
        auto m = arrancar(true);
        // A case with no steps and no words answers at once with status 0, for enabling as well as
        // for disabling.
        banco->escenario(QStringLiteral("systemctl"), QJsonArray{caso({})});
        // Registers the backup without any widget. An empty optional means success; a text would
        // be the reason for a failure.
        QCOMPARE(Automatico::activar(kUdid, m->carpetaCopias()), std::optional<QString>());
        // Drops the enable call of the preparation, leaving the disable call as the only one to
        // expect.
        banco->olvidarLlamadas();

        InterruptorAutomatico caja(*m, avisar());
        QVERIFY(caja.encendido());
        pulsar(caja.fila());
        esperarTerminado(caja);
        QVERIFY(!caja.encendido());
        QVERIFY(avisos.isEmpty());
        QVERIFY(!Automatico::activa());
        QCOMPARE(argvs(*banco, QStringLiteral("systemctl")), QStringList{QStringLiteral("--user disable --now ") + kTemporizador});
    }

    // The position is read when the box is built, not at every redraw.
    void automaticoLeeElEstadoAlConstruirse()
    {
        auto m = arrancar(true);
        banco->escenario(QStringLiteral("systemctl"), QJsonArray{caso({})});
        QCOMPARE(Automatico::activar(kUdid, m->carpetaCopias()), std::optional<QString>());
        InterruptorAutomatico caja(*m, avisar());
        QVERIFY(caja.encendido());
        // Removes the registration behind the box's back. The redraw that follows must not pick it
        // up.
        QFile::remove(Automatico::rutaTemporizador());
        Q_EMIT m->cambiado();
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // late re-reading the chance to show itself.
        QTest::qWait(200);
        QVERIFY(caja.encendido());
        // A box built now reads the position afresh and finds it off, which proves that the
        // removal did count and that the first box was keeping its earlier reading.
        InterruptorAutomatico otra(*m, avisar());
        QVERIFY(!otra.encendido());
    }

    // A switch built while another one's change is under way waits for it and
    // then shows where it ended; the two changes never overlap.
    void automaticoEsperaAlOtro()
    {
        auto m = arrancar(true);
        // One second leaves time to destroy the first box and build the second while the command
        // is still running.
        banco->escenario(QStringLiteral("systemctl"), QJsonArray{caso({dormir(1)})});
        auto primera = std::make_unique<InterruptorAutomatico>(*m, avisar());
        pulsar(primera->fila());
        QVERIFY(primera->ocupado());
        // The first page goes away before its change ends.
        primera.reset();
        InterruptorAutomatico segunda(*m, avisar());
        // Busy without having been clicked: it learned of the change that the destroyed box had
        // started.
        QVERIFY(segunda.ocupado());
        // The second box emits its own signal when the other's change ends, so waiting on it works
        // although it started nothing.
        esperarTerminado(segunda);
        QVERIFY(!segunda.ocupado());
        QVERIFY(segunda.encendido());
        QVERIFY(Automatico::activa());
    }

    void lineaUltimaCopia_data()
    {
        // Age of the newest backup in days; -1 means that none is created, and then the line is
        // empty.
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("texto");
        QTest::newRow("hoy") << 0 << QStringLiteral("Última copia: hoy");
        QTest::newRow("ayer, en singular") << 1 << QStringLiteral("Última copia: hace 1 día");
        QTest::newRow("hace 8 días") << 8 << QStringLiteral("Última copia: hace 8 días");
        QTest::newRow("sin copia") << -1 << QString();
    }

    void lineaUltimaCopia()
    {
        QFETCH(int, dias);
        QFETCH(QString, texto);
        auto m = arrancar(true);
        if (dias >= 0)
            copiaDeHace(*m, dias);
        InterruptorAutomatico caja(*m, avisar());
        QCOMPARE(caja.lineaCopia(), texto);
    }

    // --- Backup on plug-in and menu-bar item --------------------------------------

    void alEnchufar()
    {
        auto m = arrancar(false);
        m->ponerCopiaAutomatica(true);
        InterruptorAlEnchufar caja(*m);
        // Off although the setting is on: the box takes the stored value when it is shown, not
        // when it is built.
        QVERIFY(!caja.fila()->encendido());
        caja.show();
        QVERIFY(caja.fila()->encendido());
        pulsar(caja.fila());
        QVERIFY(!m->copiaAutomatica());
        // Read through a separate QSettings object, so the check covers what was stored and not
        // just what the model remembers.
        QCOMPARE(QSettings().value(QStringLiteral("copiaAutomaticaAlEnchufar")).toBool(), false);
        // Shown again after another page: the stored value is taken afresh.
        caja.hide();
        // Changed while the box is hidden, so only the next showing can bring it in.
        m->ponerCopiaAutomatica(true);
        caja.show();
        QVERIFY(caja.fila()->encendido());
    }

    // The switch writes through the observed setting, so whatever follows the
    // same key (the menu-bar item) hears it at once, and the switch follows
    // writes made elsewhere.
    void iconoEnLaBarra()
    {
        // Whether a tray exists depends on the desktop the tests run in, so the answer is fixed
        // here. It has to be set before the boxes are built.
        IconoEnLaBarra::ponerHayBandeja([] { return true; });
        Preferencia bandeja(QStringLiteral("iconoEnLaBarra"), false);
        QSignalSpy oida(&bandeja, &Preferencia::cambiado);
        IconoEnLaBarra caja;
        // Never clicked; it has to follow the other box through the shared key alone.
        IconoEnLaBarra otra;
        QVERIFY(!caja.fila()->encendido());
        pulsar(caja.fila());
        // Exactly one signal for one click: two boxes and an observer on the same key must not
        // echo the change back and forth.
        QCOMPARE(oida.count(), 1);
        QVERIFY(bandeja.activada());
        QVERIFY(otra.fila()->encendido());
        QCOMPARE(QSettings().value(QStringLiteral("iconoEnLaBarra")).toBool(), true);
        bandeja.ponerValor(false);
        QVERIFY(!caja.fila()->encendido());
        QVERIFY(!otra.fila()->encendido());
        // Clicking the title flips it as well.
        QTest::mouseClick(caja.fila(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(bandeja.activada());
        QCOMPARE(caja.fila()->pie(), QStringLiteral("Para copiar sin abrir la ventana"));
        // The replaced answer is static and would otherwise carry over into the tests that follow.
        IconoEnLaBarra::ponerHayBandeja(nullptr);
    }

    // With no system tray the switch says there is none, stays off even when
    // the setting is on, and neither a click nor the title moves it.
    void iconoSinBandeja()
    {
        IconoEnLaBarra::ponerHayBandeja([] { return false; });
        Preferencia bandeja(QStringLiteral("iconoEnLaBarra"), false);
        // On before the box exists, so the box has to put the missing tray above the stored wish.
        bandeja.ponerValor(true);
        IconoEnLaBarra caja;
        caja.show();
        QVERIFY(!caja.fila()->encendido());
        QCOMPARE(caja.fila()->pie(), IconoEnLaBarra::kSinBandeja);
        pulsar(caja.fila());
        QTest::mouseClick(caja.fila(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!caja.fila()->encendido());
        // Off and on again makes the key announce a change, which the box hears and must still not
        // follow.
        bandeja.ponerValor(false);
        bandeja.ponerValor(true);
        QVERIFY(!caja.fila()->encendido());
        IconoEnLaBarra::ponerHayBandeja(nullptr);
        // Puts the setting back to off, since this test has turned it on.
        bandeja.ponerValor(false);
    }

    // --- Telegram -------------------------------------------------------------------

    void telegramAlConstruirse_data()
    {
        // The caption depends on the bot alone, while the switch needs both the bot and the stored
        // wish. In the row "sin bot, avisar" the wish is stored and the switch still shows off.
        QTest::addColumn<bool>("configurado");
        QTest::addColumn<bool>("avisar");
        QTest::addColumn<bool>("encendido");
        QTest::addColumn<QString>("pie");
        const QString con = QStringLiteral("Usando el bot que ya tienes montado");
        const QString sin = QStringLiteral("Hace falta configurarlo una vez");
        QTest::newRow("sin bot, avisar") << false << true << false << sin;
        QTest::newRow("sin bot, no avisar") << false << false << false << sin;
        QTest::newRow("bot, no avisar") << true << false << false << con;
        QTest::newRow("bot, avisar") << true << true << true << con;
    }

    void telegramAlConstruirse()
    {
        QFETCH(bool, configurado);
        QFETCH(bool, avisar);
        QFETCH(bool, encendido);
        QFETCH(QString, pie);
        auto m = arrancar(false);
        if (configurado)
            QVERIFY(Telegram::guardar(kToken, QStringLiteral("42")));
        // Stored before the box is built, because the box starts from this value.
        QSettings().setValue(AvisoTelegram::clave(), avisar);
        // this-> is needed: the fetched bool named avisar hides the method inside this function.
        AvisoTelegram caja(*m, this->avisar());
        caja.show();
        // The secret store answers from a worker.
        QTRY_COMPARE(caja.fila()->pie(), pie);
        QTRY_COMPARE(caja.encendido(), encendido);
        // Read without a wait, since the test-message row changes together with the switch.
        QCOMPARE(caja.filaPruebaVisible(), encendido);
    }

    // A secret store that fails or never answers does not say whether a bot
    // is set up: that is said under the switch, not "set it up once", and the
    // stored wish is left as it is. A bot in a settings file still counts.
    void telegramSinLlavero_data()
    {
        QTest::addColumn<bool>("callado");
        QTest::addColumn<bool>("conFichero");
        QTest::addColumn<QString>("pie");
        const QString sinLlavero = Telegram::textoSinLlavero();
        QTest::newRow("falla") << false << false << sinLlavero;
        QTest::newRow("no contesta") << true << false << sinLlavero;
        QTest::newRow("falla, bot en fichero")
            << false << true << QStringLiteral("Usando el bot que ya tienes montado");
    }

    void telegramSinLlavero()
    {
        QFETCH(bool, callado);
        QFETCH(bool, conFichero);
        QFETCH(QString, pie);
        auto m = arrancar(false);
        // A bot is stored while the store still works. Saying that none is set up would therefore
        // be wrong, and the box has to tell a failed reading from an empty one.
        QVERIFY(Telegram::guardar(kToken, QStringLiteral("42")));
        if (conFichero)
            banco->escribirFichero(banco->home() + QStringLiteral("/.telegram.env"),
                                   "TELEGRAM_BOT_TOKEN=9:z\nTELEGRAM_CHAT_ID=7\n");
        QSettings().setValue(AvisoTelegram::clave(), true);
        // A short limit, so that the silent store is given up on well before the waiting checks
        // below run out.
        Llavero::ponerPlazo(300);
        if (callado)
            almacen->callar();
        else
            almacen->rechazaLeer = true;
        {
            // Lives in a block of its own so that it is gone before the store is made to answer
            // again.
            AvisoTelegram caja(*m, avisar());
            caja.resize(940, 120);
            caja.show();
            QTRY_COMPARE(caja.fila()->pie(), pie);
            // On only with the bot from the file: without it the switch shows off, while the
            // stored wish checked next stays true.
            QCOMPARE(caja.encendido(), conFichero);
            QCOMPARE(QSettings().value(AvisoTelegram::clave()).toBool(), true);
            if (!conFichero) {
                QVERIFY(caja.grab().save(Capturas::ruta(QStringLiteral("aviso-telegram-sin-llavero.png"))));
                // Nor does a test message claim there is nothing set up.
                QString dicho;
                // An empty optional means that the message was sent. It is turned into a word so
                // that success, a reason and a callback that has not run yet give three different
                // values.
                Telegram::enviar(QStringLiteral("prueba"), [&dicho](const std::optional<QString> &e) {
                    dicho = e.value_or(QStringLiteral("enviado"));
                });
                QTRY_COMPARE(dicho, Telegram::textoSinLlavero());
            }
        }
        // Lets the store answer again, and the next line takes back the short limit, which
        // cleanup() does not touch.
        almacen->hablar();
        Llavero::ponerPlazo(0);
    }

    // With a bot from a ".env" file only, switching on opens no sheet.
    void telegramConFicheroNoPide()
    {
        auto m = arrancar(false);
        banco->escribirFichero(banco->home() + QStringLiteral("/.telegram.env"),
                               "TELEGRAM_BOT_TOKEN=9:z\nTELEGRAM_CHAT_ID=7\n");
        AvisoTelegram caja(*m, avisar());
        caja.show();
        // The click has to wait for this caption: until the bot is known, switching on could not
        // tell that no sheet is needed.
        QTRY_COMPARE(caja.fila()->pie(), QStringLiteral("Usando el bot que ya tienes montado"));
        pulsar(caja.fila());
        QVERIFY(!caja.hoja());
        QVERIFY(caja.filaPruebaVisible());
        QCOMPARE(QSettings().value(AvisoTelegram::clave()).toBool(), true);
    }

    // A settings file that could not be read is said under the switch, not
    // "set it up once"; the switch stays off and nothing is written.
    void telegramConFicheroIlegible()
    {
        auto m = arrancar(false);
        const QString ruta = banco->home() + QStringLiteral("/.config/zurano/telegram.env");
        QVERIFY(QDir().mkpath(QFileInfo(ruta).absolutePath()));
        // A FIFO exists and has the right name but is not a regular file, and opening it plainly
        // for reading would block until a writer came. The box must report it without hanging.
        QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
        AvisoTelegram caja(*m, avisar());
        caja.resize(940, 120);
        caja.show();
        QTRY_COMPARE(caja.fila()->pie(), QStringLiteral("No he podido leer tus ajustes de Telegram en "
                                                        "~/.config/zurano/telegram.env: no se dejan leer."));
        QVERIFY(!caja.encendido());
        // The FIFO is still there and has not been replaced by a regular file, so nothing was
        // saved over the user's settings.
        QVERIFY(QFileInfo(ruta).exists() && !QFileInfo(ruta).isFile());
        QVERIFY(caja.grab().save(Capturas::ruta(QStringLiteral("aviso-telegram-ilegible.png"))));
    }

    void sePuedeGuardar_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<bool>("puede");
        // Nine digits, a colon and nine letters make 19, one short of the least accepted. The next
        // row adds one letter to reach 20.
        QTest::newRow("19 caracteres") << QStringLiteral("123456789:ABCDEFGHI") << QStringLiteral("42") << false;
        QTest::newRow("20 caracteres") << QStringLiteral("123456789:ABCDEFGHIJ") << QStringLiteral("42") << true;
        QTest::newRow("sin chat") << kToken << QString() << false;
        // The same 19 characters with a blank in front are 20, so the length is counted before the
        // ends are trimmed.
        QTest::newRow("espacio delante cuenta al teclear") << QStringLiteral(" 123456789:ABCDEFGHI") << QStringLiteral("42")
                                                           << true;
        // Blanks at the ends of either field are tolerated, and a chat number may be negative.
        QTest::newRow("tabulador detrás") << kToken + QStringLiteral("\t") << QStringLiteral("-1001234 ") << true;
        // Its 26 characters are long enough; it is refused for not having the number, colon and
        // key of a token.
        QTest::newRow("no es un token") << QStringLiteral("esto no es un token de bot") << QStringLiteral("42") << false;
        // With 21 characters the length is enough here too; a line break in the middle is refused,
        // unlike blanks at the ends.
        QTest::newRow("salto de línea dentro") << QStringLiteral("123456789:ABC\nDEFGHIJ") << QStringLiteral("42") << false;
        QTest::newRow("canal por nombre") << kToken << QStringLiteral("@mi_canal") << true;
        QTest::newRow("chat de palabras") << kToken << QStringLiteral("mi chat") << false;
    }

    void sePuedeGuardar()
    {
        QFETCH(QString, token);
        QFETCH(QString, chat);
        QFETCH(bool, puede);
        QCOMPARE(HojaTelegram::sePuedeGuardar(token, chat), puede);
        // The same values go through the sheet's fields, so the rule and the button that depends
        // on it cannot drift apart.
        HojaTelegram hoja({});
        hoja.findChild<QLineEdit *>(QStringLiteral("token"))->setText(token);
        hoja.findChild<QLineEdit *>(QStringLiteral("chat"))->setText(chat);
        QCOMPARE(hoja.findChild<QPushButton *>(QStringLiteral("guardar"))->isEnabled(), puede);
    }

    // Switching on with no bot opens the sheet; "Cancelar" turns the switch
    // off, stores false and forgets what was typed.
    void telegramCancelar()
    {
        auto m = arrancar(false);
        AvisoTelegram caja(*m, avisar());
        caja.show();
        pulsar(caja.fila());
        // The switch goes on and the wish is stored as soon as it is clicked, before the sheet is
        // answered. Cancelling therefore has something to undo.
        QVERIFY(caja.encendido());
        QCOMPARE(QSettings().value(AvisoTelegram::clave()).toBool(), true);
        // A QPointer turns null when the sheet is deleted, which is how the tests tell a closed
        // and destroyed sheet from a hidden one.
        QPointer<HojaTelegram> hoja = caja.hoja();
        QVERIFY(hoja);
        QTRY_VERIFY(hoja->isVisible());
        auto *token = hoja->findChild<QLineEdit *>(QStringLiteral("token"));
        auto *chat = hoja->findChild<QLineEdit *>(QStringLiteral("chat"));
        QTest::keyClicks(token, kToken);
        QTest::keyClicks(chat, QStringLiteral("42"));
        // The sheet was just given the token, yet none of its texts may contain it, since the
        // field shows a mask.
        QVERIFY(!textosVisibles(hoja).join(QLatin1Char('\n')).contains(kToken));
        QTest::mouseClick(hoja->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
        // These reads must come straight after the click. The sheet is not deleted until the event
        // loop runs again, and the wait below runs it, after which both pointers dangle.
        QCOMPARE(token->text(), QString());
        QCOMPARE(chat->text(), QString());
        QTRY_VERIFY(!hoja);
        QVERIFY(!caja.encendido());
        QCOMPARE(QSettings().value(AvisoTelegram::clave()).toBool(), false);
        QVERIFY(!Telegram::configurado());
        // Nothing typed reached the secret store either.
        QCOMPARE(almacen->cuantos(), 0);

        // Opened again, it shows nothing of the earlier typing.
        pulsar(caja.fila());
        QVERIFY(caja.hoja());
        QCOMPARE(caja.hoja()->findChild<QLineEdit *>(QStringLiteral("token"))->text(), QString());
        QCOMPARE(caja.hoja()->findChild<QLineEdit *>(QStringLiteral("chat"))->text(), QString());
        // Escape closes it like "Cancelar".
        caja.hoja()->reject();
        QTRY_VERIFY(!caja.hoja());
        QVERIFY(!caja.encendido());
    }

    // Return saves what was typed, without the blanks at its ends, and the box
    // then reads the bot as configured.
    void telegramGuardar()
    {
        auto m = arrancar(false);
        AvisoTelegram caja(*m, avisar());
        caja.show();
        pulsar(caja.fila());
        QPointer<HojaTelegram> hoja = caja.hoja();
        QVERIFY(hoja);
        auto *token = hoja->findChild<QLineEdit *>(QStringLiteral("token"));
        auto *chat = hoja->findChild<QLineEdit *>(QStringLiteral("chat"));
        // The blank typed in front has to be gone from the stored token.
        QTest::keyClicks(token, QStringLiteral(" ") + kToken);
        // Set rather than typed, because a Tab key would move the focus instead of entering a
        // character.
        chat->setText(QStringLiteral("-100200300\t"));
        QTest::keyClick(chat, Qt::Key_Return);
        QTRY_VERIFY(!hoja);
        QTRY_COMPARE(caja.fila()->pie(), QStringLiteral("Usando el bot que ya tienes montado"));
        QCOMPARE(Telegram::configuracion(), std::optional<Telegram::Config>(Telegram::Config{kToken, QStringLiteral("-100200300")}));
        QVERIFY(caja.encendido());
        QVERIFY(caja.filaPruebaVisible());

        // "Cambiar los datos" shows empty fields although a bot is stored;
        // closing it leaves the switch on.
        QTest::mouseClick(caja.botonCambiar(), Qt::LeftButton);
        QVERIFY(caja.hoja());
        QCOMPARE(caja.hoja()->findChild<QLineEdit *>(QStringLiteral("token"))->text(), QString());
        QTest::mouseClick(caja.hoja()->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
        QTRY_VERIFY(!caja.hoja());
        // Unlike the first set-up, cancelling here does not turn the switch off: a bot was already
        // stored before the sheet opened.
        QVERIFY(caja.encendido());
        QVERIFY(avisos.isEmpty());

        // The stored bot removed while the page shows: the next drawing asks again.
        Llavero::borrar(QStringLiteral("es.tordo.zurano.telegram"));
        Q_EMIT m->cambiado();
        // Only the caption and the test row follow the missing bot; the switch keeps its position,
        // as the user has not changed the wish.
        QTRY_COMPARE(caja.fila()->pie(), QStringLiteral("Hace falta configurarlo una vez"));
        QVERIFY(!caja.filaPruebaVisible());
        QVERIFY(caja.encendido());
    }

    // A store the keyring refuses keeps the sheet open with the keyring's
    // own reason; typing again clears it, and a store that is taken closes it.
    void telegramGuardarRechazado()
    {
        auto m = arrancar(false);
        AvisoTelegram caja(*m, avisar());
        caja.show();
        pulsar(caja.fila());
        QPointer<HojaTelegram> hoja = caja.hoja();
        QVERIFY(hoja);
        QTRY_VERIFY(hoja->isVisible());
        auto *token = hoja->findChild<QLineEdit *>(QStringLiteral("token"));
        auto *chat = hoja->findChild<QLineEdit *>(QStringLiteral("chat"));
        auto *pista = hoja->findChild<QLabel *>(QStringLiteral("pista"));
        auto *guardar = hoja->findChild<QPushButton *>(QStringLiteral("guardar"));
        QTest::keyClicks(token, kToken);
        QTest::keyClicks(chat, QStringLiteral("42"));
        // Refuses from here on, after the box has read the store normally, so that only the saving
        // fails.
        almacen->rechazaGuardar = true;
        QTest::mouseClick(guardar, Qt::LeftButton);
        // The store's own reason is quoted inside the message, so the expected text is put
        // together from it.
        const QString dicho = QStringLiteral("No se han podido guardar. El llavero del sistema ha contestado: «")
                              + almacen->motivoDelRechazo + QStringLiteral("».");
        QTRY_COMPARE(pista->text(), dicho);
        QVERIFY(pista->isVisible());
        QVERIFY(hoja && hoja->isVisible());
        // Stays enabled so that the same data can be tried again.
        QVERIFY(guardar->isEnabled());
        QCOMPARE(almacen->cuantos(), 0);
        // The sheet grows for the reason: no text in it is squeezed.
        QCoreApplication::processEvents();
        // A wrapped label lower than its height for its current width would have lines cut off.
        // Hidden labels are skipped because the layout gives them no room.
        for (QLabel *l : hoja->findChildren<QLabel *>()) {
            if (l->isVisible() && l->wordWrap())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        }
        QVERIFY(hoja->grab().save(Capturas::ruta(QStringLiteral("telegram-rechazado.png"))));

        // Adds a 3 to the 42 already typed, which is why the chat stored at the end is 423.
        QTest::keyClick(chat, Qt::Key_3);
        QVERIFY(!pista->isVisible());
        almacen->rechazaGuardar = false;
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        QCOMPARE(Telegram::configuracion(), std::optional<Telegram::Config>(Telegram::Config{kToken, QStringLiteral("423")}));
        QVERIFY(caja.encendido());
    }

    void telegramPrueba_data()
    {
        QTest::addColumn<int>("estado");   // 0: the server never answers
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("empieza");
        QTest::newRow("200") << 200 << QByteArray("{\"ok\":true}") << QStringLiteral("Mensaje enviado. Míralo en Telegram.");
        // The reply repeats the address together with the token, as an error text might. The
        // expected text is only the beginning of the notice; the test then checks that the token
        // is nowhere in the rest.
        QTest::newRow("401 que repite la dirección")
            << 401
            << (QByteArray("{\"ok\":false,\"description\":\"Unauthorized /bot") + kToken.toUtf8()
                + QByteArray("/sendMessage\"}"))
            << QStringLiteral("Telegram devolvió 401. {\"ok\":false");
        QTest::newRow("sin respuesta") << 0 << QByteArray() << QStringLiteral("Telegram no ha contestado a tiempo.");
    }

    // The test message against a Bot API of our own on the loopback interface.
    void telegramPrueba()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, empieza);

        QHttpServer http;
        QList<QByteArray> recibidos;
        // No route is registered, so this handler takes each request whatever its path. The test
        // thus checks the body sent, not the address.
        http.setMissingHandler([&](const QHttpServerRequest &p, QHttpServerResponder &&r) {
            recibidos << p.body();
            r.write(cuerpo, "application/json", QHttpServerResponder::StatusCode(estado));
        });
        // A server that takes the connection and never says a word.
        QTcpServer mudo;
        // Holding the accepted sockets keeps the connections open: the sender sees neither an
        // answer nor a hang-up, and its time limit has to end the wait.
        QList<QTcpSocket *> retenidos;
        connect(&mudo, &QTcpServer::newConnection, &mudo, [&] {
            while (QTcpSocket *s = mudo.nextPendingConnection())
                retenidos << s;
        });
        quint16 puerto = 0;
        if (estado == 0) {
            QVERIFY(mudo.listen(QHostAddress::LocalHost));
            puerto = mudo.serverPort();
            // Short, so that the silent case ends quickly; init() and cleanup() set it back to
            // zero.
            Telegram::ponerPlazo(400);
        } else {
            // listen() gives back the port the system picked, or 0 if it could not listen.
            puerto = http.listen(QHostAddress::LocalHost);
            QVERIFY(puerto != 0);
        }
        // Points the sending code at the local server. It is stored before the box exists and long
        // before the button is clicked.
        QSettings().setValue(QStringLiteral("direccionTelegram"), QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        QVERIFY(Telegram::guardar(kToken, QStringLiteral("42")));
        // The test button belongs to a row that shows only while the switch is on, so the wish is
        // stored beforehand.
        QSettings().setValue(AvisoTelegram::clave(), true);

        auto m = arrancar(false);
        AvisoTelegram caja(*m, avisar());
        caja.show();
        // The secret store answers from a worker.
        QTRY_VERIFY(caja.filaPruebaVisible());
        // The spy is in place before the click, so that the end of the test message cannot be
        // missed.
        QSignalSpy probado(&caja, &AvisoTelegram::probado);
        QTest::mouseClick(caja.botonProbar(), Qt::LeftButton);
        QVERIFY(caja.probando());
        // The button is off while a message is under way, so a second click cannot send another.
        QVERIFY(!caja.botonProbar()->isEnabled());
        QVERIFY(esperar(probado));
        QVERIFY(!caja.probando());
        QVERIFY(caja.botonProbar()->isEnabled());

        QCOMPARE(avisos.size(), 1);
        // Compared by its beginning, since the rest of the notice may carry the server's reply.
        QVERIFY2(avisos.first().startsWith(empieza), qPrintable(avisos.first()));
        QVERIFY(!avisos.first().contains(kToken));
        QVERIFY(!avisos.first().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(!textosVisibles(&caja).join(QLatin1Char('\n')).contains(kToken));
        if (estado != 0) {
            QCOMPARE(recibidos.size(), 1);
            QVERIFY(recibidos.first().contains("Brezal: esto es una prueba."));
        }
        // Frees the sockets before their server is destroyed; a deleted child takes itself off its
        // parent, so none is freed twice.
        qDeleteAll(retenidos);
    }

    // --- The page -------------------------------------------------------------------

    // An account with no usable password is asked nothing, and the page says so
    // once the account has been looked at.
    void cerraduraDeUnaCuentaSinContrasena()
    {
        // Set before the page is built, because the page consults the authenticator on its own and
        // not at a click.
        autenticador->hayContrasena = false;
        auto m = arrancar(false);
        Cerradura cerradura;
        PanelAjustes pagina(*m, cerradura, avisar(), cajaDePrueba());
        QTRY_COMPARE(
            pagina.textoCerradura(),
            QStringLiteral("Tu cuenta del ordenador no tiene contraseña, así que la app se abre sin preguntar y "
                           "no pide ninguna antes de borrar: cada borrado solo lleva su propia pregunta."));
    }

    void pagina_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QString>("cifra");   // what the iPhone says of WillEncrypt; empty, nothing
        QTest::addColumn<bool>("conClave");
        // An open lock stands for unencrypted backups, a question mark for not known, a closed
        // lock for encrypted. The closed lock is also used when the password is not in the
        // keyring; only the text tells those two apart.
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QString>("cifrado");
        const QString si = QStringLiteral("Las copias van cifradas. La contraseña está en el llavero del sistema.");
        const QString no = QStringLiteral("Las copias NO van cifradas: no incluyen el Llavero ni Salud.");
        const QString sinClave =
            QStringLiteral("Las copias van cifradas, pero tu contraseña no está en el llavero del sistema.");
        QTest::newRow("sin iPhone") << false << QString() << false << QStringLiteral("lock.open") << no;
        // An iPhone that has not said whether it encrypts: not known, never "no".
        QTest::newRow("iPhone sin contraseña") << true << QString() << false << QStringLiteral("questionmark.circle")
                                               << QStringLiteral("Todavía no sé si las copias van cifradas: el iPhone aún "
                                                                 "no me lo ha dicho.");
        // With the iPhone silent, a stored password is taken as a sign that the backups are
        // encrypted. The last row shows the limit of this: an iPhone that answers "false"
        // outweighs the password.
        QTest::newRow("iPhone con contraseña") << true << QString() << true << QStringLiteral("lock.fill") << si;
        // The iPhone's own word decides whether the backups are encrypted.
        QTest::newRow("cifra sin contraseña guardada") << true << QStringLiteral("true") << false
                                                        << QStringLiteral("lock.fill") << sinClave;
        QTest::newRow("cifra con contraseña") << true << QStringLiteral("true") << true << QStringLiteral("lock.fill") << si;
        QTest::newRow("no cifra aunque haya contraseña") << true << QStringLiteral("false") << true
                                                          << QStringLiteral("lock.open") << no;
    }

    void pagina()
    {
        QFETCH(bool, conIPhone);
        QFETCH(QString, cifra);
        QFETCH(bool, conClave);
        QFETCH(QString, simbolo);
        QFETCH(QString, cifrado);
        auto m = arrancar(conIPhone, cifra);
        // Waits for the iPhone's answer only in the rows where it gives one; in the others the
        // value stays unset and the wait would run out.
        if (!cifra.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m->cifraLasCopias().has_value(), kEsperaMaxima);
        // The first argument is the password, the second the account it is kept under, here the
        // iPhone's identifier.
        if (conClave)
            QVERIFY(Llavero::guardar(QStringLiteral("secreto1"), kUdid));
        Cerradura cerradura;
        PanelAjustes pagina(*m, cerradura, avisar(), cajaDePrueba());
        pagina.show();
        // The secret store answers from a worker.
        QTRY_COMPARE(pagina.simboloCifrado(), simbolo);
        QCOMPARE(pagina.textoCifrado(), cifrado);
        // The page consults the account once. The counter is read atomically because the
        // consultation may run on another thread.
        QTRY_COMPARE(autenticador->consultas.load(), 1);
        QCOMPARE(pagina.textoCerradura(),
                 QStringLiteral(
                     "La app se abre con la contraseña del ordenador y se cierra sola a los 5 minutos sin usarla. "
                     "Cada borrado la vuelve a pedir, y también desinstalar apps, restaurar una copia, apagar o "
                     "reiniciar el iPhone y ver tus contraseñas guardadas."));
        QVERIFY(pagina.findChild<QWidget *>(QStringLiteral("cajaCarpetaFotos")));
        QVERIFY(pagina.findChild<QWidget *>(QStringLiteral("seguridad")));
        QVERIFY(pagina.findChild<QWidget *>(QStringLiteral("privacidad")));
        // The page does not contain the plug-in switch, which the tests above build on its own.
        QVERIFY(!pagina.findChild<InterruptorAlEnchufar *>());

        // A password stored later turns the line green at the next drawing.
        if (conIPhone && !conClave && cifra.isEmpty()) {
            // Of the rows, only "iPhone sin contraseña" gets here, going from the question mark to
            // the closed lock. Storing does not redraw the page, so the model's signal is sent by
            // hand.
            QVERIFY(Llavero::guardar(QStringLiteral("secreto1"), kUdid));
            Q_EMIT m->cambiado();
            QTRY_COMPARE(pagina.simboloCifrado(), QStringLiteral("lock.fill"));
        }
    }

    // An iPhone that does not let its encryption be read (locked, not yet
    // trusted) is not said to back up unencrypted: the page says it is not
    // known yet, and the next search asks again, until it answers.
    void cifradoQueNoSeLee()
    {
        // Builds the iPhone and the model itself instead of using arrancar(), which has no way to
        // ask for a locked iPhone.
        IPhoneFalso i;
        i.udid = kUdid;
        i.nombre = QStringLiteral("iPhone de Ana");
        i.bloqueado = true;
        banco->conectarIPhones({i});
        auto m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        // Counts how often the encryption setting was asked for: contains() gives true or false,
        // which adds 1 or 0 for each recorded call.
        auto lecturas = [&] {
            int n = 0;
            for (const QJsonObject &l : banco->llamadas(QStringLiteral("ideviceinfo")))
                n += l.value(QStringLiteral("argv")).toArray().contains(QJsonValue(QStringLiteral("WillEncrypt")));
            return n;
        };
        QTRY_COMPARE(lecturas(), 1);
        // Waits until the model is idle, so that the empty value checked next is a final result
        // and not a reading still under way.
        QVERIFY(EsperaDelModelo::enCalma(*m));
        // Empty means not known. It must not turn into false, which the page would show as
        // unencrypted.
        QCOMPARE(m->cifraLasCopias(), std::optional<bool>());
        Cerradura cerradura;
        PanelAjustes pagina(*m, cerradura, avisar(), cajaDePrueba());
        pagina.resize(940, 700);
        pagina.show();
        QTRY_COMPARE(pagina.simboloCifrado(), QStringLiteral("questionmark.circle"));
        QCOMPARE(pagina.textoCifrado(),
                 QStringLiteral("Todavía no sé si las copias van cifradas: el iPhone aún no me lo ha dicho."));
        // The width goes into the file name, so the two sizes give two pictures.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            pagina.resize(t);
            QApplication::processEvents();
            QVERIFY(pagina.grab().save(Capturas::ruta(QStringLiteral("ajustes-cifrado-sin-saber-%1.png").arg(t.width()))));
        }

        // Unlocked now: the next search asks again, and the page follows.
        i.bloqueado = false;
        i.cifra = QStringLiteral("true");
        // Connects the same iPhone again with its new state, because the fake tools do not see
        // changes made to the local copy.
        banco->conectarIPhones({i});
        m->refrescar(false);
        QTRY_COMPARE(lecturas(), 2);
        QTRY_COMPARE(m->cifraLasCopias(), std::optional<bool>(true));
        QTRY_COMPARE(pagina.textoCifrado(),
                     QStringLiteral("Las copias van cifradas, pero tu contraseña no está en el llavero del sistema."));
        QCOMPARE(pagina.simboloCifrado(), QStringLiteral("lock.fill"));
        // Once said, it is not asked again at every search.
        QVERIFY(EsperaDelModelo::enCalma(*m));
        m->refrescar(false);
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        // Still 2 after a third search: the answer is kept once it has been given.
        QCOMPARE(lecturas(), 2);
    }

    // Offscreen pictures of the page and the sheet, to look at.
    void imagenes()
    {
        auto m = arrancar(true);
        copiaDeHace(*m, 8);
        QVERIFY(Telegram::guardar(kToken, QStringLiteral("42")));
        QSettings().setValue(AvisoTelegram::clave(), true);
        Cerradura cerradura;
        // A plain parent with a filled background and margins, so that the picture shows the page
        // as it sits in a window. It is declared after the model and the lock, so it and the page
        // inside it are destroyed before the objects they use.
        QWidget fondo;
        fondo.setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(&fondo);
        pila->setContentsMargins(24, 24, 24, 24);
        // Belongs to the parent widget once it is added to the layout, so it is not deleted by
        // hand.
        auto *pagina = new PanelAjustes(*m, cerradura, avisar(), cajaDePrueba());
        pila->addWidget(pagina);
        fondo.show();
        // Time for the store to answer, so that the picture shows the Telegram switch in its final
        // position.
        QTest::qWait(300);
        guardarImagen(fondo, QStringLiteral("ajustes-pagina.png"), 760);
        // Every wrapped text gets the height it needs at that width.
        for (QLabel *l : fondo.findChildren<QLabel *>())
            if (l->wordWrap() && !l->text().isEmpty())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));

        HojaTelegram hoja({}, &fondo);
        hoja.findChild<QLineEdit *>(QStringLiteral("token"))->setText(kToken);
        // A chat the sheet refuses, so the picture shows it with saving disabled. A valid one is
        // put in afterwards, and the token must stay masked then too.
        hoja.findChild<QLineEdit *>(QStringLiteral("chat"))->setText(QStringLiteral("mi chat"));
        hoja.show();
        QTest::qWait(50);
        guardarImagen(hoja, QStringLiteral("ajustes-hoja-telegram.png"));
        hoja.findChild<QLineEdit *>(QStringLiteral("chat"))->setText(QStringLiteral("-100200300"));
        QVERIFY(!textosVisibles(&hoja).join(QLatin1Char('\n')).contains(kToken));
    }
};

// Creates the QApplication and runs the private slots as tests. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PruebaAjustes)
#include "tst_ajustes.moc"
