/*
 * Runs the updater end to end against a local test server and an install folder built on the test
 * bench. Checking reads a manifest and settles on a state; installing downloads a zip, compares
 * its SHA-256, unpacks and inspects it, asks leave to quit, then starts a script and quits. The
 * last two actions are replaced by recorders, so a test can see what would have run without being
 * closed. Much of the rest feeds in bad manifests, addresses and packages and checks the message,
 * that nothing was started and that no files are left over. Server, bench and install folder are
 * rebuilt around each test.
 */
#include "Banco.h"
#include "ServidorPrueba.h"
#include "ZipDePrueba.h"

#include "platform/Entorno.h"
#include "updates/Actualizador.h"
#include "updates/Desempaquetar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entrada = ZipDePrueba::Entrada;

QByteArray hacerZip(const QList<Entrada> &entradas)
{
    return ZipDePrueba::hacer(entradas);
}

// The content of the packaged program. The install test reads the unpacked file back and compares
// it with this, byte for byte.
const QByteArray kPrograma = "#!/bin/sh\necho nueva\n";

QList<Entrada> copiaBuena()
{
    return ZipDePrueba::copiaBuena(kPrograma);
}

// Gives the digest as lowercase hex. The install test also offers it in uppercase, as both must be
// accepted.
QString sha(const QByteArray &datos)
{
    return QString::fromLatin1(QCryptographicHash::hash(datos, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Each test gets its own server and install folder from init(). Tests that need a missing server
// destroy it themselves, which cleanup() tolerates because resetting an empty pointer does
// nothing.
class PruebaActualizador : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<ServidorPrueba> servidor;
    // Root of the pretend installation. The updater learns of it through the executable path set
    // in init(), and the script must receive it as the folder to replace.
    QString instalada;

    // An updater whose script and quitting are only recorded.
    struct Vigilado
    {
        Actualizador a;
        // One list per launch, program first and then its arguments: 0 the shell, 1 the script, 2
        // this process's id, 3 the installed folder, 4 the new copy, 5 the work folder.
        QList<QStringList> lanzados;
        // Whether the script was handed the update folder, open, to hold.
        QList<bool> conCarpetaAbierta;
        int salidas = 0;
        // Set to true to make the recorded launch report failure. The call is still noted in the
        // lists.
        bool lanzadorFalla = false;
        Vigilado()
        {
            // The callbacks hold this object's address, so it must stay where it was built and
            // outlive any attempt in progress.
            a.ponerLanzador([this](const QString &programa, const QStringList &args, int heredado) {
                lanzados.append(QStringList{programa} + args);
                // The descriptor has to be tested here, during the call, as the updater may close
                // its own end afterwards. F_GETFD fails on a closed descriptor, so a stale number
                // does not pass as an open folder.
                conCarpetaAbierta.append(heredado >= 0 && ::fcntl(heredado, F_GETFD) >= 0);
                return !lanzadorFalla;
            });
            a.ponerAlSalir([this] { ++salidas; });
        }
    };

    // Puts the zip on the server and returns a manifest that points to it. The hash is passed in
    // separately so that a test can offer a wrong or empty one. The fields go in the order
    // version, address, notes, hash, minMac and date.
    Actualizador::Manifiesto ofrecer(const QByteArray &zip, const QString &hash)
    {
        servidor->responder(QStringLiteral("/brezal.zip"), {200, zip, "application/zip"});
        return {QStringLiteral("9.9"), servidor->url(QStringLiteral("/brezal.zip")), {}, hash, {}, {}};
    }

    // An attempt ends in one of two ways: refused, when it stops downloading, or handed over, when
    // it quits. Both are needed, since a successful attempt keeps its last phase. On a timeout the
    // macro returns from this helper alone, so the caller goes on to its own checks.
    static void esperarFin(Vigilado &v)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!v.a.descargando() || v.salidas > 0, 10000);
    }

    // What an attempt left in the private folder and in the work folder on disk.
    QStringList restosEnPrivado() const
    {
        // Hidden entries are not listed. Both folders are read because an attempt may use either,
        // and an empty result means it cleaned up after itself.
        return QDir(Entorno::temporalPrivado()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
               + QDir(Entorno::temporalEnDisco()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        servidor = std::make_unique<ServidorPrueba>();
        // A folder of Brezal's own, as its install marks it.
        instalada = banco->raiz() + QStringLiteral("/brezal");
        // These three files are what makes the folder installable: the program, its resources and
        // the mark. carpetaQueNoEsSoloDeBrezal() spoils the mark or the resources and expects a
        // refusal.
        banco->escribirFichero(instalada + QStringLiteral("/bin/brezal"), "#!/bin/sh\n");
        banco->escribirFichero(instalada + QStringLiteral("/share/brezal/logo.png"), "png");
        banco->escribirFichero(instalada + QLatin1Char('/') + Actualizador::marcaCarpetaPropia(), "");
        // Must come after the bench is made, because the path lies inside it.
        Entorno::ponerEjecutable(instalada + QStringLiteral("/bin/brezal"));
    }

    void cleanup()
    {
        servidor.reset();
        banco.reset();
    }

    void esMasNueva_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("nueva");
        // Versions compare piece by piece as numbers, so 10 beats 9, and missing pieces count as
        // 0, so 1.2 equals 1.2.0.
        QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << true;
        QTest::newRow("1.9 < 1.10") << "1.9" << "1.10" << false;
        QTest::newRow("1.2.1 > 1.2") << "1.2.1" << "1.2" << true;
        QTest::newRow("1.2 = 1.2.0") << "1.2" << "1.2.0" << false;
        QTest::newRow("1.2.0 = 1.2") << "1.2.0" << "1.2" << false;
        QTest::newRow("2 > 1.99.99") << "2" << "1.99.99" << true;
        // A piece that is not a plain number counts as 0 as a whole: 1.2a becomes 1.0, which is
        // older than 1.1.
        QTest::newRow("1.2a cuenta 0") << "1.2a" << "1.1" << false;
        QTest::newRow("2.0-beta = 2.0") << "2.0-beta" << "2.0" << false;
        // Empty pieces are dropped, not read as 0. 1..3 becomes 1.3 and beats 1.2, whereas 1.0.3
        // would not.
        QTest::newRow("1..3 es 1.3") << "1..3" << "1.2" << true;
        QTest::newRow("vacío = 0") << "" << "0" << false;
        QTest::newRow("0.0.1 > vacío") << "0.0.1" << "" << true;
        QTest::newRow("signo") << "1.-1" << "1.0" << false;
        // The number does not fit in 64 bits, so it counts as 0 and loses to 1. It must neither
        // wrap round nor be cut to the largest value.
        QTest::newRow("fuera de 64 bits cuenta 0") << "99999999999999999999" << "1" << false;
    }

    void esMasNueva()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, nueva);
        QCOMPARE(Actualizador::esMasNueva(a, b), nueva);
    }

    void manifiesto_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valido");
        // The unknown key is ignored. Version, address, notes and hash are strings, while minMac
        // and the date may be absent; the rows below break these rules one at a time.
        QTest::newRow("completo") << QByteArray("{\"version\":\"1.4\",\"url\":\"u\",\"notas\":\"n\",\"sha256\":\"ab\",\"minMac\":\"13\",\"fecha\":\"hoy\",\"otra\":1}") << true;
        QTest::newRow("minMac nulo, sin fecha") << QByteArray("{\"version\":\"1.4\",\"url\":\"u\",\"notas\":\"\",\"sha256\":\"ab\",\"minMac\":null}") << true;
        QTest::newRow("sin sha256") << QByteArray("{\"version\":\"1.4\",\"url\":\"u\",\"notas\":\"\"}") << false;
        QTest::newRow("versión numérica") << QByteArray("{\"version\":1.4,\"url\":\"u\",\"notas\":\"\",\"sha256\":\"ab\"}") << false;
        // Keys are matched by exact case, so this manifest has no version.
        QTest::newRow("clave en mayúsculas") << QByteArray("{\"Version\":\"1.4\",\"url\":\"u\",\"notas\":\"\",\"sha256\":\"ab\"}") << false;
        QTest::newRow("fecha numérica") << QByteArray("{\"version\":\"1.4\",\"url\":\"u\",\"notas\":\"\",\"sha256\":\"ab\",\"fecha\":3}") << false;
        QTest::newRow("lista") << QByteArray("[\"version\"]") << false;
        QTest::newRow("no JSON") << QByteArray("<html>") << false;
    }

    void manifiesto()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valido);
        const auto m = Actualizador::Manifiesto::desdeJson(json);
        QCOMPARE(m.has_value(), valido);
        // Writing, reading and writing again must give the same bytes, so a stored manifest does
        // not drift.
        if (m)
            QCOMPARE(Actualizador::Manifiesto::desdeJson(m->aJson())->aJson(), m->aJson());
    }

    void manifiestoEscritoEnOrdenSinNulos()
    {
        // An absent minMac is left out instead of written as null, keys keep a fixed order,
        // accents and quotes stay as UTF-8, and the line break is escaped.
        const Actualizador::Manifiesto m{QStringLiteral("1.4"), QStringLiteral("https://x/a.zip"),
                                         QStringLiteral("«Notas»\n"), QStringLiteral("ab"), std::nullopt,
                                         QStringLiteral("2026-09-01")};
        QCOMPARE(m.aJson(), QByteArray("{\"version\":\"1.4\",\"url\":\"https://x/a.zip\",\"notas\":\"«Notas»\\n\",\"sha256\":\"ab\",\"fecha\":\"2026-09-01\"}"));
    }

    void estadosIguales()
    {
        using E = Actualizador::Estado;
        Actualizador::Manifiesto a{QStringLiteral("1.4"), {}, QStringLiteral("una"), {}, {}, {}};
        Actualizador::Manifiesto b{QStringLiteral("1.4"), {}, QStringLiteral("otra"), {}, {}, {}};
        Actualizador::Manifiesto c{QStringLiteral("1.5"), {}, QStringLiteral("una"), {}, {}, {}};
        // Two offers are equal when their version is: a and b differ just in their notes, while c
        // has a's notes and another version. Errors compare by message, and the other states by
        // their case.
        QVERIFY(E::conOferta(a) == E::conOferta(b));
        QVERIFY(!(E::conOferta(a) == E::conOferta(c)));
        QVERIFY(E::conError(QStringLiteral("x")) == E::conError(QStringLiteral("x")));
        QVERIFY(!(E::conError(QStringLiteral("x")) == E::conError(QStringLiteral("y"))));
        QVERIFY(E::de(E::alDia) == E::de(E::alDia));
        QVERIFY(!(E::de(E::alDia) == E::de(E::sinConexion)));
    }

    void comprobar_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        using E = Actualizador::Estado;
        const QString malo = QStringLiteral("No pude leer la información de actualización");
        // Builds a manifest that is valid in all but the version given, so the version alone
        // decides the result.
        auto m = [](const QString &v) {
            return QStringLiteral("{\"version\":\"%1\",\"url\":\"https://x/a.zip\",\"notas\":\"\",\"sha256\":\"ab\"}").arg(v).toUtf8();
        };
        QTest::newRow("más nueva") << 200 << m(QStringLiteral("99.0")) << int(E::disponible) << QString();
        QTest::newRow("más vieja") << 200 << m(QStringLiteral("0.0.1")) << int(E::alDia) << QString();
        // Takes the running version from the updater itself, so these rows hold after a version
        // change. Adding .0 must not make it look newer.
        QTest::newRow("la misma") << 200 << m(Actualizador::versionActual()) << int(E::alDia) << QString();
        QTest::newRow("la misma con .0") << 200 << m(Actualizador::versionActual() + QStringLiteral(".0")) << int(E::alDia) << QString();
        QTest::newRow("JSON malo") << 200 << QByteArray("{\"version\":") << int(E::error) << malo;
        QTest::newRow("falta sha256") << 200 << QByteArray("{\"version\":\"9\",\"url\":\"u\",\"notas\":\"\"}") << int(E::error) << malo;
        // The body offers a newer version, but the status is looked at first: an answer that is
        // not a success counts as no connection and its content is not used.
        QTest::newRow("404 con JSON") << 404 << m(QStringLiteral("99.0")) << int(E::sinConexion) << QString();
        QTest::newRow("500") << 500 << QByteArray() << int(E::sinConexion) << QString();
    }

    void comprobar()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        servidor->responder(QStringLiteral("/latest.json"), {estado, cuerpo});
        // The address is read from the environment, so it is set before the check begins.
        qputenv("BZ_MANIFEST_URL", servidor->url(QStringLiteral("/latest.json")).toUtf8());
        Actualizador a;
        QSignalSpy cambios(&a, &Actualizador::cambiado);
        a.comprobar();
        // The state changes within the call itself, before any answer can arrive, so the window
        // can show the check at once.
        QCOMPARE(a.estado().caso, Actualizador::Estado::comprobando);
        QTRY_VERIFY(a.estado().caso != Actualizador::Estado::comprobando);
        QCOMPARE(int(a.estado().caso), caso);
        QCOMPARE(a.estado().mensaje, mensaje);
        QCOMPARE(a.hayActualizacion(), caso == int(Actualizador::Estado::disponible));
        QCOMPARE(servidor->recibidas().size(), 1);
        // One signal for starting the check and one for its result. A third would mean a needless
        // redraw or an intermediate state.
        QCOMPARE(cambios.size(), 2);
    }

    void unaPreguntaALaVez()
    {
        // The window's check and the Actualizar page's may come while the
        // first is still on its way: the server hears one of them.
        servidor->responder(QStringLiteral("/latest.json"), {200, QByteArray("{}")});
        qputenv("BZ_MANIFEST_URL", servidor->url(QStringLiteral("/latest.json")).toUtf8());
        Actualizador a;
        a.comprobar();
        // Ignored, because the first check has not been answered yet.
        a.comprobar();
        QTRY_VERIFY(a.estado().caso != Actualizador::Estado::comprobando);
        // Another updater's question, answered after anything sent before it.
        Actualizador b;
        b.comprobar();
        QTRY_VERIFY(b.estado().caso != Actualizador::Estado::comprobando);
        // One request from the first updater and one from the second. Had the repeated call gone
        // out, there would be three.
        QCOMPARE(servidor->recibidas().size(), 2);
        // Once answered, asking again asks again.
        a.comprobar();
        QCOMPARE(a.estado().caso, Actualizador::Estado::comprobando);
        QTRY_VERIFY(a.estado().caso != Actualizador::Estado::comprobando);
        QCOMPARE(servidor->recibidas().size(), 3);
    }

    void direccionesQueNoSePiden_data()
    {
        QTest::addColumn<QString>("direccion");
        // None of these leaves the machine: an address needs a scheme, and plain http is accepted
        // just for this machine, which is what lets the test server work at all.
        QTest::newRow("vacía") << QString();
        QTest::newRow("sin esquema") << QStringLiteral("latest.json");
        QTest::newRow("http fuera de esta máquina") << QStringLiteral("http://example.org/latest.json");
    }

    void direccionesQueNoSePiden()
    {
        QFETCH(QString, direccion);
        qputenv("BZ_MANIFEST_URL", direccion.toUtf8());
        Actualizador a;
        a.comprobar();
        // Read without waiting, as a bad address is refused inside the call and never passes
        // through a network reply.
        QCOMPARE(a.estado(), Actualizador::Estado::conError(QStringLiteral("URL no válida")));
    }

    void sinServidorEsSinConexion()
    {
        // The address must be taken while the server is alive. Once it is destroyed nothing
        // listens there, so the connection is refused.
        const QString url = servidor->url(QStringLiteral("/latest.json"));
        servidor.reset();
        qputenv("BZ_MANIFEST_URL", url.toUtf8());
        Actualizador a;
        a.comprobar();
        QTRY_COMPARE(a.estado().caso, Actualizador::Estado::sinConexion);
    }

    void instalaUnaCopiaBuena_data()
    {
        QTest::addColumn<bool>("mayusculas");
        QTest::newRow("huella en minúsculas") << false;
        QTest::newRow("huella en mayúsculas") << true;
    }

    void instalaUnaCopiaBuena()
    {
        QFETCH(bool, mayusculas);
        const QByteArray zip = hacerZip(copiaBuena());
        QString hash = sha(zip);
        if (mayusculas)
            hash = hash.toUpper();
        Vigilado v;
        QStringList fases;
        // The signal also fires for progress, so repeated phases are folded into one. Connecting
        // before instalar() is what lets the first phase be caught.
        QObject::connect(&v.a, &Actualizador::cambiado, &v.a, [&] {
            if (fases.isEmpty() || fases.last() != v.a.fase())
                fases.append(v.a.fase());
        });
        v.a.instalar(ofrecer(zip, hash));
        QVERIFY(v.a.descargando());
        QCOMPARE(v.a.fase(), QStringLiteral("Descargando"));
        esperarFin(v);
        QVERIFY2(!v.a.avisoDescarga(), qPrintable(v.a.avisoDescarga().value_or(QString())));
        QCOMPARE(v.salidas, 1);
        QCOMPARE(v.a.fase(), QStringLiteral("Instalando"));
        QCOMPARE(v.a.progreso(), 1.0);
        QCOMPARE(v.lanzados.size(), 1);
        const QStringList l = v.lanzados.first();
        QCOMPARE(l.at(0), QStringLiteral("/bin/sh"));
        // The script is given this process's id, the installed folder cleaned of redundant parts,
        // and the new copy.
        QCOMPARE(l.at(2), QString::number(QCoreApplication::applicationPid()));
        QCOMPARE(l.at(3), QDir::cleanPath(instalada));
        // The download, the unpacked copy and the script in one folder on
        // disk, handed open to the script, which holds it until it is gone.
        QVERIFY(l.at(5).startsWith(Entorno::temporalEnDisco() + QLatin1Char('/')));
        QVERIFY(l.at(1).startsWith(l.at(5) + QStringLiteral("/bz-update-")));
        QVERIFY(l.at(1).endsWith(QStringLiteral(".sh")));
        QCOMPARE(v.conCarpetaAbierta, QList<bool>{true});
        // The script is still on disk because the recorder did not run it, so its text can be
        // compared with the one the updater declares.
        QFile guion(l.at(1));
        QVERIFY(guion.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(guion.readAll()), Actualizador::textoGuion());
        QVERIFY(l.at(4).startsWith(l.at(5) + QLatin1Char('/')));
        QFile programa(l.at(4) + QStringLiteral("/bin/brezal"));
        QVERIFY(programa.open(QIODevice::ReadOnly));
        QCOMPARE(programa.readAll(), kPrograma);
        // The executable bit comes from the mode stored in the zip. Without it the replaced
        // program could not start.
        QVERIFY(programa.permissions() & QFileDevice::ExeOwner);
        QCOMPARE(fases, (QStringList{QStringLiteral("Descargando"), QStringLiteral("Verificando"),
                                     QStringLiteral("Instalando")}));
    }

    // Each row is a package, whether its hash is the right one, and the exact message expected.
    // Apart from the first row the hash is correct, so the refusal has to come from a later step.
    void rechazos_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<bool>("hashBueno");
        QTest::addColumn<QString>("mensaje");
        const QString noOficial = QStringLiteral(
            "La descarga no coincide con la versión oficial (archivo dañado o manipulado). No la he instalado.");
        // Each refusal says why, after its own sentence.
        const QString queLleva = QStringLiteral(
            " Una actualización es un zip con una carpeta cuyo nombre acaba en «.app» y que lleva dentro el programa, "
            "bin/brezal, y sus recursos, share/brezal.");
        const QString sale = QStringLiteral(
            "El paquete de actualización no es válido. Trae algo que, al desempaquetarlo, quedaría fuera de su carpeta.");
        const QString enlaceDeRecursos =
            QStringLiteral("El paquete de actualización no es válido. Un enlace de su carpeta share/brezal lleva fuera de ella.")
            + queLleva;
        // Adds one entry to an otherwise good package, so that entry alone explains the refusal.
        auto con = [](Entrada extra) {
            QList<Entrada> e = copiaBuena();
            e.append(extra);
            return hacerZip(e);
        };
        auto conVarias = [](const QList<Entrada> &extra) { return hacerZip(copiaBuena() + extra); };
        // Read as text, up/../FUERA stays in Brezal.app. Followed on disk, up leads to the
        // unpacking folder and the next .. climbs above it. Links must therefore be resolved
        // through other links, not just tidied as strings.
        const Entrada arriba{"Brezal.app/up", {}, 0777, Entrada::enlace, ".."};
        const Entrada porArriba{"Brezal.app/esc", {}, 0777, Entrada::enlace, "up/../FUERA"};
        QTest::newRow("huella distinta") << hacerZip(copiaBuena()) << false << noOficial;
        QTest::newRow("entrada ../") << con({"Brezal.app/../../fuera", "x"}) << true << sale;
        QTest::newRow("entrada absoluta") << con({"/tmp/brezal-fuera", "x"}) << true << sale;
        // The target is read from the link's own folder, Brezal.app/share. Two steps up reach the
        // unpacking folder, and the other two leave it.
        QTest::newRow("enlace que sale") << con({"Brezal.app/share/fuera", {}, 0777, Entrada::enlace, "../../../../etc"}) << true << sale;
        QTest::newRow("enlace absoluto") << con({"Brezal.app/share/raiz", {}, 0777, Entrada::enlace, "/etc/passwd"}) << true << sale;
        QTest::newRow("enlace que sale por otro enlace") << conVarias({arriba, porArriba}) << true << sale;
        // The same two links in the opposite order: when the first is read, the one that makes it
        // escape has not appeared yet. The result must not depend on the order in the zip.
        QTest::newRow("enlace que luego sale por otro") << conVarias({porArriba, arriba}) << true << sale;
        QTest::newRow("enlaces en bucle")
            << conVarias({{"Brezal.app/a", {}, 0777, Entrada::enlace, "b"}, {"Brezal.app/b", {}, 0777, Entrada::enlace, "a"}})
            << true << sale;
        // 100 MB of zeros pack into a few hundred kilobytes.
        // share/brezal is copied on its own: its links are read from there.
        QTest::newRow("enlace de share/brezal que sale de su parte")
            << con({"Brezal.app/share/brezal/sube", {}, 0777, Entrada::enlace, "../../../FUERA7"}) << true << enlaceDeRecursos;
        QTest::newRow("enlace de share/brezal al programa")
            << con({"Brezal.app/share/brezal/programa", {}, 0777, Entrada::enlace, "../../bin/brezal"}) << true << enlaceDeRecursos;
        // The link aqui points to its own folder, so aqui/../otra resolves to share/otra, outside
        // share/brezal, though as text it seems to stay inside.
        QTest::newRow("enlace de share/brezal que sale por otro suyo")
            << conVarias({{"Brezal.app/share/brezal/aqui", {}, 0777, Entrada::enlace, "."},
                          {"Brezal.app/share/brezal/sale", {}, 0777, Entrada::enlace, "aqui/../otra"}})
            << true << enlaceDeRecursos;
        QTest::newRow("bomba de descompresión")
            << con({"Brezal.app/share/brezal/ceros", QByteArray(100 * 1024 * 1024, '\0')}) << true
            << QStringLiteral("El paquete de actualización no es válido. Desempaquetado ocuparía mucho más de lo que pesa.");
        QTest::newRow("sin share/brezal")
            << hacerZip({{"Brezal.app/bin/brezal", kPrograma, 0755}}) << true
            << QStringLiteral("El paquete de actualización no es válido. A su carpeta «.app» le faltan los recursos, la "
                              "carpeta share/brezal.")
                   + queLleva;
        QTest::newRow("sin carpeta .app")
            << hacerZip({{"Brezal/bin/brezal", kPrograma, 0755}}) << true
            << QStringLiteral("El paquete de actualización no es válido. No trae ninguna carpeta cuyo nombre acabe en «.app».")
                   + queLleva;
        // The first name ending in .app is a plain file. The second entry is a real folder, but
        // its name ends in .apq and must not be taken for the program's folder.
        QTest::newRow(".app que es un archivo")
            << hacerZip({{"Brezal.app", kPrograma, 0755}, {"Brezal.apq/bin/brezal", kPrograma, 0755}}) << true
            << QStringLiteral("El paquete de actualización no es válido. Lo primero que trae con un nombre acabado en "
                              "«.app» no es una carpeta.")
                   + queLleva;
        // The first .app folder is the one judged. B.app does have the program, yet it is not
        // tried as a replacement for A.app.
        QTest::newRow(".app sin bin/brezal")
            << hacerZip({{"A.app/bin/otro", kPrograma, 0755}, {"B.app/bin/brezal", kPrograma, 0755}}) << true
            << QStringLiteral("El paquete de actualización no es válido. A su carpeta «.app» le falta el programa, bin/brezal.")
                   + queLleva;
        // A program's folder holds files, folders and links, nothing that
        // would hang or reach hardware when opened.
        const QString noEsFichero = QStringLiteral(
            "El paquete de actualización no es válido. Trae algo que no es un archivo, una carpeta ni un enlace.");
        // The last field puts a file type into the stored mode, and these types are refused by
        // that mode without anything being created.
        QTest::newRow("dispositivo de caracteres")
            << con({"Brezal.app/share/brezal/tty", {}, 0644, Entrada::fichero, {}, S_IFCHR}) << true << noEsFichero;
        QTest::newRow("dispositivo de bloques")
            << con({"Brezal.app/share/brezal/disco", {}, 0644, Entrada::fichero, {}, S_IFBLK}) << true << noEsFichero;
        QTest::newRow("zócalo")
            << con({"Brezal.app/share/brezal/zocalo", {}, 0644, Entrada::fichero, {}, S_IFSOCK}) << true << noEsFichero;
        // A name in bytes that are not UTF-8 (and no UTF-8 flag) would be
        // written under bytes that Qt reads as another name.
        const QString noUtf8 = QStringLiteral(
            "El paquete de actualización no es válido. Trae un archivo con un nombre que no está escrito en UTF-8.");
        // The literal is split because b is a hexadecimal digit: written together, it would be
        // read as part of the \xfe escape.
        QTest::newRow("nombre que no es UTF-8") << con({"Brezal.app/share/brezal/a\xff\xfe" "b", "x"}) << true << noUtf8;
        // Both entries are bad, and the message is that of the first one in the zip.
        QTest::newRow("nombre que no es UTF-8 y luego un dispositivo")
            << conVarias({{"Brezal.app/share/brezal/a\xff\xfe" "b", "x"},
                          {"Brezal.app/share/brezal/tty", {}, 0644, Entrada::fichero, {}, S_IFCHR}})
            << true << noUtf8;
        QTest::newRow("enlace a un nombre que no es UTF-8")
            << con({"Brezal.app/share/brezal/enlace", {}, 0777, Entrada::enlace, "a\xff\xfe" "b"}) << true << noUtf8;
        // The link stays inside, but what is written through it lands
        // somewhere else than its name says.
        QTest::newRow("escritura a través de un enlace suyo")
            << conVarias({{"Brezal.app/atajo", {}, 0777, Entrada::enlace, "share"},
                          {"Brezal.app/atajo/brezal/nuevo.png", "png"}})
            << true << sale;
        // It starts with a zip signature and its hash is correct, so it gets past the hash check
        // and fails when opened. The message speaks of a failed install, not of an invalid
        // package.
        QTest::newRow("zip roto")
            << QByteArray("PK\x03\x04 esto no es un zip") << true
            << QStringLiteral("No pude instalar la actualización. Lo que he descargado no es un zip que pueda abrir, o está "
                              "dañado.");
    }

    void rechazos()
    {
        QFETCH(QByteArray, zip);
        QFETCH(bool, hashBueno);
        QFETCH(QString, mensaje);
        Vigilado v;
        // For the wrong-hash row, the digest of some other text keeps the format valid, so it is
        // the comparison that fails.
        v.a.instalar(ofrecer(zip, hashBueno ? sha(zip) : sha("otra cosa")));
        esperarFin(v);
        QCOMPARE(v.a.avisoDescarga(), std::optional<QString>(mensaje));
        QVERIFY(!v.a.descargando());
        QCOMPARE(v.a.fase(), QString());
        QCOMPARE(v.salidas, 0);
        QVERIFY(v.lanzados.isEmpty());
        // Two places that the rows with escaping names could have written to, had they been
        // unpacked.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/brezal-fuera")));
        QVERIFY(!QFile::exists(banco->raiz() + QStringLiteral("/fuera")));
        // Nothing of the attempt stays behind.
        QTRY_COMPARE(restosEnPrivado(), QStringList());
    }

    void zipQueEsUnaTuberia()
    {
        // A pipe where the download was is no zip, and the unpacking does
        // not wait at it for a writer that never comes.
        const QString tuberia = banco->raiz() + QStringLiteral("/update.zip");
        QCOMPARE(::mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
        const QString destino = banco->raiz() + QStringLiteral("/contenido");
        QVERIFY(QDir().mkdir(destino));
        // Stays at -1 while the unpacking runs. Result values are 0 or more, so any of them means
        // it has returned.
        std::atomic<int> resultado{-1};
        // Runs in its own thread because opening a pipe to read blocks until a writer appears. On
        // the test's thread, a failure would hang instead of being reported.
        std::thread hilo([&] { resultado = int(Desempaquetar::zip(tuberia, destino)); });
        const bool acabo = QTest::qWaitFor([&] { return resultado.load() >= 0; }, kEsperaMaxima);
        // A reader still at the pipe is let go, so that the test ends.
        const int escritor = ::open(QFile::encodeName(tuberia).constData(), O_WRONLY | O_NONBLOCK);
        if (escritor >= 0)
            ::close(escritor);
        // The join comes before the checks because a failed check returns at once, and destroying
        // a thread that has not been joined ends the whole program.
        hilo.join();
        QVERIFY(acabo);
        QCOMPARE(Desempaquetar::Resultado(resultado.load()), Desempaquetar::Resultado::noEsZip);
        // Hidden entries are included here, so a partial file with a dotted name would be noticed
        // too.
        QCOMPARE(QDir(destino).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void enlaceQueQuedaDentroSeAcepta()
    {
        QList<Entrada> e = copiaBuena();
        e.append({"Brezal.app/share/brezal/logo-grande.png", {}, 0777, Entrada::enlace, "logo.png"});
        // Going up and back down is allowed as long as the end point is inside: this one resolves
        // to share/brezal.
        e.append({"Brezal.app/atajo", {}, 0777, Entrada::enlace, "share/brezal/../brezal"});
        e.append({"Brezal.app/share/brezal/iconos/actual", {}, 0777, Entrada::enlace, "../logo.png"});
        // From iconos this goes up to share/brezal, down into iconos and up again, ending at
        // share/brezal itself. Landing exactly on the limit still counts as inside.
        e.append({"Brezal.app/share/brezal/iconos/todo", {}, 0777, Entrada::enlace, "../iconos/.."});
        const QByteArray zip = hacerZip(e);
        Vigilado v;
        v.a.instalar(ofrecer(zip, sha(zip)));
        esperarFin(v);
        QVERIFY2(!v.a.avisoDescarga(), qPrintable(v.a.avisoDescarga().value_or(QString())));
        QCOMPARE(v.salidas, 1);
    }

    void carpetaDeTrabajoAlcanzadaPorUnEnlace()
    {
        // A cache folder moved to another disk and linked back.
        const QString real = banco->raiz() + QStringLiteral("/otro-disco/trabajo");
        QVERIFY(QDir().mkpath(real));
        const QString enlace = banco->raiz() + QStringLiteral("/cache-enlazada");
        QVERIFY(QFile::link(real, enlace));
        // From here on the work folder's path and its real location differ. A check that compared
        // a resolved path with an unresolved one would take every entry for an escape and refuse a
        // good package.
        Entorno::ponerTemporalEnDisco(enlace);
        const QByteArray zip = hacerZip(copiaBuena());
        Vigilado v;
        v.a.instalar(ofrecer(zip, sha(zip)));
        esperarFin(v);
        QVERIFY2(!v.a.avisoDescarga(), qPrintable(v.a.avisoDescarga().value_or(QString())));
        QCOMPARE(v.salidas, 1);
    }

    void descargaDemasiadoGrande()
    {
        const QByteArray zip = hacerZip(copiaBuena());
        Vigilado v;
        // Half the real size, so the limit is passed during the download. The hash is right, which
        // leaves the size as the one reason to refuse.
        v.a.ponerMaximoDescarga(zip.size() / 2);
        v.a.instalar(ofrecer(zip, sha(zip)));
        esperarFin(v);
        QCOMPARE(v.a.avisoDescarga(),
                 std::optional<QString>(QStringLiteral(
                     "El paquete de actualización no es válido. Pesa más de lo que puede pesar una versión de Brezal.")));
        QVERIFY(v.lanzados.isEmpty());
        QTRY_COMPARE(restosEnPrivado(), QStringList());
    }

    void carpetaQueNoEsSoloDeBrezal_data()
    {
        QTest::addColumn<QString>("cambio");
        QTest::newRow("sin marca (un prefijo compartido como ~/.local)") << QStringLiteral("sin marca");
        QTest::newRow("la marca es un enlace") << QStringLiteral("marca enlazada");
        QTest::newRow("sin share/brezal") << QStringLiteral("sin recursos");
    }

    void carpetaQueNoEsSoloDeBrezal()
    {
        QFETCH(QString, cambio);
        const QString marca = instalada + QLatin1Char('/') + Actualizador::marcaCarpetaPropia();
        if (cambio == QLatin1String("sin marca")) {
            QVERIFY(QFile::remove(marca));
        } else if (cambio == QLatin1String("marca enlazada")) {
            QVERIFY(QFile::remove(marca));
            // The target exists and is empty, just like a real mark, so what must be refused is
            // the mark being a link.
            banco->escribirFichero(banco->raiz() + QStringLiteral("/otra-marca"), "");
            QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/otra-marca"), marca));
        } else {
            QVERIFY(QDir(instalada + QStringLiteral("/share/brezal")).removeRecursively());
        }
        QVERIFY(!Actualizador::sePuedeInstalar());
        const QByteArray zip = hacerZip(copiaBuena());
        Vigilado v;
        // The refusal comes inside the call and before any request, so there is nothing to wait
        // for and the server has heard nothing.
        v.a.instalar(ofrecer(zip, sha(zip)));
        QCOMPARE(v.a.avisoDescarga(), std::optional<QString>(Actualizador::textoSinCarpetaPropia()));
        QVERIFY(!v.a.descargando());
        QVERIFY(servidor->recibidas().isEmpty());
    }

    void huellaVaciaNoCreaNada()
    {
        Vigilado v;
        // An empty hash must not be taken as leave to skip the check: the download is refused as
        // if the digests differed.
        v.a.instalar(ofrecer(hacerZip(copiaBuena()), QString()));
        esperarFin(v);
        QVERIFY(v.a.avisoDescarga()->startsWith(QStringLiteral("La descarga no coincide")));
        QTRY_COMPARE(restosEnPrivado(), QStringList());
    }

    void pagina404LaRechazaLaHuella()
    {
        Vigilado v;
        // No reply was set for this path. The outcome is a hash mismatch and not a connection
        // error, so whatever the server sends back is still held against the expected digest.
        Actualizador::Manifiesto m{QStringLiteral("9.9"), servidor->url(QStringLiteral("/no-esta.zip")), {},
                                   sha("x"), {}, {}};
        v.a.instalar(m);
        esperarFin(v);
        QVERIFY(v.a.avisoDescarga()->startsWith(QStringLiteral("La descarga no coincide")));
    }

    void sinConexionAlDescargar()
    {
        Vigilado v;
        // The offer needs the server for its address, so it is built before the server is
        // destroyed.
        const auto m = ofrecer(hacerZip(copiaBuena()), QStringLiteral("ab"));
        servidor.reset();
        v.a.instalar(m);
        esperarFin(v);
        QCOMPARE(v.a.avisoDescarga(),
                 std::optional<QString>(QStringLiteral("No pude descargar la actualización. Revisa tu conexión.")));
    }

    void enlaceNoValidoSoloAvisa_data()
    {
        QTest::addColumn<QString>("url");
        // The bracket is never closed, so no host can be read from it. The other rows do parse,
        // but lack a scheme or use plain http to another machine.
        QTest::newRow("no se entiende") << QStringLiteral("http://[::1");
        QTest::newRow("relativo") << QStringLiteral("brezal.zip");
        QTest::newRow("http fuera de esta máquina") << QStringLiteral("http://example.org/brezal.zip");
    }

    void enlaceNoValidoSoloAvisa()
    {
        QFETCH(QString, url);
        Vigilado v;
        v.a.instalar({QStringLiteral("9.9"), url, {}, QStringLiteral("ab"), {}, {}});
        // As with a bad manifest address, the notice is set within the call, and the phase stays
        // empty because no attempt began.
        QCOMPARE(v.a.avisoDescarga(), std::optional<QString>(QStringLiteral("El enlace de descarga no es válido.")));
        QVERIFY(!v.a.descargando());
        QCOMPARE(v.a.fase(), QString());
        QVERIFY(servidor->recibidas().isEmpty());
    }

    // Installing quits: whoever may say no is asked first, once the new copy
    // is ready, and a "no" ends the attempt with its reason.
    void permisoParaSalir_data()
    {
        QTest::addColumn<bool>("deja");
        QTest::newRow("no deja") << false;
        QTest::newRow("deja, más tarde") << true;
    }

    void permisoParaSalir()
    {
        QFETCH(bool, deja);
        const QString motivo = QStringLiteral("«Copia de seguridad completa» sigue en marcha.");
        const QByteArray zip = hacerZip(copiaBuena());
        Vigilado v;
        std::function<void(std::optional<QString>)> pendiente;
        // Keeps the reply function instead of calling it, which holds the attempt at the question
        // until the test answers.
        v.a.ponerPermisoParaSalir([&](auto responder) { pendiente = responder; });
        v.a.instalar(ofrecer(zip, sha(zip)));
        QTRY_VERIFY(pendiente);
        // Nothing is started, nor quit, while the answer is awaited, and
        // nothing says it installs.
        QCOMPARE(v.a.fase(), QStringLiteral("Esperando"));
        QCOMPARE(v.a.progreso(), 1.0);
        QVERIFY(v.lanzados.isEmpty());
        QCOMPARE(v.salidas, 0);
        QStringList fases;
        // Connected once the attempt is already waiting, so the first phase recorded is the one
        // that the answer causes.
        QObject::connect(&v.a, &Actualizador::cambiado, &v.a, [&] { fases << v.a.fase(); });
        // An empty answer means yes, and a text is the reason for a no. The effects are checked
        // straight after it, so they happen inside this call.
        pendiente(deja ? std::nullopt : std::optional<QString>(motivo));
        if (deja) {
            // "Instalando" from the answer on, before the script starts.
            QCOMPARE(fases.value(0), QStringLiteral("Instalando"));
            QCOMPARE(v.a.fase(), QStringLiteral("Instalando"));
            QCOMPARE(v.lanzados.size(), 1);
            QCOMPARE(v.salidas, 1);
            return;
        }
        // After a no, the install phase must not appear even for a moment, and the reason given
        // becomes the notice unchanged.
        QVERIFY(!fases.contains(QStringLiteral("Instalando")));
        QVERIFY(v.lanzados.isEmpty());
        QCOMPARE(v.salidas, 0);
        QCOMPARE(v.a.avisoDescarga(), std::optional<QString>(motivo));
        QVERIFY(!v.a.descargando());
        QCOMPARE(v.a.fase(), QString());
        QTRY_COMPARE(restosEnPrivado(), QStringList());
    }

    void guionQueNoArrancaNoCierraLaApp()
    {
        const QByteArray zip = hacerZip(copiaBuena());
        Vigilado v;
        v.lanzadorFalla = true;
        v.a.instalar(ofrecer(zip, sha(zip)));
        // Waits for the launch attempt itself. When it reports failure the updater must stay open,
        // since quitting would leave nobody to carry out the install.
        QTRY_VERIFY(!v.lanzados.isEmpty());
        QCOMPARE(v.salidas, 0);
        QCOMPARE(v.a.avisoDescarga(),
                 std::optional<QString>(QStringLiteral(
                     "No pude instalar la actualización. No he podido poner en marcha el paso que la instala.")));
        QVERIFY(!v.a.descargando());
        // The script never ran and so cannot clear the work folder. That task falls back to the
        // updater.
        QTRY_COMPARE(restosEnPrivado(), QStringList());
    }
};

// No windows are needed here, but the event loop is: the downloads, the signals and the timed
// waits depend on it.
QTEST_GUILESS_MAIN(PruebaActualizador)
#include "tst_actualizador.moc"
