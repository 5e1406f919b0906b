#include "Banco.h"
#include "EntornoFijo.h"

#include "core/Llavero.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QtTest>

#include <memory>

namespace {

// What initTestCase points into the test's own tree: there before any
// thread, so that it only replaces values.
void variablesDeLaPrueba()
{
    EntornoFijo::crear({"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                        "XDG_RUNTIME_DIR"});
}
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

const QByteArray kSecreto = "secreto-que-no-debe-quedar-en-claro";

QMutex mensajesCerrojo;
QStringList mensajes;

void recogerMensaje(QtMsgType, const QMessageLogContext &, const QString &texto)
{
    QMutexLocker bloqueo(&mensajesCerrojo);
    mensajes << texto;
}

} // namespace

// With no Secret Service to answer, the store fails plainly: nothing is kept
// anywhere else instead, and nothing waits for a service that is not there.
class PruebaLlaveroSinServicio : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void initTestCase()
    {
        banco = std::make_unique<Banco>();
        // Before the first use of the session bus, which is looked up once per
        // process: a socket that does not exist, and a home to catch any file.
        const QString bus = banco->raiz() + QStringLiteral("/no-hay-bus/socket");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(bus));
        qputenv("HOME", QFile::encodeName(banco->home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(banco->home() + QStringLiteral("/.local/share")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(banco->home() + QStringLiteral("/.config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(banco->home() + QStringLiteral("/.cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(banco->raiz() + QStringLiteral("/privado")));
    }

    void cleanupTestCase()
    {
        banco.reset();
    }

    void fallaSinGuardarNadaEnClaro()
    {
        const QString cuenta = QStringLiteral("00008110-000A1B2C3D4E5F60");
        qInstallMessageHandler(recogerMensaje);
        QElapsedTimer reloj;
        reloj.start();
        const Llavero::Guardado guardado = Llavero::guardar(QString::fromUtf8(kSecreto), cuenta);
        const std::optional<QString> leido = Llavero::leer(cuenta);
        const bool hay = Llavero::hayClave(cuenta);
        const bool borrado = Llavero::borrar(cuenta);
        const qint64 tardado = reloj.elapsed();
        qInstallMessageHandler(nullptr);

        QVERIFY(!guardado);
        // The refusal carries the bus's own words, and the sentence for the
        // person quotes them; the secret is in neither.
        QVERIFY(!guardado.error.trimmed().isEmpty());
        QCOMPARE(Llavero::porQueNo(guardado),
                 QStringLiteral("El llavero del sistema ha contestado: «") + guardado.error.trimmed()
                     + QStringLiteral("»."));
        QVERIFY(!guardado.error.contains(QString::fromUtf8(kSecreto)));
        QCOMPARE(leido, std::nullopt);
        QVERIFY(!hay);
        QVERIFY(borrado);
        // A dead bus fails at once; waiting out a D-Bus time-out (25 s a call)
        // would freeze whoever asked.
        QVERIFY2(tardado < 10000, qPrintable(QStringLiteral("%1 ms").arg(tardado)));

        QVERIFY(!mensajes.isEmpty());
        for (const QString &m : std::as_const(mensajes))
            QVERIFY2(!m.contains(QString::fromUtf8(kSecreto)), qPrintable(m));

        QDirIterator todo(banco->raiz(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (todo.hasNext()) {
            const QString ruta = todo.next();
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(kSecreto), qPrintable(ruta));
        }
        QVERIFY(!QFileInfo::exists(banco->home() + QStringLiteral("/.local/share/keyrings")));
    }
};

QTEST_GUILESS_MAIN(PruebaLlaveroSinServicio)
#include "tst_llavero_sin_servicio.moc"
