#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CopiaDePrueba.h"

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "contacts/Contactos.h"
#include "core/Llavero.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <csignal>
#include <memory>

// The application killed (kill -9) at any moment of a run that unpacks a
// backup, then started again: after its cleaning nothing unpacked is left,
// and nothing of the killed run is written afterwards. The application is
// this same executable started again as a child that plays it.

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const char *const kPapel = "BREZAL_MATADA";
const char *const kRaiz = "BREZAL_MATADA_RAIZ";

QString copias(const QString &raiz) { return raiz + QStringLiteral("/home/Brezal/Ana/Copias de seguridad"); }
QString misDatos(const QString &raiz) { return raiz + QStringLiteral("/home/Brezal/Ana/Mis datos"); }
QString marcaLeyendo(const QString &raiz) { return raiz + QStringLiteral("/leyendo"); }

// A reader that takes its private copy of a database, says it is reading,
// and never ends.
std::optional<QString> lectorQueNoAcaba(const QString &desde, const QString &)
{
    const BaseDeDatos base = Extraccion::abrirPublico(desde + QStringLiteral("/HomeDomain/Library/SMS/sms.db"));
    CopiaDePrueba::fichero(marcaLeyendo(qEnvironmentVariable(kRaiz)));
    for (;;)
        QThread::sleep(1);
}

// The child: the application doing one run, until it is killed.
int hacerDeAplicacion(const QByteArray &papel, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString raiz = qEnvironmentVariable(kRaiz);
    Banco banco(raiz);
    Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
    Tarea tarea;
    if (papel == "contactos") {
        QThreadPool::globalInstance()->start([raiz] {
            Contactos::leer(misDatos(raiz), kUdid, copias(raiz) + QLatin1Char('/') + kUdid);
        });
    } else {
        if (papel == "leyendo")
            Extraccion::ponerLectores(QList<Extraccion::Lector>{&lectorQueNoAcaba});
        tarea.sacarMisDatos(kUdid, copias(raiz), misDatos(raiz));
    }
    return app.exec();
}

// Whether the process runs: a zombie does not, and holds nothing open.
bool vivo(qint64 pid)
{
    QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!estado.open(QIODevice::ReadOnly))
        return false;
    const QByteArray linea = estado.readAll();
    const qsizetype fin = linea.lastIndexOf(')');
    return fin >= 0 && linea.mid(fin + 2, 1) != "Z";
}

} // namespace

class PruebaAppMatada : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    QList<qint64> motores;

    QString desempaquetada() const { return banco->raiz() + QStringLiteral("/desempaquetada"); }

    // Everything on the disk where backups are unpacked.
    static QStringList enElDisco()
    {
        QStringList r;
        QDirIterator it(Entorno::temporalEnDisco(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next().mid(Entorno::temporalEnDisco().size());
        return r;
    }

    bool motorEscribio() const
    {
        for (const QString &r : enElDisco())
            if (r.endsWith(QLatin1String("/sms.db")))
                return true;
        return false;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->instalarPythonPipx();
        motores.clear();
    }

    void cleanup()
    {
        // An engine that outlived its application would go on writing.
        for (const qint64 pid : motores)
            ::kill(pid_t(pid), SIGKILL);
        banco.reset();
    }

    void matada_data()
    {
        QTest::addColumn<QString>("papel");     // extraer, leyendo, contactos
        QTest::addColumn<QJsonArray>("pasos");  // the engine's, after it started
        QTest::addColumn<QString>("momento");   // when the application is killed: motor, escrito, leyendo

        const QJsonObject desempaquetar{{QStringLiteral("copiar"), QStringLiteral("{desempaquetada}")},
                                        {QStringLiteral("a_argumento"), 3}};
        const QJsonObject dormir{{QStringLiteral("dormir"), 2}};
        const QJsonObject colgar{{QStringLiteral("colgar"), true}};
        QTest::newRow("extracción, el motor empezando") << "extraer" << QJsonArray{dormir, desempaquetar, colgar} << "motor";
        QTest::newRow("extracción, el motor ya escribió") << "extraer" << QJsonArray{desempaquetar, colgar} << "escrito";
        QTest::newRow("extracción, leyendo") << "leyendo" << QJsonArray{desempaquetar} << "leyendo";
        QTest::newRow("contactos, el motor empezando") << "contactos" << QJsonArray{dormir, desempaquetar, colgar} << "motor";
        QTest::newRow("contactos, el motor ya escribió") << "contactos" << QJsonArray{desempaquetar, colgar} << "escrito";
    }

    void matada()
    {
        QFETCH(QString, papel);
        QFETCH(QJsonArray, pasos);
        QFETCH(QString, momento);

        QVERIFY(CopiaDePrueba::fichero(copias(banco->raiz()) + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db")));
        QVERIFY(CopiaDePrueba::crear(desempaquetada() + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
                                     CopiaDePrueba::kMensajes));
        QVERIFY(CopiaDePrueba::crear(desempaquetada() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
                                     CopiaDePrueba::kAgenda));
        for (QJsonValueRef p : pasos) {
            QJsonObject o = p.toObject();
            if (o.contains(QStringLiteral("copiar")))
                o.insert(QStringLiteral("copiar"), desempaquetada());
            p = o;
        }
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{QStringLiteral("prefijo"), QJsonArray{QStringLiteral("extraer")}},
                                                {QStringLiteral("pasos"), pasos}}});

        QProcess app;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QString::fromLatin1(kPapel), papel);
        entorno.insert(QString::fromLatin1(kRaiz), banco->raiz());
        app.setProcessEnvironment(entorno);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(app.waitForStarted());

        auto extraer = [this] { return banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")); };
        QTRY_VERIFY(!extraer().isEmpty());
        for (const QJsonObject &llamada : extraer())
            motores << llamada.value(QStringLiteral("pid")).toInteger();
        if (momento == QLatin1String("escrito"))
            QTRY_VERIFY(motorEscribio());
        else if (momento == QLatin1String("leyendo"))
            QTRY_VERIFY(QFileInfo::exists(marcaLeyendo(banco->raiz())));
        QVERIFY(!enElDisco().isEmpty());

        ::kill(pid_t(app.processId()), SIGKILL);
        QVERIFY(app.waitForFinished());

        // The engine ends with the application.
        for (const qint64 pid : std::as_const(motores))
            QTRY_VERIFY2(!vivo(pid), qPrintable(QStringLiteral("el motor %1 sigue vivo").arg(pid)));

        // The next start's cleaning leaves nothing unpacked behind...
        CarpetaDeTrabajo::limpiarRestos();
        QCOMPARE(enElDisco(), QStringList());
        // ...and nothing of the killed run writes there afterwards: longer
        // than the engine slept before it unpacked.
        QTest::qWait(3000);
        QCOMPARE(enElDisco(), QStringList());
        QVERIFY(!QFileInfo::exists(misDatos(banco->raiz()) + QStringLiteral("/HomeDomain")));
    }
};

int main(int argc, char *argv[])
{
    const QByteArray papel = qgetenv(kPapel);
    if (!papel.isEmpty())
        return hacerDeAplicacion(papel, argc, argv);
    QCoreApplication app(argc, argv);
    PruebaAppMatada prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_appmatada.moc"
