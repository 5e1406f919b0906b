/*
 * Runs Modelo against a bench that supplies fake device tools, a home folder and a clock, and
 * checks which iPhone it selects, which folders it names and what it says of the backup. A test
 * first tells the bench what is connected, then builds a Modelo, which starts a search by itself,
 * and waits for busquedaTerminada before looking at anything. Later changes to the bench reach the
 * model only through another search or, for backups, another reading of the folder. Those readings
 * run on threads of their own, so the backup tests wait for them explicitly and sometimes occupy
 * the threads to hold an answer back. The parser of the backup status is also fed directly, with
 * plists built byte by byte.
 */
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "EsperaDelModelo.h"
#include "FilaAparte.h"
#include "GrupoComunOcupado.h"
#include "NoFichero.h"

#include "core/CopiaTerminada.h"
#include "core/Modelo.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The two UDIDs also serve as names of backup folders and as part of a settings key, so a test
// that looks for either on disk must use the same constant it connected.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

// Sets only the identity and leaves the other fields at the defaults of IPhoneFalso. Some tests
// lean on those defaults: the first reading is expected to give iPhone14,5, a battery at 80 and
// 64000000000 free bytes.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// A binary plist laid out by hand: `cuerpo` after the header, then the
// trailer: offsets of one byte, references of `anchoRef`, `objetos` objects,
// the top one `raiz`, the offset table at `tabla`.
QByteArray bplist(const QByteArray &cuerpo, int anchoRef, quint64 objetos, quint64 raiz, quint64 tabla)
{
    // Six zero bytes, the two one-byte sizes and three 8-byte numbers make the 32 bytes of the
    // trailer. A body of 11 bytes therefore gives a file of 8 + 11 + 32 = 51.
    QByteArray b = "bplist00" + cuerpo + QByteArray(6, '\0') + char(1) + char(anchoRef);
    // Binary plists are big-endian: the shift goes from 56 bits down to 0, so the high byte is
    // written first.
    for (const quint64 v : {objetos, raiz, tabla})
        for (int i = 7; i >= 0; --i)
            b += char(v >> (8 * i));
    return b;
}

// Keeps the order of the list, so a comparison with the result checks the order of the devices as
// well as which ones are there.
QStringList ids(const QList<Dispositivo> &lista)
{
    QStringList r;
    for (const auto &d : lista)
        r << d.id;
    return r;
}

// The tests look only at whether the app list is empty or how long it is; one app with any content
// is enough to see it kept or dropped.
AppIPhone unaApp()
{
    AppIPhone a;
    a.id = QStringLiteral("es.ejemplo.app");
    a.nombre = QStringLiteral("Ejemplo");
    return a;
}

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so no row sees the
// bench of another. Within a test the order matters: iPhones are connected before the Modelo is
// built, because its constructor already searches.
class PruebaModelo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // Waits for the merge of the search that is under way.
    static void esperarBusqueda(Modelo &m)
    {
        // The spy sees only signals emitted after this line. That works because the search answers
        // through the event loop, which does not turn between starting the search and arriving
        // here. A failed QVERIFY returns from this helper alone: the test that called it goes on,
        // already marked as failed.
        QSignalSpy espia(&m, &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));
    }

    // One whole round: starts a search that does not show as buscando and returns once its result
    // is merged. Tests call it after changing what the bench has connected.
    static void buscar(Modelo &m)
    {
        m.refrescar(true);
        esperarBusqueda(m);
    }

