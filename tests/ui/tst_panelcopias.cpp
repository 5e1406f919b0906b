/*
 * Drives the backups page, the password sheet, the welcome sheet and the restore dialog against a
 * real Modelo, with the command-line tools, the secret store, the desktop and the password check
 * replaced by fakes. init() puts the fakes in place before each data row and cleanup() removes
 * them; in between a test calls modeloCon(), which must come before conCopia(), tareaEnMarcha() or
 * panel() because all three use the model it makes. A test then clicks or types in the widgets and
 * reads the outcome from the model, from the calls the fake tools recorded, and from the notices
 * and password questions counted in the class.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EsperaDelModelo.h"
#include "FilaAparte.h"
#include "NoFichero.h"
#include "EscritorioFalso.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "platform/Autenticador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"
#include "ui/vistas/paginas/PanelCopias.h"
#include "ui/vistas/paginas/VistaBienvenida.h"
#include "ui/vistas/paginas/VistaClaveCifrado.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

namespace {

// With both connected, kA is the one the model selects, and tests lean on that: a selection that
// ends on kB shows that something moved it.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-0011223344556677");
// Tests file passwords in the memory store under this service with the UDID as the account, so a
// page finds one only for the iPhone it was stored for.
const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kHerramienta = QStringLiteral("idevicebackup2");

IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// Builds one scripted answer for a fake tool. The "contiene" key is left out when no words are
// given, which makes the case fit any call: a script with one case for "encryption" and a second
// without words answers the encryption run with the first and the backup run with the second.
QJsonObject caso(const QJsonArray &pasos, const QStringList &contiene = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), 0}};
    if (!contiene.isEmpty())
        c.insert(QStringLiteral("contiene"), QJsonArray::fromStringList(contiene));
    return c;
}

// Says yes to every password it is handed; counts the checks.
class AutenticadorDeAcuerdo : public Autenticador
{
public:
    // Atomic, so a check may be counted on one thread and read on another.
    std::atomic<int> comprobaciones{0};
    bool configurada() override { return true; }
    Resultado comprobar(const QString &) override
    {
        ++comprobaciones;
        return Resultado::Aceptada;
    }
};

// Saves a picture of the widget. QVERIFY2 returns only from this helper: a failed save marks the
// test as failed, but the calling test goes on. The same holds for the checks inside modeloCon(),
// conCopia() and tareaEnMarcha().
void guardar(QWidget &w, const QString &nombre)
{
    const QString ruta = Capturas::ruta(nombre);
    // The path doubles as the failure message, so a folder that cannot be written shows up by
    // name.
    QVERIFY2(w.grab().save(ruta), qPrintable(ruta));
}

} // namespace

// QtTest runs the private slots as tests, in the order they are declared, and feeds each one the
// rows of the slot with the same name plus "_data". One object serves the whole run, so members
// keep their values from row to row unless init() resets them. Helpers stay outside the slots
// section, or they would be run as tests too.
class PruebaPanelCopias : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, so a test can still add passwords after the store has been installed.
    std::shared_ptr<AlmacenEnMemoria> almacen;
    std::shared_ptr<AutenticadorDeAcuerdo> autenticador;
    std::shared_ptr<EscritorioFalso> escritorio;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // What the page told the user, in order. Tests compare the whole list, so an extra or repeated
    // notice fails as well.
    QStringList avisos;
    // Times the owner was asked for the password. It rises also when the answer is a cancel.
    int preguntas = 0;
    // Whether the owner types a password when asked (true) or cancels (false). Set it before the
    // click that leads to the question.
    bool contestar = true;

    // Starts a model that sees these iPhones and returns once it is at rest: first search done, no
    // task running, backup folder read. The iPhones are connected before the model is built so
    // that its first search already finds them.
    void modeloCon(const QList<IPhoneFalso> &iphones)
    {
        banco->conectarIPhones(iphones);
        m = std::make_unique<Modelo>();
        // The spy is attached before the event loop gets to run again, so the end of the first
        // search cannot slip by unseen.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));
        // The network reading runs as the task right after the first search.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        // Drops any iPhone held as new, so each test starts with no welcome pending and sets its
        // own when it needs one.
        m->ponerIPhoneNuevo(std::nullopt);
        // Until its backup folder is read, the backup is not known.
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        // The search and the first reading call the tools too. Forgetting those calls lets a test
        // expect exactly one call, or none, for what it does itself.
        banco->olvidarLlamadas();
    }

    // A complete backup of `udid`, made a day ago.
    void conCopia(const QString &udid = kA)
    {
        // The date is set after the file is written, since writing would bring it back to now. It
        // is counted from the bench's clock, and the model has to read the folder again before it
        // knows of the backup.
        const QString manifiesto = m->carpetaCopias() + QLatin1Char('/') + udid + QStringLiteral("/Manifest.db");
        banco->escribirFichero(manifiesto);
        banco->ponerFechaModificacion(manifiesto, banco->hora().addDays(-1));
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
    }

    // Makes the page over the current model and lock. The caller owns it and must let it go before
    // cleanup() destroys those two, which a local variable does by itself.
    std::unique_ptr<PanelCopias> panel()
    {
        auto p = std::make_unique<PanelCopias>(*m, *cerradura, [this](const QString &t) { avisos << t; });
        p->resize(900, 700);
        return p;
    }

    // Runs of the backup tool that carry this word as a whole argument. A folder path that merely
    // has "backup" in it does not match, so the path at the end of an argv cannot pass for the
    // command.
    QList<QJsonObject> corridas(const QString &orden) const
    {
        QList<QJsonObject> r;
        for (const QJsonObject &l : banco->llamadas(kHerramienta))
            if (textos(l.value("argv").toArray()).contains(orden))
                r << l;
        return r;
    }

    // A run of the engine that lasts until cancelled, as any task would.
    void tareaEnMarcha()
    {
        // Occupies the model's single task. The scripted sleep is longer than the waits of the
        // tests, so the task does not end by itself in the middle of one. Its title, "Otra cosa",
        // is what tests look for later to prove that nothing took its place.
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso({QJsonObject{{"dormir", 30}}})});
        Tarea &t = m->tarea();
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("otra")}, QStringLiteral("Otra cosa"), false, nullptr, t.cierreComun()));
    }

    // Finds a tile by its visible title, null if the page has none. Most tests use the result
    // straight away, so a title changed in the page has to be changed here too.
    static BotonGrande *tile(QWidget &w, const QString &titulo)
    {
        for (BotonGrande *b : w.findChildren<BotonGrande *>())
            if (b->titulo() == titulo)
                return b;
        return nullptr;
    }

    // The password sheet now open on the page, or null when it is closed. Fetch it again after
    // each reopening: a pointer from an earlier opening may be dead.
    static VistaClaveCifrado *hojaClave(PanelCopias &p)
    {
        QDialog *d = p.hojas().abierta(p.hojaClave());
        return d ? d->findChild<VistaClaveCifrado *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, since the theme is set on the application object that all tests share.
        Tema::aplicar(*qApp);
    }

    // Runs before every data row. The fakes go in before the lock and, later, the model are built,
    // so neither of them starts out with the real store, password check or desktop.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // The store in memory always answers; on a busy machine its worker may
        // still be late for the five seconds the pages allow a real one, and
        // a time-out would read as "no password".
        Llavero::ponerPlazo(kEsperaMaxima / 2);
        // A new object each time, so its count of checks starts at zero.
        autenticador = std::make_shared<AutenticadorDeAcuerdo>();
        Autenticador::ponerActual(autenticador);
        escritorio = EscritorioFalso::instalar();
        // These three outlive a test, so a question or notice from the row before would otherwise
        // be counted in this one.
        preguntas = 0;
        contestar = true;
        avisos.clear();
        // Stands in for the dialog that asks the owner; nullopt means cancelled. The lambda is a
        // coroutine and reaches its captures through the closure object, not through a copy of its
        // own. Nothing is awaited here, so it ends before that matters; with a co_await the
        // closure would have to live until it resumes.
        Cerradura::ponerPedirContrasena([this](QString) -> QCoro::Task<std::optional<QString>> {
            ++preguntas;
            if (!contestar)
                co_return std::nullopt;
            co_return QStringLiteral("la del dueño");
        });
        cerradura = std::make_unique<Cerradura>();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kHerramienta});
        // Default script: the tool takes two lines of input and ends. Tests that need another
        // behaviour set their own script over this one, before the tool is called.
        banco->escenario(kHerramienta, QJsonArray{caso({QJsonObject{{"leer", 2}}})});
    }

    // Runs after every row, also after one that failed halfway, so it cannot assume that a model
    // exists or that the dialogs were closed.
    void cleanup()
    {
        Llavero::ponerPlazo(0);
        // deleteLater() leaves every pointer in the list valid during the loop. Deleting at once
        // could destroy a child dialog that is still to come in it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                w->deleteLater();
        // The long task made by tareaEnMarcha() would otherwise still be running when its model is
        // destroyed.
        if (m && m->tarea().enMarcha())
            m->tarea().cancelar();
        // The model goes first, while the fakes it works with are still installed. The bench goes
        // last because the model's folders and tools belong to it.
        m.reset();
        cerradura.reset();
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Escritorio::poner(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- The password sheet's rule -----------------------------------------

    void aceptacion_data()
    {
        // "caracteres" counts what a person sees as characters, not UTF-16 units. A row is
        // acceptable when both texts match, have at least six characters and hold only what the
        // tool can take. "explicada" is true only for the last reason: a password that is short or
        // does not match disables the button without a sentence.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("repetida");
        QTest::addColumn<int>("caracteres");
        QTest::addColumn<bool>("iguales");
        QTest::addColumn<bool>("aceptable");
        QTest::addColumn<bool>("explicada");   // the sentence on what the backup tool cannot take

        // Five and six mark the lower limit: the same text with one more letter turns acceptable.
        QTest::newRow("cinco") << "abcde" << "abcde" << 5 << true << false << false;
        QTest::newRow("seis") << "abcdef" << "abcdef" << 6 << true << true << false;
        QTest::newRow("seis, repetida con otra letra") << "abcdef" << "abcdeg" << 6 << false << false << false;
        QTest::newRow("mayúscula distinta") << "abcdef" << "abcdeF" << 6 << false << false << false;
        // Blanks are neither trimmed nor skipped: a space at the end makes the texts differ, and
        // the two in "ab  ef" count towards the six.
        QTest::newRow("blanco de más al final") << "abcdef" << "abcdef " << 6 << false << false << false;
        QTest::newRow("blancos dentro cuentan") << "ab  ef" << "ab  ef" << 6 << true << true << false;
        QTest::newRow("sin repetir") << "abcdef" << "" << 6 << false << false << false;
        // Eight UTF-16 units, five characters for a person.
        QTest::newRow("emoji con tono: cinco")
            << QStringLiteral("abcd\U0001F44D\U0001F3FD") << QStringLiteral("abcd\U0001F44D\U0001F3FD") << 5 << true
            << false << true;
        // A family joined by zero-width joiners is one character.
        QTest::newRow("familia emoji: seis, pero la herramienta no la toma")
            << QStringLiteral("abcde\U0001F468\u200D\U0001F469\u200D\U0001F467")
            << QStringLiteral("abcde\U0001F468\u200D\U0001F469\u200D\U0001F467") << 6 << true << false << true;
        // The first text has é as one code point and the second as e plus U+0301, six units
        // against seven. Both count as six characters and as equal, so the comparison cannot go
        // unit by unit. The password is still refused, as é is outside what the tool takes.
        QTest::newRow("é compuesta y é con acento aparte")
            << QStringLiteral("caf\u00E9es") << QStringLiteral("cafe\u0301es") << 6 << true << false << true;
        // Six UTF-16 units but five characters: c, a, f, é, s. Counting units would give the wrong
        // length here.
        QTest::newRow("é con acento aparte: cinco") << QStringLiteral("cafe\u0301s") << QStringLiteral("cafe\u0301s") << 5
                                                    << true << false << true;
        // Long enough and equal, so the accented letters alone are the reason for the refusal.
        QTest::newRow("seis tildes") << QStringLiteral("áéíóúñ") << QStringLiteral("áéíóúñ") << 6 << true << false
                                     << true;
        // Seven characters, all ASCII: the tab by itself makes it unacceptable, so being ASCII is
        // not enough.
        QTest::newRow("tabulador") << QStringLiteral("abc\tdef") << QStringLiteral("abc\tdef") << 7 << true << false
                                   << true;
        // The backup tool keeps the first 255 bytes and drops the rest unsaid.
        QTest::newRow("255 caracteres") << QString(255, QLatin1Char('a')) << QString(255, QLatin1Char('a')) << 255 << true
                                        << true << false;
        // One over the limit. Only this row gets the sentence about length; the other refused ones
        // get the one about characters.
        QTest::newRow("256 caracteres") << QString(256, QLatin1Char('a')) << QString(256, QLatin1Char('a')) << 256 << true
                                        << false << true;
    }

    // Checks each row twice: first the static rule functions, then a real sheet, so that the rule
    // and what the button, the sentence and Return do cannot drift apart.
    void aceptacion()
    {
        QFETCH(QString, clave);
        QFETCH(QString, repetida);
        QFETCH(int, caracteres);
        QFETCH(bool, iguales);
        QFETCH(bool, aceptable);
        QFETCH(bool, explicada);

        QCOMPARE(VistaClaveCifrado::caracteres(clave), caracteres);
        QCOMPARE(VistaClaveCifrado::iguales(clave, repetida), iguales);
        QCOMPARE(VistaClaveCifrado::aceptable(clave, repetida), aceptable);

        // The sheet follows the model's two texts: button, explanation and Return.
        modeloCon({});
        // A counter and not a flag, so that answering twice is caught. Both variables are declared
        // before the sheet because its callback holds references to them.
        int respuestas = 0;
        bool aceptada = false;
        VistaClaveCifrado hoja(*m, [&](bool a) {
            ++respuestas;
            aceptada = a;
        });
        // Without this the sentence would count as hidden in every row: isVisible() is false for a
        // child whose window is not shown.
        hoja.show();
        m->ponerClave(clave);
        m->ponerClaveRepetida(repetida);
        auto *activar = hoja.findChild<QPushButton *>(QStringLiteral("activar"));
        auto *explicacion = hoja.findChild<QLabel *>(QStringLiteral("noAdmisible"));
        QCOMPARE(activar->isEnabled(), aceptable);
        QCOMPARE(explicacion->isVisible(), explicada);
        // The label carries a text also while hidden, so this holds for rows with nothing to
        // explain: they have the sentence about characters, unseen.
        QCOMPARE(explicacion->text(), caracteres > 255 ? Tarea::kClaveDemasiadoLarga : VistaClaveCifrado::textoNoAdmisible());

        // Return has to obey the same rule as the button. In a row that is not acceptable there is
        // no answer at all, not a negative one, so "aceptada" keeps its initial false.
        QTest::keyClick(hoja.findChild<QLineEdit *>(QStringLiteral("claveRepetida")), Qt::Key_Return);
        QCOMPARE(respuestas, aceptable ? 1 : 0);
        QCOMPARE(aceptada, aceptable);
        // A second Return or a click after the answer adds nothing.
        QTest::keyClick(hoja.findChild<QLineEdit *>(QStringLiteral("clave")), Qt::Key_Return);
        // In the refused rows the button is disabled and click() does nothing; in the accepted
        // ones the sheet has already answered and must not do so again.
        activar->click();
        QCOMPARE(respuestas, aceptable ? 1 : 0);
    }

    // For an iPhone encrypted elsewhere the sheet asks once for the password
    // set then: any text goes, since only the iPhone can say if it is right.
    void hojaDeLaClaveAnterior()
    {
        modeloCon({});
        m->ponerClaveAnterior(true);
        bool aceptada = false;
        VistaClaveCifrado hoja(*m, [&](bool a) { aceptada = a; });
        hoja.show();
        auto *activar = hoja.findChild<QPushButton *>(QStringLiteral("activar"));
        // With the second field hidden there is nothing to compare, so the rule tested above
        // cannot apply to this mode.
        QVERIFY(!hoja.findChild<QLineEdit *>(QStringLiteral("claveRepetida"))->isVisible());
        QCOMPARE(activar->text(), QStringLiteral("Comprobar y guardar"));
        QVERIFY(!activar->isEnabled());
        // Three characters, which the rule for a new password would refuse. Here an empty field is
        // the one thing seen to keep the button off.
        QTest::keyClicks(hoja.findChild<QLineEdit *>(QStringLiteral("clave")), QStringLiteral("abc"));
        QCOMPARE(m->clave(), QStringLiteral("abc"));
        QVERIFY(activar->isEnabled());
        guardar(hoja, QStringLiteral("copias-clave-anterior.png"));
        QTest::keyClick(hoja.findChild<QLineEdit *>(QStringLiteral("clave")), Qt::Key_Return);
        QVERIFY(aceptada);
    }

    void lasTeclasLleganAlModelo()
    {
        modeloCon({});
        // No callback is given, so this test must not press the button or Return on a valid pair.
        VistaClaveCifrado hoja(*m, nullptr);
        hoja.show();
        auto *clave = hoja.findChild<QLineEdit *>(QStringLiteral("clave"));
        auto *repetida = hoja.findChild<QLineEdit *>(QStringLiteral("claveRepetida"));
        QCOMPARE(clave->echoMode(), QLineEdit::Password);
        QCOMPARE(repetida->echoMode(), QLineEdit::Password);
        QTest::keyClicks(clave, QStringLiteral("Secreta-99"));
        // One 9 short of the first field, so the button stays off. The single key typed further
        // down completes the match and turns it on, which shows that the rule is applied again as
        // keys arrive.
        QTest::keyClicks(repetida, QStringLiteral("Secreta-9"));
        QCOMPARE(m->clave(), QStringLiteral("Secreta-99"));
        QCOMPARE(m->claveRepetida(), QStringLiteral("Secreta-9"));
        QVERIFY(!hoja.findChild<QPushButton *>(QStringLiteral("activar"))->isEnabled());
        QTest::keyClicks(repetida, QStringLiteral("9"));
        QVERIFY(hoja.findChild<QPushButton *>(QStringLiteral("activar"))->isEnabled());
        // The model empties them after its answer: the fields follow, and
        // undo cannot bring the password back.
        m->resolverClave(false);
        QCOMPARE(clave->text(), QString());
        QCOMPARE(repetida->text(), QString());
        QVERIFY(!clave->isUndoAvailable());
    }

    // --- The password sheet on the backups page --------------------------------

    void cancelarLimpiaYNoHaceNada()
    {
        // No password is stored for this iPhone, which is why asking for a backup opens the sheet
        // instead of starting the tool.
        modeloCon({iphone(kA, QStringLiteral("Ana"))});
        auto p = panel();
        tile(*p, QStringLiteral("Hacer la copia ahora"))->click();
        // Whether a password exists is found out on a worker, so the sheet does not open within
        // the click itself.
        QTRY_VERIFY(m->pidiendoClave());
        VistaClaveCifrado *hoja = hojaClave(*p);
        QVERIFY(hoja);
        QTest::keyClicks(hoja->findChild<QLineEdit *>(QStringLiteral("clave")), QStringLiteral("Secreta-99"));
        QTest::keyClicks(hoja->findChild<QLineEdit *>(QStringLiteral("claveRepetida")), QStringLiteral("Secreta-99"));
        hoja->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();

        // Checked without waiting: the password must be gone from the model as soon as the cancel
        // button has been pressed.
        QVERIFY(!m->pidiendoClave());
        QCOMPARE(m->clave(), QString());
        QCOMPARE(m->claveRepetida(), QString());
        QVERIFY(!p->hojas().abierta(p->hojaClave()));
        // That something does not happen can only be checked after giving it time. Without the
        // wait a backup started a moment later would go unnoticed.
        QTest::qWait(300);
        QVERIFY(banco->llamadas(kHerramienta).isEmpty());
        QVERIFY(!m->tarea().enMarcha());

        // Asked again, the sheet comes back with empty fields.
        tile(*p, QStringLiteral("Hacer la copia ahora"))->click();
        QTRY_VERIFY(m->pidiendoClave());
        hoja = hojaClave(*p);
        QVERIFY(hoja);
        QCOMPARE(hoja->findChild<QLineEdit *>(QStringLiteral("clave"))->text(), QString());
        QCOMPARE(hoja->findChild<QLineEdit *>(QStringLiteral("claveRepetida"))->text(), QString());

        // Closing the sheet any other way is a cancel too, and so is locking.
        hoja->findChild<QLineEdit *>(QStringLiteral("clave"))->setText(QStringLiteral("x"));
        m->ponerClave(QStringLiteral("Secreta-99"));
        p->hojas().abierta(p->hojaClave())->reject();
        QVERIFY(!m->pidiendoClave());
        QCOMPARE(m->clave(), QString());
        // The lock is opened first so that closing it below is a real change. Opening goes through
        // the password question, hence the wait.
        cerradura->abrir();
        QTRY_VERIFY(cerradura->abierta());
        // The sheet is brought up from the model this time, with no tile clicked: the page follows
        // the model's flag, whoever sets it.
        m->ponerPidiendoClave(true);
        m->ponerClave(QStringLiteral("Secreta-99"));
        QVERIFY(hojaClave(*p));
        // Locking has to clear the password before it returns, so nothing here waits for the event
        // loop.
        cerradura->cerrarAhora();
        QVERIFY(!m->pidiendoClave());
        QCOMPARE(m->clave(), QString());
        QVERIFY(!p->hojas().abierta(p->hojaClave()));
    }

    void aceptarCifraYCopiaSinDejarLaClaveEnArgv()
    {
        // The encryption run takes two lines of input; any other run, here the backup, reports a
        // finished snapshot and success.
        banco->escenario(kHerramienta, QJsonArray{caso({QJsonObject{{"leer", 2}}}, {QStringLiteral("encryption")}),
                                                  caso({QJsonObject{{"instantanea", "finished"}}, QJsonObject{{"linea", "Backup Successful."}}})});
        modeloCon({iphone(kA, QStringLiteral("Ana"))});
        auto p = panel();
        // The footer depends on the secret store, which answers from a worker.
        QTRY_COMPARE(tile(*p, QStringLiteral("Hacer la copia ahora"))->pie(), PanelCopias::pieSinClave());
        tile(*p, QStringLiteral("Hacer la copia ahora"))->click();
        QTRY_VERIFY(m->pidiendoClave());
        VistaClaveCifrado *hoja = hojaClave(*p);
        QVERIFY(hoja);
        QTest::keyClicks(hoja->findChild<QLineEdit *>(QStringLiteral("clave")), QStringLiteral("Secreta-99"));
        auto *repetida = hoja->findChild<QLineEdit *>(QStringLiteral("claveRepetida"));
        QTest::keyClicks(repetida, QStringLiteral("Secreta-99"));
        QTest::keyClick(repetida, Qt::Key_Return);

        QVERIFY(!m->pidiendoClave());
        QCOMPARE(m->clave(), QString());
        // Encryption comes before the backup, so once the backup has been called the encryption
        // run is already on record and needs no wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(corridas(QStringLiteral("backup")).size(), 1, 10000);
        const QList<QJsonObject> cifrado = corridas(QStringLiteral("encryption"));
        QCOMPARE(cifrado.size(), 1);
        // The tool gets the password through its standard input, twice: the new one and its
        // repetition.
        QCOMPARE(textos(cifrado[0].value("entrada").toArray()), (QStringList{QStringLiteral("Secreta-99"), QStringLiteral("Secreta-99")}));
        // Command lines can be seen by other processes, so no argument of any run may hold the
        // password. Looking for "Secreta" also catches a part of it.
        for (const QJsonObject &l : banco->llamadas(kHerramienta))
            QVERIFY(!textos(l.value("argv").toArray()).join(' ').contains(QStringLiteral("Secreta")));
        // Stored under the iPhone's UDID, so the next backup can start without the sheet.
        QCOMPARE(Llavero::leer(kA), std::optional<QString>(QStringLiteral("Secreta-99")));
        QTRY_COMPARE_WITH_TIMEOUT(m->tarea().terminadaBien(), std::optional<bool>(true), 10000);
        // The log is checked once the task has ended, when all its lines are in.
        for (const QString &linea : m->tarea().registro())
            QVERIFY(!linea.contains(QStringLiteral("Secreta")));
        // The page has to notice the new password by itself: it is the same page that showed the
        // other footer at the start.
        QTRY_COMPARE(tile(*p, QStringLiteral("Hacer la copia ahora"))->pie(), PanelCopias::pieConClave());
    }

    // --- The welcome sheet ---------------------------------------------------

    void bienvenida_data()
    {
        QTest::addColumn<QString>("saludado");   // A is the selected one
        QTest::addColumn<bool>("conCopia");
        QTest::addColumn<bool>("ocupada");
        QTest::addColumn<QString>("copiaDe");    // UDID in the backup's argv; empty: no backup
        // The selection afterwards. It moves to the greeted iPhone only if its backup really
        // starts; in the other rows it stays on kA.
        QTest::addColumn<QString>("elegido");

        QTest::newRow("el elegido, copia") << kA << true << false << kA << kA;
        QTest::newRow("otro conectado, copia") << kB << true << false << kB << kB;
        QTest::newRow("ya desconectado, copia") << QStringLiteral("00008030-FFFFFFFFFFFFFFFF") << true << false << ""
                                                << kA;
        QTest::newRow("con una tarea en marcha") << kB << true << true << "" << kA;
        QTest::newRow("sin copia") << kB << false << false << "" << kA;
    }

    void bienvenida()
    {
        QFETCH(QString, saludado);
        QFETCH(bool, conCopia);
        QFETCH(bool, ocupada);
        QFETCH(QString, copiaDe);
        QFETCH(QString, elegido);
        // Both have a password, so no row stops at the password sheet and a backup that is missing
        // has another cause.
        almacen->poner(kServicio, kA, QByteArrayLiteral("Secreta-99"));
        almacen->poner(kServicio, kB, QByteArrayLiteral("Secreta-98"));
        banco->escenario(kHerramienta, QJsonArray{caso({QJsonObject{{"dormir", 0.2}}})});
        modeloCon({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Bea"))});
        QCOMPARE(m->seleccionado()->id, kA);
        // After modeloCon(), which waits until no task is running.
        if (ocupada)
            tareaEnMarcha();

        // Built by hand and not taken from the model, because one row greets an iPhone that is no
        // longer connected and so is not in the model's list.
        Dispositivo d;
        d.id = saludado;
        d.nombre = QStringLiteral("Bea");
        d.modeloCrudo = QStringLiteral("iPhone14,5");
        m->ponerIPhoneNuevo(d);
        int elegidas = 0;
        VistaBienvenida hoja(d, *m, [&] { ++elegidas; });
        QCOMPARE(hoja.findChild<QLabel *>(QStringLiteral("dispositivo"))->text(), d.modelo() + QStringLiteral(" · «Bea»"));
        // The card says yes or no to a backup. Either answer must close the welcome, clear the new
        // iPhone and remember it as known.
        hoja.findChild<QAbstractButton *>(conCopia ? QStringLiteral("conCopia") : QStringLiteral("sinCopia"))->click();

        QCOMPARE(elegidas, 1);
        QVERIFY(!m->iPhoneNuevo());
        QVERIFY(m->esConocido(saludado));
        // Exactly one entry: the iPhone is saved, and not twice.
        QCOMPARE(QSettings().value(QStringLiteral("iPhonesConocidos")).toStringList().count(saludado), 1);
        QCOMPARE(m->seleccionado()->id, elegido);
        QVERIFY(!m->pidiendoClave());
        if (copiaDe.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(corridas(QStringLiteral("backup")).isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(corridas(QStringLiteral("backup")).size(), 1, 10000);
            const QStringList argv = textos(corridas(QStringLiteral("backup"))[0].value("argv").toArray());
            // Only the start is compared, which is enough to see whose backup it is; tiles()
            // checks the full command.
            QCOMPARE(argv.mid(0, 3), (QStringList{QStringLiteral("-u"), copiaDe, QStringLiteral("backup")}));
        }
        if (ocupada) {
            // The refusal goes to the log of the task that is running, which keeps its title and
            // goes on.
            QCOMPARE(m->tarea().registro().last(), Tarea::kYaHayAlgo);
            QCOMPARE(m->tarea().titulo(), QStringLiteral("Otra cosa"));
        }
    }

    void bienvenidaSinClavePideLaClave()
    {
        modeloCon({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Bea"))});
        // The second iPhone, so the check on the selection proves that choosing the backup moved
        // it from kA. With no password stored, the request ends in the question.
        Dispositivo d = m->dispositivos().at(1);
        VistaBienvenida hoja(d, *m, nullptr);
        hoja.findChild<QAbstractButton *>(QStringLiteral("conCopia"))->click();
        QTRY_VERIFY(m->pidiendoClave());
        QCOMPARE(m->seleccionado()->id, kB);
        // The backups page then shows the password sheet.
        auto p = panel();
        // This page was made after the question was raised, so it must read the model's state when
        // it is built and not only react to later changes.
        QVERIFY(hojaClave(*p));
    }

    // --- The backups page ------------------------------------------------------

    void tira_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<int>("dias");   // -1: no backup
        QTest::addColumn<QString>("texto");   // empty: no strip
        QTest::newRow("sin iPhone") << false << -1 << "";
        QTest::newRow("sin copia") << true << -1
                                   << "No tienes ninguna copia de seguridad de este iPhone. Si se pierde o se rompe, "
                                      "pierdes mensajes, WhatsApp, contactos y notas.";
        // Fourteen days is the first age that brings the warning; thirteen is still quiet.
        QTest::newRow("14 días") << true << 14 << "La última copia de seguridad es de hace 14 días.";
        QTest::newRow("13 días") << true << 13 << "";
    }

    void tira()
    {
        QFETCH(bool, conIPhone);
        QFETCH(int, dias);
        QFETCH(QString, texto);
        modeloCon(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        // A row with -1 writes nothing, so the folder has no backup of this iPhone.
        if (dias >= 0) {
            const QString manifiesto = m->carpetaCopias() + QLatin1Char('/') + kA + QStringLiteral("/Manifest.db");
            banco->escribirFichero(manifiesto);
            banco->ponerFechaModificacion(manifiesto, banco->hora().addDays(-dias));
        }
        // Read before the page is made. Until then the backup is not known, which is a different
        // state from having none.
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        auto p = panel();
        p->show();
        auto *t = p->findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
        QCOMPARE(t->isVisible(), !texto.isEmpty());
        if (!texto.isEmpty())
            QCOMPARE(t->texto(), texto);
    }

    // A status that is no file leaves the backup not known: the page says
    // which file it could not read, at the window's narrowest and a large size.
    void tiraEstadoIlegible()
    {
        FILA_APARTE();
        modeloCon({iphone(kA, QStringLiteral("Ana"))});
        const QString carpeta = m->carpetaCopias() + QLatin1Char('/') + kA;
        banco->escribirFichero(carpeta + QStringLiteral("/Manifest.db"));
        // Manifest.db is an ordinary file, so Status.plist is the only thing wrong in the folder
        // and the message has to name it.
        QVERIFY(NoFichero::poner(carpeta + QStringLiteral("/Status.plist"), NoFichero::tuberia));
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        auto p = panel();
        p->show();
        auto *t = p->findChild<TiraAviso *>(QStringLiteral("avisoCopia"));
        QVERIFY(t->isVisible());
        QCOMPARE(t->texto(), QStringLiteral("No he podido leer el estado de la copia de seguridad (%1/Status.plist): no es "
                                            "un archivo normal.")
                                 .arg(carpeta));
        // The size is part of the file name, so the second picture does not replace the first.
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            p->resize(tam);
            guardar(*p, QStringLiteral("copias-estado-ilegible-%1x%2.png").arg(tam.width()).arg(tam.height()));
        }
    }

    void tiles_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("pie");
        // One word for what the click must cause. tiles() checks every possible effect in every
        // row, so a tile that does its own job and something else besides fails.
        QTest::addColumn<QString>("efecto");

        const QString copia = QStringLiteral("Hacer la copia ahora");
        QTest::newRow("copia con clave") << true << true << copia << PanelCopias::pieConClave() << "copia";
        QTest::newRow("copia sin clave") << true << false << copia << PanelCopias::pieSinClave() << "pide clave";
        // A password is stored for kA, but no iPhone is connected: the page must neither claim
        // that it has one nor start anything.
        QTest::newRow("copia sin iPhone") << false << true << copia << PanelCopias::pieSinClave() << "nada";
        QTest::newRow("carpeta") << true << false << "Ver la copia por dentro" << "Abrir la carpeta" << "carpeta";
        QTest::newRow("carpeta sin iPhone") << false << false << "Ver la copia por dentro" << "Abrir la carpeta"
                                            << "carpeta";
        QTest::newRow("devolver") << true << true << "Devolver la copia al iPhone" << "Solo si has perdido los datos"
                                  << "dialogo";
        // The dialog opens without an iPhone too; restaurar() covers what happens when that is
        // confirmed.
        QTest::newRow("devolver sin iPhone") << false << true << "Devolver la copia al iPhone"
                                             << "Solo si has perdido los datos" << "dialogo";
        // Same as the "devolver" row except that no backup is written, so only the notice may
        // appear.
        QTest::newRow("devolver sin copia") << true << true << "Devolver la copia al iPhone"
                                            << "Solo si has perdido los datos" << "sin copia";
        QTest::newRow("mis datos") << true << false << "Ver mis datos"
                                   << QStringLiteral("Mensajes, WhatsApp, fotos, contactos\u2026 dentro de la app")
                                   << "mis datos";
    }

    void tiles()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, conClave);
        QFETCH(QString, titulo);
        QFETCH(QString, pie);
        QFETCH(QString, efecto);
        if (conClave)
            almacen->poner(kServicio, kA, QByteArrayLiteral("Secreta-99"));
        modeloCon(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        if (efecto != QLatin1String("sin copia"))
            conCopia();
        auto p = panel();
        BotonGrande *b = tile(*p, titulo);
        QVERIFY(b);
        // The secret store answers from a worker.
        QTRY_COMPARE(b->pie(), pie);
        QCOMPARE(b->peligroso(), titulo == QLatin1String("Devolver la copia al iPhone"));
        QCOMPARE(b->isEnabled(), efecto != QLatin1String("apagado"));
        b->click();

        // A backup request is decided on workers, a moment later.
        if (efecto == QLatin1String("pide clave"))
            QTRY_VERIFY(m->pidiendoClave());
        else if (efecto == QLatin1String("copia"))
            QTRY_VERIFY(m->tarea().enMarcha() || m->tarea().terminadaBien());
        QCOMPARE(m->pidiendoClave(), efecto == QLatin1String("pide clave"));
        QCOMPARE(m->verMisDatos(), efecto == QLatin1String("mis datos"));
        QCOMPARE(m->confirmandoRestaurar(), efecto == QLatin1String("dialogo"));
        QCOMPARE(p->hojas().abierta(p->hojaRestaurar()) != nullptr, efecto == QLatin1String("dialogo"));
        // Opening the folder goes to the fake desktop, which notes the request. In all other rows
        // it must have received none.
        QCOMPARE(escritorio->pedidos, efecto == QLatin1String("carpeta") ? QStringList{QStringLiteral("mostrar ") + m->carpetaCopias()}
                                                                          : QStringList{});
        if (efecto == QLatin1String("copia")) {
            QTRY_COMPARE_WITH_TIMEOUT(banco->llamadas(kHerramienta).size(), 1, 10000);
            // The whole command is compared, so an option that is added, lost or moved fails here.
            QCOMPARE(textos(banco->llamadas(kHerramienta)[0].value("argv").toArray()),
                     (QStringList{QStringLiteral("-u"), kA, QStringLiteral("backup"), QStringLiteral("--full"), m->carpetaCopias()}));
        } else {
            QTest::qWait(200);
            QVERIFY(banco->llamadas(kHerramienta).isEmpty());
        }
        // Without a backup there is nothing to give back: no question, a notice.
        QCOMPARE(avisos, efecto == QLatin1String("sin copia") ? QStringList{PanelCopias::textoSinCopia()} : QStringList{});
        // No tile asks for the owner's password on its own. Restoring does so only after its
        // dialog is confirmed.
        QCOMPARE(preguntas, 0);
    }

    void verMisDatos_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("conDatos");
        QTest::addColumn<bool>("conCopia");
        QTest::addColumn<QString>("saca");   // the UDID extracted; empty: nothing starts

        // An iPhone that is not connected and is known only through its backup folder.
        const QString otro = QStringLiteral("00008030-00AA11BB22CC33DD");
        QTest::newRow("ya hay datos: solo la hoja") << true << true << true << "";
        QTest::newRow("sin datos, con iPhone: la hoja y sacarlos") << true << false << true << kA;
        QTest::newRow("sin datos, sin iPhone, con copia: la de la copia") << false << false << true << otro;
        QTest::newRow("sin datos, sin iPhone ni copia: solo la hoja") << false << false << false << "";
    }

    void verMisDatos()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, conDatos);
        QFETCH(bool, conCopia);
        QFETCH(QString, saca);
        modeloCon(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        banco->instalarFalsos({QStringLiteral("motor")});
        // With an iPhone connected the backup is its own; otherwise it belongs to the other UDID,
        // which the page has to find in the folder.
        const QString udid = conIPhone ? kA : QStringLiteral("00008030-00AA11BB22CC33DD");
        if (conCopia)
            banco->escribirFichero(m->carpetaCopias() + QLatin1Char('/') + udid + QStringLiteral("/Manifest.db"));
        // One exported file is enough for the model to hold that there is data already, so nothing
        // is extracted again.
        if (conDatos)
            banco->escribirFichero(m->carpetaDatos() + QStringLiteral("/Contactos.csv"));
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        auto p = panel();
        BotonGrande *b = tile(*p, QStringLiteral("Ver mis datos"));
        QVERIFY(b);
        b->click();
        QVERIFY(m->verMisDatos());
        // The sheet opens in every row; what varies is whether an extraction starts. The title is
        // checked as well as the calls, since a task could have begun without having reached the
        // engine yet.
        if (saca.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).isEmpty());
            QVERIFY(m->tarea().titulo() != QStringLiteral("Sacando tus datos de la copia"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 1, 10000);
        const QStringList argv =
            textos(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).first().value("argv").toArray());
        // The command names both the UDID and that iPhone's own folder, not the folder that holds
        // all the backups.
        QCOMPARE(argv.mid(0, 3), (QStringList{QStringLiteral("extraer"), saca, m->carpetaCopias() + QLatin1Char('/') + saca}));
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        QCOMPARE(m->tarea().carpetaResultado(), std::optional<QString>(m->carpetaDatos()));
    }

    // --- Restore -----------------------------------------------------------------

    void restaurar_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("contesta");
        QTest::addColumn<int>("preguntasEsperadas");
        QTest::addColumn<bool>("restaura");

        QTest::newRow("devolver y el dueño confirma") << true << "devolver" << true << 1 << true;
        // The question is asked but left unanswered, so there is nothing to check and nothing to
        // restore.
        QTest::newRow("devolver y el dueño cancela") << true << "devolver" << false << 1 << false;
        QTest::newRow("no hacer nada") << true << "noHacerNada" << true << 0 << false;
        // Confirming with no iPhone connected ends before the owner is asked for a password.
        QTest::newRow("sin iPhone") << false << "devolver" << true << 0 << false;
    }

    void restaurar()
    {
        QFETCH(bool, conIPhone);
        QFETCH(QString, boton);
        QFETCH(bool, contesta);
        QFETCH(int, preguntasEsperadas);
        QFETCH(bool, restaura);
        contestar = contesta;
        almacen->poner(kServicio, kA, QByteArrayLiteral("Secreta-99"));
        modeloCon(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        conCopia();
        auto p = panel();
        p->show();
        p->pedirRestaurar();
        // The cast gives null both when no dialog is open and when it is not a message box, so one
        // check covers the two.
        auto *caja = qobject_cast<QMessageBox *>(p->hojas().abierta(p->hojaRestaurar()));
        QVERIFY(caja);
        QCOMPARE(caja->text(), QStringLiteral("¿Devolver la copia al iPhone?"));
        // The question stands out as the dialog's title.
        QVERIFY(caja->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->font().bold());
        QVERIFY(caja->informativeText().startsWith(QStringLiteral("Esto SUSTITUYE")));
        // buttonRole() gives InvalidRole for a null button, so a renamed button fails here before
        // it is clicked below.
        QCOMPARE(caja->buttonRole(caja->findChild<QPushButton *>(QStringLiteral("devolver"))), QMessageBox::DestructiveRole);
        QCOMPARE(caja->buttonRole(caja->findChild<QPushButton *>(QStringLiteral("noHacerNada"))), QMessageBox::RejectRole);
        caja->findChild<QPushButton *>(boton)->click();
        QVERIFY(!m->confirmandoRestaurar());

        if (restaura) {
            QTRY_COMPARE_WITH_TIMEOUT(corridas(QStringLiteral("restore")).size(), 1, 10000);
            const QJsonObject corrida = corridas(QStringLiteral("restore"))[0];
            // Compared in full, since each option changes what the restore does to the iPhone.
            QCOMPARE(textos(corrida.value("argv").toArray()),
                     (QStringList{QStringLiteral("-u"), kA, QStringLiteral("-i"), QStringLiteral("restore"), QStringLiteral("--settings"),
                                  QStringLiteral("--reboot"), m->carpetaCopias()}));
            QCOMPARE(m->tarea().titulo(), QStringLiteral("Devolviendo la copia al iPhone"));
        } else {
            QTest::qWait(300);
            QVERIFY(banco->llamadas(kHerramienta).isEmpty());
            QVERIFY(!m->tarea().enMarcha());
        }
        QTRY_COMPARE_WITH_TIMEOUT(preguntas, preguntasEsperadas, 5000);
        // An answer is checked once and a cancel never: the confirmed row gives one question and
        // one check, the cancelled one a question and no check.
        QCOMPARE(autenticador->comprobaciones.load(), contesta ? preguntasEsperadas : 0);
        QVERIFY(avisos.isEmpty());
    }

    // Covers the two moments at which a running task must stop a restore: before the dialog opens,
    // and after the owner has confirmed it.
    void restaurarConUnaTareaEnMarcha()
    {
        modeloCon({iphone(kA, QStringLiteral("Ana"))});
        conCopia();
        tareaEnMarcha();
        auto p = panel();
        tile(*p, QStringLiteral("Devolver la copia al iPhone"))->click();
        // Refused at once, with a notice in place of the dialog and without asking for the
        // password.
        QCOMPARE(avisos, QStringList{PanelCopias::textoOcupado()});
        QVERIFY(!m->confirmandoRestaurar());
        QVERIFY(!p->hojas().abierta(p->hojaRestaurar()));
        QCOMPARE(preguntas, 0);

        // A task that starts while the owner answers: nothing more is started.
        m->tarea().cancelar();
        // Cancelling does not end the task on the spot, and while it runs the dialog would be
        // refused again.
        QTRY_VERIFY(!m->tarea().enMarcha());
        avisos.clear();
        // The dialog opens while the model is free and the task starts with it on screen, so only
        // a second look after the answer can notice it.
        p->pedirRestaurar();
        tareaEnMarcha();
        qobject_cast<QMessageBox *>(p->hojas().abierta(p->hojaRestaurar()))
            ->findChild<QPushButton *>(QStringLiteral("devolver"))
            ->click();
        QTRY_COMPARE(avisos, QStringList{PanelCopias::textoOcupado()});
        // The password was asked for, so this refusal comes after the question, unlike the first
        // one.
        QCOMPARE(preguntas, 1);
        QCOMPARE(m->tarea().titulo(), QStringLiteral("Otra cosa"));
        QVERIFY(corridas(QStringLiteral("restore")).isEmpty());
    }

    // --- Pictures ----------------------------------------------------------------

    void dibujar()
    {
        modeloCon({iphone(kA, QStringLiteral("iPhone de Ana"))});
        conCopia();
        auto p = panel();
        auto *automatico = new QLabel(QStringLiteral("[interruptor de la copia automática]"));
        auto *alEnchufar = new QLabel(QStringLiteral("[interruptor de la copia al enchufar]"));
        // Labels take the place of the two switches, which the page gets from outside, so the
        // picture shows where they go.
        p->ponerInterruptores(automatico, alEnchufar);
        QWidget fondo;
        fondo.setAutoFillBackground(true);
        auto *caja = new QVBoxLayout(&fondo);
        caja->setContentsMargins(28, 20, 28, 20);
        // Adding the page to the layout makes it a child of "fondo", which deletes it. Had the
        // pointer kept it, the page would be deleted a second time, since "fondo" is destroyed
        // first.
        PanelCopias *pagina = p.release();
        caja->addWidget(pagina);
        fondo.resize(900, 640);
        fondo.show();
        // Lets the layout settle and the window paint before the picture is taken.
        QApplication::processEvents();
        guardar(fondo, QStringLiteral("copias-pagina.png"));
        pagina->pedirRestaurar();
        QDialog *dialogo = pagina->hojas().abierta(pagina->hojaRestaurar());
        QVERIFY(dialogo);
        QApplication::processEvents();
        guardar(*dialogo, QStringLiteral("copias-devolver.png"));
        dialogo->reject();

        VistaClaveCifrado clave(*m, nullptr);
        clave.setAutoFillBackground(true);
        // The ñ is a letter the tool does not take and the repetition is cut short, so the picture
        // shows the sheet with its sentence and the button off.
        m->ponerClave(QStringLiteral("contraseña"));
        m->ponerClaveRepetida(QStringLiteral("contrase"));
        clave.show();
        clave.adjustSize();
        QApplication::processEvents();
        guardar(clave, QStringLiteral("copias-hoja-clave.png"));
        // 256 characters, one too many, to get the other sentence on the same sheet.
        m->ponerClave(QString(256, QLatin1Char('a')));
        m->ponerClaveRepetida(QString(256, QLatin1Char('a')));
        QApplication::processEvents();
        guardar(clave, QStringLiteral("copias-hoja-clave-larga.png"));

        VistaBienvenida bienvenida(m->dispositivos().at(0), *m, nullptr);
        bienvenida.setAutoFillBackground(true);
        bienvenida.show();
        bienvenida.adjustSize();
        QApplication::processEvents();
        // The height of wrapped text depends on the width, which is settled only by the first
        // pass, so the size is fitted once more before the cards are measured.
        bienvenida.adjustSize();
        QApplication::processEvents();
        // Every line of the cards is shown whole.
        for (QAbstractButton *carta : bienvenida.findChildren<QAbstractButton *>())
            QVERIFY(carta->height() >= carta->heightForWidth(carta->width()));
        guardar(bienvenida, QStringLiteral("copias-bienvenida.png"));
    }
};

// Creates the application and runs the tests. The class with Q_OBJECT is defined in this source
// and not in a header, so the output of moc has to be included after it.
QTEST_MAIN(PruebaPanelCopias)
#include "tst_panelcopias.moc"
