#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CopiaDePrueba.h"

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "contacts/Contactos.h"
#include "core/Llavero.h"
#include "platform/Entorno.h"
#include "platform/GrupoDeProcesos.h"
#include "platform/TrabajoEnDisco.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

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
// The system's temporary folder the application was started with.
QString temporalDelSistema(const QString &raiz) { return raiz + QStringLiteral("/tmp-del-sistema"); }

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
    if (papel == "espias") {
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        almacen->poner(QStringLiteral("es.brezal.copia"), kUdid, QByteArrayLiteral("Secreta-99"));
        Llavero::ponerAlmacen(almacen);
        tarea.buscarEspias(kUdid, copias(raiz), raiz + QStringLiteral("/home/Brezal/Ana/Análisis de seguridad"));
    } else if (papel == "contactos") {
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
    // Everything left in the system's temporary folder the application had.
    QStringList enElTemporal() const
    {
        return QDir(temporalDelSistema(banco->raiz())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor"), QStringLiteral("mvt-ios")});
        banco->instalarPythonPipx();
        motores.clear();
    }

    void cleanup()
    {
        // An engine that outlived its application would go on writing.
        for (const qint64 pid : motores)
            ::kill(pid_t(pid), SIGKILL);
        for (const QString &herramienta : {QStringLiteral("motor"), QStringLiteral("mvt-ios")})
            for (const qint64 pid : banco->nietos(herramienta))
                ::kill(pid_t(pid), SIGKILL);
        banco.reset();
    }

    void matada_data()
    {
        QTest::addColumn<QString>("papel");     // extraer, leyendo, contactos, espias
        QTest::addColumn<QJsonArray>("pasos");  // the engine's (or mvt's), after it started
        QTest::addColumn<QString>("momento");   // when the application is killed: motor, escrito, leyendo
        QTest::addColumn<bool>("matarTrabajadores");   // killed too, as the end of a session kills them all

        const QJsonObject desempaquetar{{QStringLiteral("copiar"), QStringLiteral("{desempaquetada}")},
                                        {QStringLiteral("a_argumento"), 3}};
        const QJsonObject dormir{{QStringLiteral("dormir"), 2}};
        const QJsonObject colgar{{QStringLiteral("colgar"), true}};
        // A library's temporary copy of the catalogue, left where TMPDIR says.
        const QJsonObject temporal{{QStringLiteral("temporal"), QStringLiteral("--Manifest.db")}};
        // A worker of the engine's own that writes the unpacked tree again
        // every second for a while, keeping (or not) the descriptors the
        // engine inherited.
        auto trabajador = [&colgar](const QJsonObject &escribir, bool cerrar) {
            QJsonArray pasos;
            for (int i = 0; i < 20; ++i)
                pasos << QJsonObject{{QStringLiteral("dormir"), 1}} << escribir;
            pasos << colgar;
            return QJsonObject{{QStringLiteral("nieto"), QJsonObject{{QStringLiteral("pasos"), pasos}}},
                               {QStringLiteral("cerrar_descriptores"), cerrar}};
        };
        const QJsonObject descifrar{{QStringLiteral("copiar"), QStringLiteral("{desempaquetada}")},
                                    {QStringLiteral("a_argumento"), 4}};
        QTest::newRow("extracción, el motor empezando") << "extraer" << QJsonArray{dormir, desempaquetar, colgar} << "motor" << false;
        QTest::newRow("extracción, el motor ya escribió") << "extraer" << QJsonArray{desempaquetar, colgar} << "escrito" << false;
        QTest::newRow("extracción, leyendo") << "leyendo" << QJsonArray{desempaquetar} << "leyendo" << false;
        QTest::newRow("contactos, el motor empezando") << "contactos" << QJsonArray{dormir, desempaquetar, colgar} << "motor" << false;
        QTest::newRow("contactos, el motor ya escribió") << "contactos" << QJsonArray{desempaquetar, colgar} << "escrito" << false;
        for (const bool cerrar : {true, false}) {
            const QString como = cerrar ? QStringLiteral("que cierra los descriptores") : QStringLiteral("que los hereda");
            QTest::addRow("extracción, con un trabajador %s", qPrintable(como))
                << "extraer" << QJsonArray{temporal, trabajador(desempaquetar, cerrar), desempaquetar, colgar} << "escrito" << false;
            QTest::addRow("contactos, con un trabajador %s", qPrintable(como))
                << "contactos" << QJsonArray{temporal, trabajador(desempaquetar, cerrar), desempaquetar, colgar} << "escrito" << false;
            QTest::addRow("descifrado de la búsqueda, con un trabajador %s", qPrintable(como))
                << "espias" << QJsonArray{temporal, trabajador(descifrar, cerrar), descifrar, colgar} << "escrito" << false;
        }
        // A worker that keeps the descriptors it inherited and holds a lot of
        // memory: once killed, it takes a while to die, and holds the folder
        // until it is gone.
        auto pesado = [&colgar](const QJsonObject &escribir) {
            const QJsonArray pasos{QJsonObject{{QStringLiteral("memoria"), 1024}}, escribir, colgar};
            return QJsonObject{{QStringLiteral("nieto"), QJsonObject{{QStringLiteral("pasos"), pasos}}},
                               {QStringLiteral("cerrar_descriptores"), false}};
        };
        for (const bool matar : {false, true}) {
            const char *como = matar ? "muerto con la aplicación" : "que acaba la limpieza";
            QTest::addRow("extracción, un trabajador que guarda 1 GB %s", como)
                << "extraer" << QJsonArray{pesado(desempaquetar), colgar} << "escrito" << matar;
            QTest::addRow("descifrado de la búsqueda, un trabajador que guarda 1 GB %s", como)
                << "espias" << QJsonArray{pesado(descifrar), colgar} << "escrito" << matar;
        }
    }

    void matada()
    {
        QFETCH(QString, papel);
        QFETCH(QJsonArray, pasos);
        QFETCH(QString, momento);
        QFETCH(bool, matarTrabajadores);

        QVERIFY(CopiaDePrueba::fichero(copias(banco->raiz()) + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db")));
        QVERIFY(CopiaDePrueba::crear(desempaquetada() + QStringLiteral("/HomeDomain/Library/SMS/sms.db"),
                                     CopiaDePrueba::kMensajes));
        QVERIFY(CopiaDePrueba::crear(desempaquetada() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
                                     CopiaDePrueba::kAgenda));
        // The unpacked backup's place, in the steps of the tool and of its workers.
        std::function<QJsonArray(QJsonArray)> conOrigen = [&](QJsonArray lista) {
            for (QJsonValueRef p : lista) {
                QJsonObject o = p.toObject();
                if (o.contains(QStringLiteral("copiar")))
                    o.insert(QStringLiteral("copiar"), desempaquetada());
                if (o.contains(QStringLiteral("nieto"))) {
                    QJsonObject nieto = o.value(QStringLiteral("nieto")).toObject();
                    nieto.insert(QStringLiteral("pasos"), conOrigen(nieto.value(QStringLiteral("pasos")).toArray()));
                    o.insert(QStringLiteral("nieto"), nieto);
                }
                p = o;
            }
            return lista;
        };
        pasos = conOrigen(pasos);
        const bool espias = papel == QLatin1String("espias");
        const QString herramienta = espias ? QStringLiteral("mvt-ios") : QStringLiteral("motor");
        const QString orden = espias ? QStringLiteral("--disable-update-check") : QStringLiteral("extraer");
        banco->escenario(herramienta,
                         QJsonArray{QJsonObject{{QStringLiteral("prefijo"), QJsonArray{orden}},
                                                {QStringLiteral("pasos"), pasos}}});

        QProcess app;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QString::fromLatin1(kPapel), papel);
        entorno.insert(QString::fromLatin1(kRaiz), banco->raiz());
        QVERIFY(QDir().mkpath(temporalDelSistema(banco->raiz())));
        entorno.insert(QStringLiteral("TMPDIR"), temporalDelSistema(banco->raiz()));
        app.setProcessEnvironment(entorno);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(app.waitForStarted());

        auto extraer = [&] { return banco->llamadasA(herramienta, orden); };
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
            QTRY_VERIFY2(!Banco::vivo(pid), qPrintable(QStringLiteral("el motor %1 sigue vivo").arg(pid)));
        // Killed last, so that they are still dying when the next start cleans.
        if (matarTrabajadores) {
            for (const qint64 pid : banco->nietos(herramienta))
                ::kill(pid_t(pid), SIGKILL);
        }

        // The next start's cleaning leaves nothing unpacked behind, and no
        // process of the killed run alive...
        CarpetaDeTrabajo::limpiarRestos();
        QCOMPARE(enElDisco(), QStringList());
        for (const qint64 pid : banco->nietos(herramienta))
            QTRY_VERIFY2(!Banco::vivo(pid), qPrintable(QStringLiteral("el trabajador %1 sigue vivo").arg(pid)));
        // ...nor any temporary file of its tools where the system keeps them.
        QCOMPARE(enElTemporal(), QStringList());
        // ...and nothing of the killed run writes there afterwards: longer
        // than the engine slept before it unpacked.
        QTest::qWait(3000);
        QCOMPARE(enElDisco(), QStringList());
        QCOMPARE(enElTemporal(), QStringList());
        QVERIFY(!QFileInfo::exists(misDatos(banco->raiz()) + QStringLiteral("/HomeDomain")));
    }

    // The cleaning ends only what a run of an application that is gone left
    // running: never the runs of one that lives, never a stranger that now
    // has a pid the record names.
    void restosAjenos_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("muere");
        QTest::newRow("de una aplicación muerta") << "muerta" << true;
        QTest::newRow("de una aplicación viva") << "viva" << false;
        QTest::newRow("pid reutilizado por un extraño") << "ajeno" << false;
        // This start was given the pid of the application that was killed.
        QTest::newRow("de la aplicación muerta cuyo pid tiene esta") << "propio de antes" << true;
        QTest::newRow("de la aplicación muerta cuyo pid y arranque tiene esta, en otro arranque del sistema")
            << "propio de otro arranque" << true;
        QTest::newRow("de esta misma aplicación") << "propio" << false;
    }

    void restosAjenos()
    {
        QFETCH(QString, caso);
        QFETCH(bool, muere);
        const QByteArray marca = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
        auto dormir = [&marca](QProcess &p, bool marcado) {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            if (marcado)
                e.insert(QStringLiteral("BREZAL_CORRIDA"), QString::fromLatin1(marca));
            p.setProcessEnvironment(e);
            p.start(QStringLiteral("sleep"), {QStringLiteral("300")});
            return p.waitForStarted();
        };
        QProcess proceso;   // the run's leftover, or the stranger
        QVERIFY(dormir(proceso, caso != QLatin1String("ajeno")));
        QProcess otraApp;
        QVERIFY(dormir(otraApp, false));
        QProcess acabada;
        acabada.start(QStringLiteral("true"), {});
        QVERIFY(acabada.waitForFinished());

        auto inicio = [](qint64 pid) {
            QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!f.open(QIODevice::ReadOnly))
                return QByteArray();
            const QByteArray l = f.readAll();
            return l.mid(l.lastIndexOf(')') + 2).split(' ').value(19);
        };
        QFile arranque(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        QVERIFY(arranque.open(QIODevice::ReadOnly));
        const QByteArray sistema = arranque.readAll().trimmed();
        const bool propio = caso.startsWith(QLatin1String("propio"));
        const qint64 app = caso == QLatin1String("viva") ? otraApp.processId()
                           : propio                      ? QCoreApplication::applicationPid()
                                                         : acabada.processId();
        const QByteArray inicioApp = caso == QLatin1String("viva") || (propio && caso != QLatin1String("propio de antes"))
                                         ? inicio(app)
                                         : QByteArrayLiteral("1");
        const QByteArray arranqueApp =
            caso == QLatin1String("propio de otro arranque") ? QByteArrayLiteral("00000000-0000-0000-0000-000000000000") : sistema;
        // The stranger took the pid the record names for the run's leader:
        // it started later than the leader did.
        const QByteArray inicioLider = caso == QLatin1String("ajeno") ? QByteArrayLiteral("1") : inicio(proceso.processId());
        const QString carpeta = Entorno::temporalEnDisco() + QStringLiteral("/extraccion-AbC123");
        banco->escribirFichero(carpeta + QStringLiteral("/.procesos"),
                               "marca " + marca + ' ' + QByteArray::number(app) + ' ' + inicioApp + ' ' + arranqueApp + "\n"
                                   "grupo " + marca + ' ' + QByteArray::number(proceso.processId()) + ' ' + inicioLider + "\n");
        banco->escribirFichero(carpeta + QStringLiteral("/zurano-extraccion/sms.db"), "SQLite format 3");

        CarpetaDeTrabajo::limpiarRestos();
        if (muere)
            QVERIFY(proceso.waitForFinished());
        else
            QVERIFY(!proceso.waitForFinished(500));
        QCOMPARE(proceso.state() == QProcess::NotRunning, muere);
        QCOMPARE(otraApp.state(), QProcess::Running);
        proceso.kill();
        otraApp.kill();
        proceso.waitForFinished();
        otraApp.waitForFinished();
    }

    // A process on its way out whose memory is gone cannot say whose it
    // was. The cleaning waits for one of the killed run's session (it may
    // still hold the folder), never for one of anybody else's: any process
    // of the user's may be leaving while the next start cleans.
    void restosQueSalen_data()
    {
        QTest::addColumn<bool>("deLaCorrida");
        QTest::newRow("un proceso de otro que sale") << false;
        QTest::newRow("un proceso de la corrida que sale") << true;
    }

    void restosQueSalen()
    {
        QFETCH(bool, deLaCorrida);
        // A process of a session of its own whose main thread has ended,
        // while another of its threads lives on for a while: its leader is
        // exiting and its environment can no longer be read.
        const char *guion = R"(
import ctypes, os, platform, sys, threading, time
salir = {"x86_64": 60, "aarch64": 93}.get(platform.machine())
if salir is None:
    print("sin-salida", flush=True)
    sys.exit(0)
os.setsid()
threading.Thread(target=time.sleep, args=(float(sys.argv[1]),)).start()
print("listo", flush=True)
ctypes.CDLL(None).syscall(salir, 0)
)";
        QProcess saliente;
        saliente.start(QStringLiteral("python3"),
                       {QStringLiteral("-c"), QString::fromLatin1(guion), deLaCorrida ? QStringLiteral("2") : QStringLiteral("600")});
        QVERIFY(saliente.waitForStarted());
        QTRY_VERIFY(saliente.canReadLine());
        const QByteArray dicho = saliente.readLine().trimmed();
        if (dicho == "sin-salida")
            QSKIP("no sé terminar solo el hilo principal en este procesador");
        QCOMPARE(dicho, QByteArrayLiteral("listo"));
        const qint64 pid = saliente.processId();
        auto campos = [](const QString &stat) {
            QFile f(stat);
            if (!f.open(QIODevice::ReadOnly))
                return QList<QByteArray>();
            const QByteArray l = f.readAll();
            return l.mid(l.lastIndexOf(')') + 2).split(' ');
        };
        auto sinAcabar = [&] {
            const QString tareas = QStringLiteral("/proc/%1/task").arg(pid);
            for (const QString &t : QDir(tareas).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QList<QByteArray> c = campos(tareas + QLatin1Char('/') + t + QStringLiteral("/stat"));
                if (!c.isEmpty() && c.at(0) != "Z" && c.at(0) != "X")
                    return true;
            }
            return false;
        };
        // Its leader a zombie, the other thread alive.
        QTRY_VERIFY(campos(QStringLiteral("/proc/%1/stat").arg(pid)).value(0) == "Z");
        QVERIFY(sinAcabar());

        QProcess acabada;
        acabada.start(QStringLiteral("true"), {});
        QVERIFY(acabada.waitForFinished());
        QFile arranque(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        QVERIFY(arranque.open(QIODevice::ReadOnly));
        const QByteArray marca = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
        // The run's leader: the process on its way out, or one long gone.
        const QByteArray lider = deLaCorrida ? QByteArray::number(pid) + ' ' + campos(QStringLiteral("/proc/%1/stat").arg(pid)).value(19)
                                             : QByteArray::number(acabada.processId()) + " 1";
        const QString carpeta = Entorno::temporalEnDisco() + QStringLiteral("/extraccion-AbC123");
        banco->escribirFichero(carpeta + QStringLiteral("/.procesos"),
                               "marca " + marca + ' ' + QByteArray::number(acabada.processId()) + " 1 "
                                   + arranque.readAll().trimmed() + "\ngrupo " + marca + ' ' + lider + "\n");

        // Far longer than the process lives: what ends the cleaning is the
        // process it waits for, if any.
        std::atomic<bool> hecho = false;
        std::thread limpieza([&] {
            GrupoDeProcesos::acabarRestos(carpeta, 10 * kEsperaMaxima);
            hecho = true;
        });
        auto alFinal = qScopeGuard([&] {
            saliente.kill();
            saliente.waitForFinished();
            limpieza.join();
        });
        QTRY_VERIFY(hecho.load());
        QCOMPARE(sinAcabar(), !deLaCorrida);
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
