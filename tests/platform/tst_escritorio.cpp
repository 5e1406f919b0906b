/*
 * Tests how Escritorio shows an item in its folder and opens a URL, with both ends of the desktop
 * replaced by recorders. A private dbus-daemon carries the calls to a false file manager, and a
 * handler for "file" URLs catches what would go to the default program. Rows choose whether a file
 * manager exists by taking or releasing its bus name, then compare the two recorded lists. The bus
 * address must be in the environment before the first use of the session bus.
 */
#include "Banco.h"
#include "EntornoFijo.h"

#include "platform/Escritorio.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// Pointed at the test's own bus by initTestCase: there before any thread,
// so that it only replaces the value.
void variablesDeLaPrueba()
{
    EntornoFijo::crear({"DBUS_SESSION_BUS_ADDRESS"});
}
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

} // namespace

// Stands in for the desktop's file manager on a private bus.
class GestorFalso : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList mostrados;

public Q_SLOTS:
    // Exported over D-Bus by name and signature: a call carrying a string list and a string
    // reaches it, so renaming it or changing its parameters breaks the match.
    void ShowItems(const QStringList &uris, const QString &arranque)
    {
        Q_UNUSED(arranque)
        mostrados << uris;
    }
};

// Receives what the application hands to the desktop's default program.
class Abridor : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> abiertas;

public Q_SLOTS:
    void abrir(const QUrl &url) { abiertas << url; }
};

class PruebaEscritorio : public QObject
{
    Q_OBJECT

    QProcess demonio;
    std::unique_ptr<Banco> banco;
    GestorFalso gestor;
    Abridor abridor;

    // Attaches by name to the connection that initTestCase opened, so it works only after that.
    // The object stays registered throughout; only the well-known name comes and goes. Returns
    // whether the bus granted the change.
    static bool conGestor(bool presente)
    {
        QDBusConnection c(QStringLiteral("gestor-falso"));
        if (!presente)
            return c.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        return c.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A bus of our own, set before anything in the process reaches the
        // session bus, so that no real file manager is ever asked.
        demonio.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!demonio.waitForStarted(kEsperaMaxima))
            QSKIP("no hay dbus-daemon");
        QVERIFY(demonio.waitForReadyRead(kEsperaMaxima));
        const QString direccion = QString::fromUtf8(demonio.readLine()).trimmed();
        QVERIFY(!direccion.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", direccion.toUtf8());

        // A second connection, apart from sessionBus(), so the false manager answers as another
        // client of the bus would.
        QDBusConnection c = QDBusConnection::connectToBus(direccion, QStringLiteral("gestor-falso"));
        QVERIFY(c.isConnected());
        QVERIFY(c.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &gestor, QDBusConnection::ExportAllSlots));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &abridor, "abrir");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDBusConnection::disconnectFromBus(QStringLiteral("gestor-falso"));
        // A daemon that never started leaves nothing to stop.
        if (demonio.state() != QProcess::NotRunning) {
            demonio.terminate();
            demonio.waitForFinished(kEsperaMaxima);
        }
    }

    // Both lists start empty for each row, since the tests compare them whole.
    void init()
    {
        banco = std::make_unique<Banco>();
        gestor.mostrados.clear();
        abridor.abiertas.clear();
    }

    void cleanup() { banco.reset(); }

    void elGestorMuestraElFichero()
    {
        QVERIFY(conGestor(true));
        const QString fichero = banco->raiz() + QStringLiteral("/Informes/fondo de pantalla.png");
        banco->escribirFichero(fichero, "png");
        Escritorio::actual().mostrarEnCarpeta(fichero);
        // The name's spaces make the encoding count: "fondo de pantalla.png" must arrive as
        // "fondo%20de%20pantalla.png".
        QTRY_COMPARE_WITH_TIMEOUT(gestor.mostrados, QStringList{QUrl::fromLocalFile(fichero).toString(QUrl::FullyEncoded)}, 5000);
        // Leaves time for a late fallback to show itself; checking at once could miss a folder
        // opened after the manager's answer.
        QTest::qWait(100);
        QVERIFY(abridor.abiertas.isEmpty());
        // Gives the name back, because the rows that follow need a bus with no file manager.
        QVERIFY(conGestor(false));
    }

    void sinGestorSeAbreLaCarpeta_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("abierta");
        QTest::newRow("un fichero: su carpeta") << "/Informes/mapa.html" << "/Informes";
        QTest::newRow("una carpeta: ella misma") << "/Fotos" << "/Fotos";
    }

    void sinGestorSeAbreLaCarpeta()
    {
        QFETCH(QString, item);
        QFETCH(QString, abierta);
        const QString raiz = banco->raiz();
        // The suffix decides what is created: "/Informes/mapa.html" becomes a file and must open
        // "/Informes", while "/Fotos" becomes a folder and must open itself.
        if (item.endsWith(QLatin1String(".html")))
            banco->escribirFichero(raiz + item, "<html/>");
        else
            QVERIFY(QDir().mkpath(raiz + item));
        Escritorio::actual().mostrarEnCarpeta(raiz + item);
        QTRY_COMPARE_WITH_TIMEOUT(abridor.abiertas, QList<QUrl>{QUrl::fromLocalFile(raiz + abierta)}, 15000);
        QVERIFY(gestor.mostrados.isEmpty());
    }

    void abrirLoPasaAlEscritorio()
    {
        const QUrl url = QUrl::fromLocalFile(banco->raiz() + QStringLiteral("/mapa.html"));
        QVERIFY(Escritorio::actual().abrir(url));
        // Compared without waiting: the handler must have run by the time abrir returns.
        QCOMPARE(abridor.abiertas, QList<QUrl>{url});
    }
};

QTEST_MAIN(PruebaEscritorio)
#include "tst_escritorio.moc"