private Q_SLOTS:
    void init()
    {
        // The bench comes first, since the fake tools are installed into it. Only the two tools of
        // the device search are faked here; a test that launches a task adds its own motor.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    }

    // Destroys the bench before the next init. Left to the assignment there, the new bench would
    // be built while the old one was still alive, because make_unique runs before the old pointer
    // is released.
    void cleanup() { banco.reset(); }

    void arrancaSinIPhone()
    {
        banco->conectarIPhones({});
        Modelo m;
        // The constructor alone has started a search, and a visible one: nothing here has called
        // refrescar. No iPhone is selected until that search has been merged.
        QVERIFY(m.buscando());
        QVERIFY(!m.seleccionado());
        esperarBusqueda(m);
        QVERIFY(!m.buscando());
        QVERIFY(m.dispositivos().isEmpty());
        QVERIFY(!m.seleccionado());
    }

    // The argument of refrescar decides whether the search shows: false sets buscando until the
    // merge, true leaves it unset although the search runs and ends with the same signal. Each
    // search is waited for before the next, so that the signal caught belongs to the search just
    // started.
    void buscarVisibleMarcaBuscando()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        m.refrescar(false);
        QVERIFY(m.buscando());
        esperarBusqueda(m);
        QVERIFY(!m.buscando());
        m.refrescar(true);
        QVERIFY(!m.buscando());
        esperarBusqueda(m);
    }

    // Follows the selection through a whole session: the first device listed is taken by default,
    // a pick outlives further searches, and losing the picked device falls back to the first one
    // left or to none.
    void enchufarYDesenchufar()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        Modelo m;
        esperarBusqueda(m);
        QCOMPARE(ids(m.dispositivos()), (QStringList{kA, kB}));
        QCOMPARE(m.seleccionado()->id, kA);
        QCOMPARE(m.seleccionado()->nombre, QStringLiteral("Ana"));

        m.elegir(kB);
        QCOMPARE(m.seleccionado()->id, kB);
        // The apps are set after picking B, since a change of iPhone empties them. Finding one app
        // after the next search shows that a search which finds the same device keeps its data.
        m.ponerApps({unaApp()});
        buscar(m);
        QCOMPARE(m.seleccionado()->id, kB);
        QCOMPARE(m.apps().size(), 1);

        // The selected one goes away: the first one left is selected, apps empty.
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(m);
        QCOMPARE(ids(m.dispositivos()), QStringList{kA});
        QCOMPARE(m.seleccionado()->id, kA);
        QVERIFY(m.apps().isEmpty());

        banco->conectarIPhones({});
        buscar(m);
        QVERIFY(m.dispositivos().isEmpty());
        QVERIFY(!m.seleccionado());
    }

    // One search that cannot read the selected iPhone is enough to remove it from the list, clear
    // the selection and drop its apps. Once it can be read again, it is selected without any pick.
    void seleccionadoIlegibleUnaVez()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        m.ponerApps({unaApp()});
        IPhoneFalso mudo = iphone(kA, QStringLiteral("Ana"));
        mudo.legible = false;
        banco->conectarIPhones({mudo});
        buscar(m);
        QVERIFY(m.dispositivos().isEmpty());
        QVERIFY(!m.seleccionado());
        QVERIFY(m.apps().isEmpty());

        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        buscar(m);
        QCOMPARE(m.seleccionado()->id, kA);
    }

    // The list and the selection treat a partial reading differently. In the list, a field that
    // could not be read keeps its earlier value and a field that could be read takes the new one;
    // the selection shows the gaps.
    void lecturaIncompletaConservaLoAnterior()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        QCOMPARE(m.dispositivos().first().modeloCrudo, QStringLiteral("iPhone14,5"));
        QCOMPARE(m.dispositivos().first().bateria, std::optional<int>(80));

        IPhoneFalso raro = iphone(kA, QStringLiteral("Ana renombrada"));
        raro.tipo.clear();        // ProductType unreadable: "desconocido"
        raro.bateria.clear();     // no battery percentage
        // Text that is no number counts as a field not read, so the list goes on giving the
        // 64000000000 bytes of the first search.
        raro.libres = QStringLiteral("no-es-numero");
        raro.cargando = QStringLiteral("true");
        banco->conectarIPhones({raro});
        buscar(m);
        const Dispositivo &enLista = m.dispositivos().first();
        QCOMPARE(enLista.modeloCrudo, QStringLiteral("iPhone14,5"));
        QCOMPARE(enLista.bateria, std::optional<int>(80));
        QCOMPARE(enLista.libresBytes, std::optional<qint64>(64000000000));
        QCOMPARE(enLista.nombre, QStringLiteral("Ana renombrada"));
        QVERIFY(enLista.cargando);
        // The selection is re-chosen by its UDID and carries the reading as read.
        QCOMPARE(m.seleccionado()->modeloCrudo, QStringLiteral("desconocido"));
        QVERIFY(!m.seleccionado()->bateria);
        QCOMPARE(m.seleccionado()->nombre, QStringLiteral("Ana renombrada"));
    }

    // What was read for one iPhone must not show under another: picking a different one clears the
    // apps, the battery health, the network and the access notice together.
    void cambiarDeIPhoneOlvidaSusDatos()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        Modelo m;
        esperarBusqueda(m);
        m.ponerApps({unaApp()});
        m.ponerBateriaSalud(91);
        m.ponerAvisoAcceso(QStringLiteral("bloqueado"));
        // Left at its defaults, because red() is checked only for holding a value or not.
        InfoRed red;
        m.ponerRed(red);
        m.elegir(kB);
        QVERIFY(m.apps().isEmpty());
        QVERIFY(!m.bateriaSalud());
        QVERIFY(!m.red());
        QVERIFY(!m.avisoAcceso());

        // Picking the same one again keeps what was read for it, but the
        // card always asks for a fresh battery-health reading.
        m.ponerRed(red);
        m.ponerBateriaSalud(88);
        // B is already selected here, so this is a repeated pick: the network stays and only the
        // battery health is dropped.
        m.elegir(kB);
        QVERIFY(m.red());
        QVERIFY(!m.bateriaSalud());
    }

    void eleccionDuranteLaBusqueda()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        Modelo m;
        esperarBusqueda(m);
        QCOMPARE(m.seleccionado()->id, kA);
        // A search started with A selected must not undo the user's pick of B.
        m.refrescar(true);
        // Picked while the search is still on its way: the event loop has not turned since
        // refrescar, so the merge comes after this line and has to respect the selection it finds
        // then.
        m.elegir(kB);
        esperarBusqueda(m);
        QCOMPARE(m.seleccionado()->id, kB);
    }

    // The periodic tick starts no search while a task is running, and starts one again as soon as
    // the task is over. The second half matters: without it, a tick that never searched would pass
    // too.
    void elTicNoBuscaConTareaEnMarcha()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        // Drops the calls made by the constructor's search, so that the counts below belong to the
        // ticks alone.
        banco->olvidarLlamadas();
        QSignalSpy espia(&m, &Modelo::busquedaTerminada);
        banco->instalarFalsos({QStringLiteral("motor")});
        // A motor whose only step is to hang keeps the task running until the test cancels it,
        // whatever the speed of the machine.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{
            {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("colgar"), true}}}}}});
        QVERIFY(m.tarea().lanzarMotorPublico({QStringLiteral("red"), kA}, QStringLiteral("Mirando la red"), false,
                                             [](const Motor::Aviso &) {}, [](int) {}));
        m.tic();
        // Nothing signals that a search did not start, so the test lets the event loop turn for
        // half a second and then checks both the signal and the calls to idevice_id.
        QTest::qWait(500);
        QCOMPARE(espia.count(), 0);
        QVERIFY(banco->llamadas(QStringLiteral("idevice_id")).isEmpty());
        // The tick follows with no turn of the event loop between them, so cancelar has to leave
        // the task free on return; otherwise the tick would be skipped and the wait below would
        // fail.
        m.tarea().cancelar();
        m.tic();
        QVERIFY(esperar(espia));
        // The tick that was held back is not made up for: one call, from the second tick, and not
        // two.
        QCOMPARE(banco->llamadas(QStringLiteral("idevice_id")).size(), 1);
    }

    // A view listens to the model alone, so a change in its task has to come out as cambiado. The
    // count is read with no wait, which asks for the signal before apunta returns.
    void losCambiosDeLaTareaLlegan()
    {
        banco->conectarIPhones({});
        Modelo m;
        esperarBusqueda(m);
        QSignalSpy espia(&m, &Modelo::cambiado);
        m.tarea().apunta(QStringLiteral("una línea"));
        QVERIFY(espia.count() >= 1);
    }

    // --- Folders -------------------------------------------------------

    void nombreDeCarpeta_data()
    {
        // Slashes and control characters turn into hyphens, leading dots go, and a name with
        // nothing left becomes iPhone. With ../../etc, the slashes give ..-..-etc and dropping the
        // first two dots leaves -..-etc, a single harmless component; the dots further in stay.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("carpeta");
        QTest::newRow("barra") << QStringLiteral("Juan/Pedro") << QStringLiteral("Juan-Pedro");
        QTest::newRow("normal") << QStringLiteral("iPhone de Ana") << QStringLiteral("iPhone de Ana");
        QTest::newRow("vacio") << QString() << QStringLiteral("iPhone");
        QTest::newRow("punto") << QStringLiteral(".") << QStringLiteral("iPhone");
        QTest::newRow("dos puntos") << QStringLiteral("..") << QStringLiteral("iPhone");
        QTest::newRow("escalada") << QStringLiteral("../../etc") << QStringLiteral("-..-etc");
        QTest::newRow("oculto") << QStringLiteral(".miniaturas") << QStringLiteral("miniaturas");
        QTest::newRow("control") << QStringLiteral("Ana\nBerta\t") << QStringLiteral("Ana-Berta-");
        QTest::newRow("blancos") << QStringLiteral("   ") << QStringLiteral("iPhone");
    }

    void nombreDeCarpeta()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, carpeta);
        QCOMPARE(Modelo::nombreDeCarpeta(nombre), carpeta);
        // Looks at the expected text, which the line above has just found equal to the result, so
        // it holds for both: the name can never add a level to a path.
        QVERIFY(!carpeta.contains(QLatin1Char('/')));
    }

    void carpetaSinIPhone_data()
    {
        QTest::addColumn<QStringList>("carpetas");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("ana y zoe") << QStringList{QStringLiteral(".miniaturas"), QStringLiteral("Zoe"), QStringLiteral("Ana")}
                                   << QStringLiteral("Ana");
        QTest::newRow("solo ocultas") << QStringList{QStringLiteral(".miniaturas")} << QStringLiteral("iPhone");
        // The order goes by character code, not by alphabet: Z is 90 and a is 97, so Zoe comes
        // before ana.
        QTest::newRow("mayusculas antes") << QStringList{QStringLiteral("ana"), QStringLiteral("Zoe")} << QStringLiteral("Zoe");
        QTest::newRow("nada") << QStringList{} << QStringLiteral("iPhone");
    }

    // With no iPhone, the base is the first visible folder under Brezal, or the name iPhone when
    // there is none. The copies folder is built on that same base.
    void carpetaSinIPhone()
    {
        QFETCH(QStringList, carpetas);
        QFETCH(QString, esperada);
        const QString raiz = banco->home() + QStringLiteral("/Brezal");
        for (const QString &c : carpetas)
            QDir().mkpath(raiz + QLatin1Char('/') + c);
        banco->escribirFichero(raiz + QStringLiteral("/actividad.json"), "[]");
        // A plain file whose name sorts before Ana and Zoe: it would be the one chosen if files
        // counted as folders.
        banco->escribirFichero(raiz + QStringLiteral("/Aaa-fichero"));
        banco->conectarIPhones({});
        Modelo m;
        esperarBusqueda(m);
        QCOMPARE(m.carpetaBase(), raiz + QLatin1Char('/') + esperada);
        QCOMPARE(m.carpetaCopias(), raiz + QLatin1Char('/') + esperada + QStringLiteral("/Copias de seguridad"));
    }

    // The slash in the device's name goes through nombreDeCarpeta, so all its folders hang from
    // the single folder Juan-Pedro.
    void carpetasDelIPhone()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Juan/Pedro"))});
        Modelo m;
        esperarBusqueda(m);
        const QString base = banco->home() + QStringLiteral("/Brezal/Juan-Pedro");
        QCOMPARE(m.carpetaBase(), base);
        QCOMPARE(m.carpetaFotos(), base + QStringLiteral("/Fotos"));
        QCOMPARE(m.carpetaDatos(), base + QStringLiteral("/Mis datos"));
        QCOMPARE(m.carpetaIconos(), base + QStringLiteral("/Iconos de apps"));
        QVERIFY(!m.hayIconos());
        QVERIFY(!QFileInfo::exists(base));   // reading a folder never creates it
        // Writing this file creates the base folder, so it has to come after the check that asking
        // for paths created nothing. Its name starts with a dot and it is still enough for
        // hayIconos.
        banco->escribirFichero(base + QStringLiteral("/Iconos de apps/.oculto"));
        QVERIFY(m.hayIconos());
    }

    // Unlike the other folder getters, this one creates what it returns. The first check that Ana
    // does not exist shows that neither the search nor the model had made it before.
    void carpetaSalida()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        const QString informes = banco->home() + QStringLiteral("/Brezal/Ana/Informes");
        QVERIFY(!QFileInfo::exists(banco->home() + QStringLiteral("/Brezal/Ana")));
        // Made with every folder missing above it, and left there though
        // nothing is written into it; asking again is no error.
        QCOMPARE(m.carpetaSalida(), informes);
        QVERIFY(QFileInfo(informes).isDir());
        QCOMPARE(m.carpetaSalida(), informes);
        QVERIFY(QDir(informes).isEmpty());

        // A file where the folder should be: the location all the same, and
        // the writer finds out.
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        // With a plain file called Berta, no folder can be created beneath it. The file is also
        // still there at the end: it is not removed to make room.
        banco->escribirFichero(banco->home() + QStringLiteral("/Brezal/Berta"), "no soy carpeta");
        buscar(m);
        m.elegir(kB);
        QCOMPARE(m.carpetaSalida(), banco->home() + QStringLiteral("/Brezal/Berta/Informes"));
        QVERIFY(QFileInfo(banco->home() + QStringLiteral("/Brezal/Berta")).isFile());
    }

    // The chosen photo folder is stored under a key that ends in the UDID, so each iPhone has its
    // own. What is stored and what is used can differ: the choice counts only while its folder
    // exists.
    void carpetaDeFotosElegida()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        const QString disco = banco->raiz() + QStringLiteral("/disco/Fotos");
        QSignalSpy espia(&m, &Modelo::cambiado);
        m.ponerCarpetaFotos(disco);
        QVERIFY(espia.count() >= 1);
        QCOMPARE(QSettings().value(QStringLiteral("carpetaFotos-") + kA).toString(), disco);
        QVERIFY(!m.carpetaFotosEsLaDeSiempre());
        // The disk is not mounted: the default folder stands in, the choice stays.
        QCOMPARE(m.carpetaFotos(), m.carpetaBase() + QStringLiteral("/Fotos"));
        // Creating the folder is enough, with no search or signal between: carpetaFotos looks at
        // the disk each time it is asked.
        QDir().mkpath(disco);
        QCOMPARE(m.carpetaFotos(), disco);
        m.volverACarpetaPorDefecto();
        QVERIFY(m.carpetaFotosEsLaDeSiempre());
        QCOMPARE(m.carpetaFotos(), m.carpetaBase() + QStringLiteral("/Fotos"));
    }

    void carpetaParaIA_data()
    {
        QTest::addColumn<int>("recuperadas");
        QTest::addColumn<int>("fotos");
        QTest::addColumn<bool>("ganaRecuperadas");
        // The recovered photos win only with strictly more files: 6 against 5 does it, 5 against 5
        // does not. With 0 and 0 the loops write nothing, and the usual folder is still the
        // answer.
        QTest::newRow("empate") << 5 << 5 << false;
        QTest::newRow("mas recuperadas") << 6 << 5 << true;
        QTest::newRow("sin carpetas") << 0 << 0 << false;
        QTest::newRow("solo recuperadas") << 1 << 0 << true;
    }

    void carpetaParaIA()
    {
        QFETCH(int, recuperadas);
        QFETCH(int, fotos);
        QFETCH(bool, ganaRecuperadas);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        // The recovered files have names that begin with a dot, so the row of 6 against 5 passes
        // only if hidden files are counted.
        for (int i = 0; i < recuperadas; ++i)
            banco->escribirFichero(m.carpetaBase() + QStringLiteral("/Fotos recuperadas/.f%1").arg(i));
        for (int i = 0; i < fotos; ++i)
            banco->escribirFichero(m.carpetaFotos() + QStringLiteral("/f%1.jpg").arg(i));
        QCOMPARE(m.carpetaFotosParaIA(),
                 ganaRecuperadas ? m.carpetaBase() + QStringLiteral("/Fotos recuperadas") : m.carpetaFotos());
    }

    // The UDID is taken from the name of a folder inside the copies folder. Neither a file with a
    // long name nor a folder with a name of 12 characters counts; the folder with 40 does.
    void udidDeLaCopia()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        QVERIFY(!m.udidDeLaCopia());
        banco->escribirFichero(m.carpetaCopias() + QStringLiteral("/.DS_Store_de_un_disco_largo"));
        QDir().mkpath(m.carpetaCopias() + QStringLiteral("/corta-13-car"));
        QVERIFY(!m.udidDeLaCopia());
        const QString udid = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        QDir().mkpath(m.carpetaCopias() + QLatin1Char('/') + udid);
        QCOMPARE(m.udidDeLaCopia(), std::optional<QString>(udid));
    }

    // Three outcomes have to stay apart: finished, not finished and damaged. A row with danado set
    // expects no finished backup either, and a finished one may still lack its date.
    void estadoDeLaCopia_data()
    {
        QTest::addColumn<QByteArray>("plist");
        QTest::addColumn<bool>("hecha");
        QTest::addColumn<QDateTime>("fecha");   // invalid: none in the status
        QTest::addColumn<bool>("danado");       // a plist in neither format
        // Fixed and in UTC, so the XML and the binary rows can expect the same instant in any time
        // zone.
        const QDateTime cuando(QDate(2026, 12, 1), QTime(10, 30), QTimeZone::utc());
        QTest::newRow("xml terminada") << CopiaDePrueba::estado(QStringLiteral("finished"), cuando) << true << cuando << false;
        QTest::newRow("xml a medias") << CopiaDePrueba::estado(QStringLiteral("uploading"), cuando) << false << QDateTime() << false;
        // The backup tool compares the state alone: finished with no Date is made.
        QTest::newRow("xml terminada sin fecha")
            << CopiaDePrueba::estado(QStringLiteral("finished"), QDateTime()) << true << QDateTime() << false;
        // Both written by Python's plistlib in the binary format.
        QTest::newRow("binaria terminada")
            << QByteArray::fromHex("62706c6973743030d60102030405060708090a0b0c5b4261636b7570537461746554446174655c497346"
                                   "756c6c4261636b75705d536e617073686f74537461746554555549445756657273696f6e536e657733"
                                   "41c85f6c94000000095866696e69736865645341424353332e33081521263341464e525b5c65690000"
                                   "000000000101000000000000000d0000000000000000000000000000006d")
            << true << cuando << false;
        QTest::newRow("binaria a medias")
            << QByteArray::fromHex("62706c6973743030d60102030405060708090a0b0c5b4261636b7570537461746554446174655c497346"
                                   "756c6c4261636b75705d536e617073686f74537461746554555549445756657273696f6e536e657733"
                                   "41c85f6c94000000085975706c6f6164696e675341424353332e33081521263341464e525b5c666a00"
                                   "00000000000101000000000000000d0000000000000000000000000000006e")
            << false << QDateTime() << false;
        QTest::newRow("binaria cortada")
            << QByteArray::fromHex("62706c6973743030d60102030405060708090a0b0c5b4261636b7570537461746554446174655c4973")
            << false << QDateTime() << true;
        QTest::newRow("vacía") << QByteArray() << false << QDateTime() << true;
        // 51 bytes: a top dictionary that claims 2^63 entries, whose
        // references (2·2^63 bytes of them) would wrap to none.
        QTest::newRow("diccionario de 2^63 entradas")
            << bplist(QByteArray::fromHex("df138000000000000000") + '\x08', 1, 1, 0, 18) << false << QDateTime() << true;
        // The same wrap by another route: 2 references for each of 2^62 entries, at 2 bytes each,
        // are 2^64 bytes, which is 0 in 64 bits.
        QTest::newRow("diccionario de 2^62 entradas de dos bytes")
            << bplist(QByteArray::fromHex("df134000000000000000") + '\x08', 2, 1, 0, 18) << false << QDateTime() << true;
        // The offset table claimed 1 byte before the file (2^64 - 1), which
        // wraps to its start: the objects' offsets would be read from the
        // header and the bytes after it, where a finished status is laid.
        QByteArray envuelta = QByteArray::fromHex("0c1a2328") + "\x5dSnapshotState" + "\x58" "finished" + "\x54" "Date"
                              + QByteArray::fromHex("3341c85f6c94000000");
        // The top object is number 1, so with the table at 2^64 - 1 its entry falls on byte 0 of
        // the file, the letter b, which is 98. The padding puts the dictionary exactly at offset
        // 98, counting the 8 bytes of the header; one byte more or less and a wrapping reader
        // would fail for some other reason.
        envuelta += QByteArray(98 - 8 - envuelta.size(), '\0') + QByteArray::fromHex("d2090b0a0c");
        QTest::newRow("tabla de posiciones antes del fichero")
            << bplist(envuelta, 1, 13, 1, ~quint64(0)) << false << QDateTime() << true;
        // The explicit length takes 40 bytes: the header and as many bytes as a trailer has, all
        // 0xff, so every size, count and position in it reads as the largest possible.
        QTest::newRow("basura") << QByteArray("bplist00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                                              "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                                              "\xff\xff\xff\xff\xff\xff\xff\xff", 40)
                                << false << QDateTime() << true;
        // XML that is no plist, or a plist cut short: damaged, not "not finished".
        QTest::newRow("xml de otra cosa")
            << QByteArray("<?xml version=\"1.0\"?><dict><key>SnapshotState</key><string>finished</string></dict>")
            << false << QDateTime() << true;
        // Cuts a status that is valid when whole, so the damage comes from the missing end and not
        // from what it says.
        QTest::newRow("xml cortado") << CopiaDePrueba::estado(QStringLiteral("finished"), cuando).left(200) << false
                                     << QDateTime() << true;
    }

    void estadoDeLaCopia()
    {
        // A count the reader trusted would keep it reading for ever.
        FILA_APARTE();
        QFETCH(QByteArray, plist);
        QFETCH(bool, hecha);
        QFETCH(QDateTime, fecha);
        QFETCH(bool, danado);
        // The result has two levels: an empty terminada means not finished, while one that holds
        // an invalid date means finished with no date given. That is why has_value is compared
        // first and the date only when there is one.
        const auto leida = CopiaTerminada::deEstado(plist);
        QCOMPARE(leida.danado, danado);
        QCOMPARE(leida.terminada.has_value(), hecha);
        if (leida.terminada)
            QCOMPARE(*leida.terminada, fecha);
    }

    void estadoConMuchasReferencias_data()
    {
        QTest::addColumn<QByteArray>("clave");   // the one string every key of the top dictionary is
        QTest::addColumn<bool>("hecha");
        // As a hostile file has it: every key leads to one long string.
        QTest::newRow("clave larga") << QByteArray(60000, 'k') << false;
        // Every key is the one looked for, and every value "finished".
        QTest::newRow("clave buscada") << QByteArray("SnapshotState") << true;
    }

    // A file of many keys that all lead to one object: the reading looks at
    // each byte of the file a few times at most, never at the object's
    // characters once for every key that leads to it.
    void estadoConMuchasReferencias()
    {
        // The file is put together here because bplist writes offsets of one byte, and these
        // positions go far beyond 255.
        QFETCH(QByteArray, clave);
        QFETCH(bool, hecha);
        // Objects: 0 the top dictionary, 1 the key (UTF-16), 2 "finished".
        constexpr int kEntradas = 60000;
        QByteArray cuerpo;
        cuerpo += char(0xDF);
        cuerpo += char(0x12);   // a 4-byte count follows
        for (int i = 3; i >= 0; --i)
            cuerpo += char(kEntradas >> (8 * i));
        // All the key references come first and then all the value references, as the format asks:
        // 60000 bytes that name object 1 and 60000 that name object 2.
        cuerpo += QByteArray(kEntradas, '\x01') + QByteArray(kEntradas, '\x02');
        // The body has no header yet, hence the 8. Here it is 8 + 6 + 120000 = 120014; with the
        // long key, the value then starts at 120014 + 6 + 120000 = 240020.
        const qsizetype posClave = 8 + cuerpo.size();
        cuerpo += char(0x6F);
        cuerpo += char(0x12);
        // The count is of characters, not bytes: each one takes two bytes in UTF-16, so the text
        // is twice as long as this number.
        for (int i = 3; i >= 0; --i)
            cuerpo += char(clave.size() >> (8 * i));
        // The zero goes first because the format's UTF-16 is big-endian. It is enough for these
        // keys, which are plain ASCII.
        for (const char ch : clave) {
            cuerpo += '\0';
            cuerpo += ch;
        }
        const qsizetype posValor = 8 + cuerpo.size();
        // Two literals, because the f of finished is a hexadecimal digit and would be taken into
        // the escape.
        cuerpo += "\x58" "finished";
        const qsizetype tabla = 8 + cuerpo.size();
        for (const qsizetype pos : {qsizetype(8), posClave, posValor})
            for (int i = 3; i >= 0; --i)
                cuerpo += char(pos >> (8 * i));
        // Offsets of four bytes, since the positions pass 65535, and references of one byte, since
        // there are only three objects.
        QByteArray plist = "bplist00" + cuerpo + QByteArray(6, '\0') + char(4) + char(1);
        for (const quint64 v : {quint64(3), quint64(0), quint64(tabla)})
            for (int i = 7; i >= 0; --i)
                plist += char(v >> (8 * i));
        // Starts at an impossible value, so a reader that never filled in the count would fail the
        // check for zero or more.
        qint64 trabajo = -1;
        const auto leida = CopiaTerminada::deEstado(plist, &trabajo);
        QVERIFY(!leida.danado);
        QCOMPARE(leida.terminada.has_value(), hecha);
        // The limit grows with the file, not with entries times key length. With the long key the
        // file has 240073 bytes, so at most 720219 may be looked at.
        QVERIFY2(trabajo >= 0 && trabajo <= 3 * plist.size(),
                 qPrintable(QStringLiteral("%1 bytes mirados de %2").arg(trabajo).arg(plist.size())));
    }

    void edadDeLaCopia_data()
    {
        QTest::addColumn<qint64>("horas");
        QTest::addColumn<QString>("fichero");   // what the backup folder holds
        QTest::addColumn<int>("dias");          // -1: no backup
        QTest::addColumn<QString>("aviso");
        const QString ninguna = QStringLiteral("No tienes ninguna copia de seguridad de este iPhone. Si se pierde o se "
                                               "rompe, pierdes mensajes, WhatsApp, contactos y notas.");
        // Ages are whole days rounded down: 47 hours are 1 day, and 13 days and 23 hours are still
        // 13. The warning starts at exactly 14, so these two rows stand on either side of the
        // limit.
        QTest::newRow("23 horas") << qint64(23) << QStringLiteral("Manifest.db") << 0 << QString();
        QTest::newRow("47 horas") << qint64(47) << QStringLiteral("Manifest.db") << 1 << QString();
        QTest::newRow("13 dias y 23 horas") << qint64(13 * 24 + 23) << QStringLiteral("Manifest.db") << 13 << QString();
        QTest::newRow("14 dias") << qint64(14 * 24) << QStringLiteral("Manifest.db") << 14
                                 << QStringLiteral("La última copia de seguridad es de hace 14 días.");
        // The tool writes Info.plist at every attempt, before the iPhone answers.
        QTest::newRow("solo Info.plist") << qint64(1) << QStringLiteral("Info.plist") << -1 << ninguna;
        QTest::newRow("terminada hace 20 dias") << qint64(20 * 24) << QStringLiteral("terminada") << 20
                                                << QStringLiteral("La última copia de seguridad es de hace 20 días.");
        QTest::newRow("a medias") << qint64(1) << QStringLiteral("a medias") << -1 << ninguna;
        // Without a Date, the status counts from when the iPhone wrote it.
        QTest::newRow("terminada sin fecha hace 20 dias") << qint64(20 * 24) << QStringLiteral("terminada sin fecha") << 20
                                                          << QStringLiteral("La última copia de seguridad es de hace 20 días.");
    }

    // Checks the empty folder first and then the same model after the files appear, so every row
    // also covers the change from no backup to what it describes.
    void edadDeLaCopia()
    {
        QFETCH(qint64, horas);
        QFETCH(QString, fichero);
        QFETCH(int, dias);
        QFETCH(QString, aviso);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        QCOMPARE(m.avisoCopia().value_or(QString()),
                 QStringLiteral("No tienes ninguna copia de seguridad de este iPhone. Si se pierde o se rompe, "
                                "pierdes mensajes, WhatsApp, contactos y notas."));
        const QString copia = m.carpetaCopias() + QLatin1Char('/') + kA;
        // Counted back from the bench's clock, which the model's ages are expected to follow: 47
        // hours are 169200 seconds before it.
        const QDateTime cuando = banco->hora().addSecs(-horas * 3600);
        if (fichero == QLatin1String("terminada") || fichero == QLatin1String("a medias")) {
            // The files of the attempt are all new; only the status tells.
            for (const char *f : {"/Info.plist", "/Manifest.db"})
                banco->escribirFichero(copia + QLatin1String(f));
            banco->escribirFichero(copia + QStringLiteral("/Status.plist"),
                                   CopiaDePrueba::estado(fichero == QLatin1String("terminada") ? QStringLiteral("finished")
                                                                                    : QStringLiteral("uploading"),
                                             cuando));
        } else if (fichero == QLatin1String("terminada sin fecha")) {
            for (const char *f : {"/Info.plist", "/Manifest.db"})
                banco->escribirFichero(copia + QLatin1String(f));
            banco->escribirFichero(copia + QStringLiteral("/Status.plist"),
                                   CopiaDePrueba::estado(QStringLiteral("finished"), QDateTime()));
            // Set after the writing, which would otherwise leave the file with the time of the
            // write. Manifest.db stays new, so the 20 days can only come from the status file.
            banco->ponerFechaModificacion(copia + QStringLiteral("/Status.plist"), cuando);
        } else {
            // In the remaining rows, the column is the file's own name and its modification time
            // is the only date there is.
            banco->escribirFichero(copia + QLatin1Char('/') + fichero);
            banco->ponerFechaModificacion(copia + QLatin1Char('/') + fichero, cuando);
        }
        // The model answers from its last reading, so the files just written do not count until
        // another one has finished.
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        QCOMPARE(m.diasDesdeLaCopia(), dias < 0 ? std::nullopt : std::optional<int>(dias));
        QCOMPARE(m.avisoCopia().value_or(QString()), aviso);
    }

    void estadoQueNoSeLee_data()
    {
        QTest::addColumn<int>("que");          // a NoFichero::Clase, or -1: the bytes below
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("porQue");
        // Both the links and the pipe get the same reason: a link is judged by what it leads to.
        for (const auto que : {NoFichero::tuberia, NoFichero::enlaceACeros, NoFichero::enlaceATuberia})
            QTest::newRow(NoFichero::nombre(que)) << int(que) << QByteArray() << QStringLiteral("no es un archivo normal");
        QTest::newRow(NoFichero::nombre(NoFichero::disperso))
            << int(NoFichero::disperso) << QByteArray() << QStringLiteral("es demasiado grande");
        // A plist in neither format beside a Manifest.db is no backup it
        // could tell of: damaged, not none.
        QTest::newRow("dañado") << -1 << bplist(QByteArray::fromHex("df138000000000000000") + '\x08', 1, 1, 0, 18)
                                << QStringLiteral("está dañado");
        // The word finished survives the cut of the last 30 bytes, so a reader that merely looked
        // for that text would take this for a backup.
        QTest::newRow("dañado con «finished» dentro")
            << -1 << CopiaDePrueba::estado(QStringLiteral("finished"), QDateTime::currentDateTimeUtc()).chopped(30)
            << QStringLiteral("está dañado");
    }

    // Whatever lies in the backup folder under the status's name, the model
    // reads it without waiting or filling memory, and says it could not: the
    // backup is then not known, which is not "no backup".
    void estadoQueNoSeLee()
    {
        FILA_APARTE();
        QFETCH(int, que);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, porQue);
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad/") + kA;
        // A Manifest.db alone is enough for a dated backup in other tests. Here it must not stand
        // in for the status: the model may not fall back on its date.
        banco->escribirFichero(carpeta + QStringLiteral("/Manifest.db"));
        const QString estado = carpeta + QStringLiteral("/Status.plist");
        if (que < 0)
            banco->escribirFichero(estado, bytes);
        else
            QVERIFY(NoFichero::poner(estado, NoFichero::Clase(que)));
        // Built once the status is in place, so the first reading of the folder already meets it.
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        QVERIFY(m.seleccionado());
        QVERIFY(!m.fechaDeLaUltimaCopia());
        const QString dicho = QStringLiteral("No he podido leer el estado de la copia de seguridad (%1): %2.").arg(estado, porQue);
        QCOMPARE(m.avisoCopia().value_or(QString()), dicho);
        const Modelo::EstadoCopia copia = m.estadoDeLaCopia();
        QCOMPARE(copia.sinSaber, std::optional<QString>(dicho));
        // Failing to read is an answer of its own: the reading is over, so it is no longer
        // pending, and it does not turn into having no backup.
        QVERIFY(!copia.porLeer && !copia.ninguna());
    }

    // Between an iPhone's pick and the answer of its backup folder's
    // reading, held as a disk that takes its time holds it, the backup is
    // not known: no warning of none and no age. So again for another
    // iPhone picked later, whatever was read for the one before.
    void entreLaEleccionYLaLectura()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        const QString copia = banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad/") + kA;
        banco->escribirFichero(copia + QStringLiteral("/Manifest.db"));
        banco->escribirFichero(copia + QStringLiteral("/Status.plist"),
                               CopiaDePrueba::estado(QStringLiteral("finished"), banco->hora().addSecs(-3600)));
        // Shared by both halves of the test. A failed check returns from the lambda only, and the
        // test goes on from the call.
        auto mirarQueNoSeSabe = [](const Modelo &m) {
            const Modelo::EstadoCopia e = m.estadoDeLaCopia();
            QVERIFY(e.porLeer);
            QCOMPARE(e.sinSaber, std::optional<QString>(Modelo::kMirandoLaCopia));
            QVERIFY(!e.ninguna());
            QCOMPARE(m.diasDesdeLaCopia(), std::optional<int>());
            QCOMPARE(m.avisoCopia(), std::optional<QString>());
        };
        // Taken before the model exists, because the merge of its first search asks for the
        // reading. Only with every thread busy, which lleno confirms, is the state before the
        // answer certain to last while it is looked at.
        auto disco = std::make_unique<GrupoComunOcupado>(&Modelo::hilosDeCopias());
        QVERIFY(disco->lleno());
        Modelo m;
        // The search ends although these threads are held, so it does not depend on them: a slow
        // backup disk does not delay the list of devices.
        esperarBusqueda(m);
        QCOMPARE(m.seleccionado().value_or(Dispositivo()).id, kA);
        mirarQueNoSeSabe(m);
        // Has to come before the wait: until the threads are free, the reading cannot run and
        // copiasLeidas would have nothing to find.
        disco->soltar();
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        QCOMPARE(m.diasDesdeLaCopia(), std::optional<int>(0));
        QVERIFY(!m.estadoDeLaCopia().sinSaber);
        QCOMPARE(m.avisoCopia(), std::optional<QString>());

        disco = std::make_unique<GrupoComunOcupado>(&Modelo::hilosDeCopias());
        QVERIFY(disco->lleno());
        // Ana's backup has been read by now, so an age of 0 days left over from her would show
        // here if the pick did not clear it.
        m.elegir(kB);
        QCOMPARE(m.seleccionado().value_or(Dispositivo()).id, kB);
        mirarQueNoSeSabe(m);
        disco->soltar();
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        // Only now, with the folder read and nothing found for Berta, may the model say that there
        // is no backup.
        QVERIFY(m.estadoDeLaCopia().ninguna());
        QVERIFY(m.avisoCopia().value_or(QString()).startsWith(QStringLiteral("No tienes ninguna copia")));
    }

    // Looks of routine (each device search asks for one) while a reading of
    // the same folder is on its way, held as by a slow disk, wait for that
    // reading instead of queueing one more: the status is opened once.
    void lecturasNoSeAmontonan()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        const QString estado = banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad/") + kA + QStringLiteral("/Status.plist");
        banco->escribirFichero(estado, CopiaDePrueba::estado(QStringLiteral("finished"), banco->hora().addSecs(-3600)));
        Modelo m;
        esperarBusqueda(m);
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        // Lets every earlier reading end before the watch is set, so that none of their openings
        // is counted.
        QVERIFY(EsperaDelModelo::enCalma(m));

        // Not blocking, so the loop that drains the events ends when the queue is empty instead of
        // waiting for another one.
        const int vigia = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(vigia >= 0);
        const auto cerrar = qScopeGuard([vigia] { ::close(vigia); });
        // Closes are watched too: the system folds an event into the unread one
        // before it when they are alike.
        QVERIFY(inotify_add_watch(vigia, QFile::encodeName(estado).constData(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0);
        {
            // Held for this block only: leaving it lets the threads go, and by then all four
            // requests have been made.
            GrupoComunOcupado disco(&Modelo::hilosDeCopias());
            QVERIFY(disco.lleno());
            // The first request is the one that gets queued; the three of routine after it find it
            // on its way.
            m.mirarCopias();
            // As each device search asks after its merge.
            for (int i = 0; i < 3; ++i)
                m.mirarCopias({}, false);
        }
        QVERIFY(EsperaDelModelo::enCalma(m));
        int aperturas = 0;
        // The kernel writes whole records here, and they are read in place through a pointer, so
        // the buffer needs the alignment of inotify_event.
        alignas(inotify_event) char datos[4096];
        // One read can bring several records. Each is as long as its fixed part plus the len bytes
        // that follow, so the step has to be worked out from the record itself.
        for (ssize_t n; (n = ::read(vigia, datos, sizeof datos)) > 0;) {
            for (char *p = datos; p < datos + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                aperturas += (reinterpret_cast<inotify_event *>(p)->mask & IN_OPEN) != 0;
        }
        // One opening for four requests. Zero would be wrong too: the reading that was waiting
        // still has to happen.
        QCOMPARE(aperturas, 1);
        QCOMPARE(m.diasDesdeLaCopia(), std::optional<int>(0));
    }

    // A backup belongs to the iPhone whose UDID names its folder. Berta's lies inside Ana's copies
    // folder and is only a day old, and Ana is still told that she has none.
    void laCopiaDeOtroIPhoneNoCuenta()
    {
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        const QString ajena = m.carpetaCopias() + QLatin1Char('/') + kB + QStringLiteral("/Manifest.db");
        banco->escribirFichero(ajena);
        banco->ponerFechaModificacion(ajena, banco->hora().addDays(-1));
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        QVERIFY(!m.fechaDeLaUltimaCopia());
        QVERIFY(m.avisoCopia());

        // With no iPhone, the latest of every backup in the folder stands.
        banco->conectarIPhones({});
        buscar(m);
        // With nothing connected, the base is the first visible folder under Brezal, so Ana's
        // copies are the ones looked at.
        QDir().mkpath(banco->home() + QStringLiteral("/Brezal/Ana"));
        const QString otra = banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad/") + kA + QStringLiteral("/Manifest.db");
        banco->escribirFichero(otra);
        banco->ponerFechaModificacion(otra, banco->hora().addDays(-5));
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        // Two backups lie there now, Berta's of 1 day ago and Ana's of 5: the newer one gives the
        // age, whoever it belongs to.
        QCOMPARE(m.diasDesdeLaCopia(), std::optional<int>(1));
        QVERIFY(!m.avisoCopia());   // no iPhone selected: no warning
    }

    void udidHostilNoSaleDeLaCarpeta()
    {
        banco->conectarIPhones({iphone(QStringLiteral("../../../../fuera/del/todo"), QStringLiteral("Ana"))});
        Modelo m;
        esperarBusqueda(m);
        QVERIFY(m.seleccionado());
        const QString fuera = banco->home() + QStringLiteral("/fuera/del/todo/Manifest.db");
        banco->escribirFichero(fuera);
        QVERIFY(EsperaDelModelo::copiasLeidas(m));
        QVERIFY(!m.fechaDeLaUltimaCopia());
    }
};

// Runs with a QCoreApplication, which gives the event loop the signals and waits need and asks for
// no display. The .moc file is included after the class because a Q_OBJECT class declared in a
// .cpp has its generated code compiled along with it.
QTEST_GUILESS_MAIN(PruebaModelo)
#include "tst_modelo.moc"
