#include "AlmacenEnMemoria.h"
#include "Banco.h"

#include "core/Llavero.h"
#include "tasks/Actividad.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kClave = QStringLiteral("Secreta-99 x");
const QString kHerramienta = QStringLiteral("idevicebackup2");

QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject crudo(const QString &t) { return {{QStringLiteral("crudo"), t}}; }
QJsonObject error(const QString &t) { return {{QStringLiteral("error"), t}}; }
QJsonObject leer(int n) { return {{QStringLiteral("leer"), n}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }

QJsonObject caso(const QJsonArray &pasos, int estado = 0)
{
    return {{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
}

const QStringList kIntroCopia{QStringLiteral("El iPhone tiene que estar desbloqueado para empezar."),
                              QStringLiteral("Una vez arranca, puedes apagar la pantalla: sigue solo.")};
const QString kAvisoCifrado =
    QStringLiteral("Si pierdes esta contraseña, las copias NO se pueden recuperar. Queda guardada en el llavero del sistema.");
const QStringList kIntroRestaurar{QStringLiteral("El iPhone se reiniciará al terminar."),
                                  QStringLiteral("No toques el cable ni cierres la app hasta que acabe.")};

} // namespace

class PruebaCopias : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AlmacenEnMemoria> almacen;

    const QList<Actividad> &diario() { return Diario::compartido().lista(); }
    QString destino() const { return banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad"); }

    // Every text the task shows or keeps: none may hold a password.
    static QStringList todoLoVisible(const Tarea &t)
    {
        QStringList r = t.registro();
        r << t.titulo() << t.detalle();
        for (const Actividad &a : Diario::compartido().lista())
            r << a.titulo << a.detalle;
        return r;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        banco->instalarFalsos({kHerramienta});
    }

    void cleanup()
    {
        qunsetenv("BACKUP_PASSWORD");
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Text rules ----------------------------------------------------------

    void porcentajeGlobal_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<int>("esperado");   // -1: none
        QTest::newRow("barra y 45") << QStringLiteral("[======================                            ]  45% Finished") << 45;
        QTest::newRow("100") << QStringLiteral("[==================================================] 100% Finished") << 100;
        QTest::newRow("sin cifra") << QStringLiteral("Finished") << -1;
        QTest::newRow("sin Finished") << QStringLiteral("[=====   ]  45% (1.2 MB/3.0 MB)") << -1;
        QTest::newRow("minusculas") << QStringLiteral("45% finished") << -1;
        QTest::newRow("en medio") << QStringLiteral("algo 7% Finished y mas") << 7;
        QTest::newRow("primera") << QStringLiteral("3% Finished 9% Finished") << 3;
        QTest::newRow("sin tope") << QStringLiteral("1234% Finished") << 234;
    }

    void porcentajeGlobal()
    {
        QFETCH(QString, linea);
        QFETCH(int, esperado);
        QCOMPARE(Tarea::porcentajeGlobal(linea), esperado < 0 ? std::nullopt : std::optional<int>(esperado));
    }

    void porcentajeDeRestauracion_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<int>("esperado");
        QTest::newRow("7") << QStringLiteral("Restoring 7% done") << 7;
        QTest::newRow("sin signo") << QStringLiteral("Restoring 7 done") << -1;
        QTest::newRow("signo suelto") << QStringLiteral("% done") << -1;
        QTest::newRow("primera") << QStringLiteral("[====] 12% (3/9) 50%") << 12;
    }

    void porcentajeDeRestauracion()
    {
        QFETCH(QString, linea);
        QFETCH(int, esperado);
        QCOMPARE(Tarea::porcentaje(linea), esperado < 0 ? std::nullopt : std::optional<int>(esperado));
    }

    void explicar_data()
    {
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QString>("empieza");
        QTest::newRow("vacio") << QStringList{} << QStringLiteral("La copia no se pudo completar.");
        QTest::newRow("protocolo") << QStringList{QStringLiteral("Could not perform backup protocol version exchange, error code -1")}
                                   << QStringLiteral("El iPhone no ha podido empezar la copia.");
        QTest::newRow("bloqueado") << QStringList{QStringLiteral("ERROR: Device is locked")} << QStringLiteral("El iPhone estaba bloqueado.");
        QTest::newRow("codigo") << QStringList{QStringLiteral("Please enter the PASSCODE")} << QStringLiteral("El iPhone estaba bloqueado.");
        QTest::newRow("sin espacio y bloqueado")
            << QStringList{QStringLiteral("No space left on device"), QStringLiteral("Device is locked")}
            << QStringLiteral("El iPhone estaba bloqueado.");
        QTest::newRow("perdido") << QStringList{QStringLiteral("No device found, is it plugged in?")} << QStringLiteral("He perdido el iPhone.");
        QTest::newRow("enospc") << QStringList{QStringLiteral("write failed: ENOSPC")} << QStringLiteral("No cabe en el disco del ordenador.");
        QTest::newRow("cifrado") << QStringList{QStringLiteral("Backup will be encrypted."), QStringLiteral("ErrorCode 207")}
                                 << QStringLiteral("Problema con la contraseña de la copia cifrada.");
        // The lines are joined with a space before the rules look at them.
        QTest::newRow("partida en dos lineas") << QStringList{QStringLiteral("no"), QStringLiteral("space")}
                                               << QStringLiteral("No cabe en el disco del ordenador.");
    }

    void explicar()
    {
        QFETCH(QStringList, registro);
        QFETCH(QString, empieza);
        QVERIFY2(Tarea::explicar(registro).startsWith(empieza), qPrintable(Tarea::explicar(registro)));
    }

    void claveAdmisible_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("admisible");
        QTest::newRow("corriente") << QStringLiteral("Abc-123 !?") << true;
        QTest::newRow("vacia") << QString() << false;
        QTest::newRow("eñe") << QStringLiteral("contraseña") << false;
        QTest::newRow("tilde") << QStringLiteral("camión99") << false;
        QTest::newRow("salto de linea") << QStringLiteral("abc\ndef") << false;
        QTest::newRow("tabulador") << QStringLiteral("abc\tdef") << false;
        QTest::newRow("emoji") << QStringLiteral("clave\U0001F600") << false;
        QTest::newRow("todos los signos") << QStringLiteral("~`!@#$%^&*()_+={}[]|\\:;\"'<>,.?/") << true;
    }

    void claveAdmisible()
    {
        QFETCH(QString, clave);
        QFETCH(bool, admisible);
        QCOMPARE(Tarea::claveAdmisible(clave), admisible);
    }

    // --- Full backup -----------------------------------------------------------

    void copiaArrancaSinClave()
    {
        // Even with a stored password and one in the application's environment,
        // the backup gets none: the iPhone encrypts what it sends.
        almacen->poner(kServicio, kUdid, kClave.toUtf8());
        qputenv("BACKUP_PASSWORD", "heredada");
        banco->escenario(kHerramienta, QJsonArray{caso({leer(1), linea(QStringLiteral("Backup Successful."))})});
        Tarea t;
        t.ponerOculta(true);
        const auto corrida = t.copiaDeSeguridad(kUdid, destino());
        QVERIFY(corrida);
        QCOMPARE(t.corridaEnCurso(), *corrida);
        QVERIFY(t.enMarcha());
        QVERIFY(!t.oculta());
        QCOMPARE(t.titulo(), QStringLiteral("Copia de seguridad completa"));
        QCOMPARE(t.detalle(), QStringLiteral("Preparando..."));
        QCOMPARE(t.registro(), kIntroCopia);
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(destino()));
        QCOMPARE(t.inicio(), std::optional<QDateTime>(banco->hora()));
        QVERIFY(QFileInfo(destino()).isDir());
        QCOMPARE(diario()[0].titulo, QStringLiteral("Copia de seguridad completa"));

        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.detalle(), QStringLiteral("Copia completa guardada"));
        QCOMPARE(t.registro(), kIntroCopia + QStringList({QStringLiteral("Backup Successful."), QStringLiteral("Copia de seguridad terminada.")}));
        QCOMPARE(diario()[0].estado, Actividad::Estado::bien);
        QCOMPARE(diario()[0].carpeta, std::optional<QString>(destino()));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("backup"), QStringLiteral("--full"), destino()}));
        QVERIFY(!llamadas[0].contains("entrada"));
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
    }

    // The backups hold the person's whole phone: their folder is theirs
    // alone, one made by an earlier version included; a folder the person
    // linked elsewhere (another disk) keeps the modes it has there.
    void carpetaDeCopiasPrivada_data()
    {
        QTest::addColumn<QString>("antes");   // ninguna, abierta, enlace
        QTest::newRow("nueva") << "ninguna";
        QTest::newRow("de antes, abierta") << "abierta";
        QTest::newRow("enlace a otro disco") << "enlace";
    }

    void carpetaDeCopiasPrivada()
    {
        QFETCH(QString, antes);
        const auto abierta = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                             | QFileDevice::ExeOther;
        const QString otroDisco = banco->raiz() + QStringLiteral("/otro-disco");
        if (antes == QLatin1String("abierta")) {
            QVERIFY(QDir().mkpath(destino()));
            QVERIFY(QFile::setPermissions(destino(), abierta));
        } else if (antes == QLatin1String("enlace")) {
            QVERIFY(QDir().mkpath(otroDisco));
            QVERIFY(QFile::setPermissions(otroDisco, abierta));
            QVERIFY(QDir().mkpath(QFileInfo(destino()).absolutePath()));
            QVERIFY(QFile::link(otroDisco, destino()));
        }
        banco->escenario(kHerramienta, QJsonArray{caso({})});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_VERIFY(!t.enMarcha());
        QVERIFY(QFileInfo(destino()).isDir());
        const auto modos = QFileInfo(antes == QLatin1String("enlace") ? otroDisco : destino()).permissions()
                           & (abierta | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        if (antes == QLatin1String("enlace"))
            QCOMPARE(modos, abierta);
        else
            QCOMPARE(modos, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void progresoYTiempoRestante()
    {
        // The tool redraws its bar with carriage returns, without line ends.
        banco->escenario(kHerramienta, QJsonArray{caso({
            crudo(QStringLiteral("\r[=====                                             ]  10% Finished")),
            crudo(QStringLiteral("\r[======================                            ]  45% Finished\n")),
            dormir(1.5),
            error(QStringLiteral("ERROR: Device is locked\n")),
            dormir(1.5),
        })});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("45% de la copia"), 10000);
        QCOMPARE(t.hechos(), qint64(45));
        QCOMPARE(t.deTotal(), qint64(100));
        QCOMPARE(t.registro(), kIntroCopia);
        banco->avanzar(90);
        QCOMPARE(t.tiempoRestante(), std::optional<QString>(QStringLiteral("unos 2 minutos")));
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("Desbloquea el iPhone para continuar"), 10000);
        QCOMPARE(t.registro().last(), QStringLiteral("ERROR: Device is locked"));
        QVERIFY(t.enMarcha());
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
    }

    void copiaLineasYFinal_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("registro");   // after the two opening lines
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<bool>("bien");
        QTest::newRow("lineas que se tiran")
            << QJsonArray{linea(QStringLiteral("Receiving files")), linea(QStringLiteral("Sending 'Manifest.db' (12 kB)")),
                          linea(QStringLiteral("ya Sending algo")), linea(QStringLiteral("receiving files")),
                          linea(QStringLiteral("sending en minusculas"))}
            << 0 << QStringList{QStringLiteral("receiving files"), QStringLiteral("sending en minusculas"), QStringLiteral("Copia de seguridad terminada.")}
            << QStringLiteral("Copia completa guardada") << true;
        QTest::newRow("bloqueado")
            << QJsonArray{error(QStringLiteral("ERROR: Device is locked\n"))} << 1
            << QStringList{QStringLiteral("ERROR: Device is locked"),
                           QStringLiteral("El iPhone estaba bloqueado. Desbloquéalo con tu código y dale otra vez.")}
            << QStringLiteral("No se pudo completar") << false;
        QTest::newRow("otra copia")
            << QJsonArray{linea(QStringLiteral("Could not perform backup protocol version exchange, error code -1"))} << 255
            << QStringList{QStringLiteral("Could not perform backup protocol version exchange, error code -1"),
                           Tarea::explicar({QStringLiteral("protocol version exchange")})}
            << QStringLiteral("No se pudo completar") << false;
        QTest::newRow("sin nada")
            << QJsonArray{} << 1
            << QStringList{QStringLiteral("La copia no se pudo completar. En «Ver detalles» está lo que dijo el sistema.")}
            << QStringLiteral("No se pudo completar") << false;
        // The opening lines mention an unlocked iPhone, not a locked one: they
        // must not decide the explanation.
        QTest::newRow("el progreso no cuenta")
            << QJsonArray{linea(QStringLiteral("[==] 45% Finished"))} << 2
            << QStringList{QStringLiteral("La copia no se pudo completar. En «Ver detalles» está lo que dijo el sistema.")}
            << QStringLiteral("No se pudo completar") << false;
    }

    void copiaLineasYFinal()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QStringList, registro);
        QFETCH(QString, detalle);
        QFETCH(bool, bien);
        banco->escenario(kHerramienta, QJsonArray{caso(pasos, estado)});
        Tarea t;
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.registro(), kIntroCopia + registro);
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QCOMPARE(diario()[0].estado, bien ? Actividad::Estado::bien : Actividad::Estado::mal);
        QCOMPARE(diario()[0].detalle, detalle);
    }

    void copiaQueNoArranca()
    {
        // No tool: nothing at all changes.
        banco->quitarFalso(kHerramienta);
        Tarea t;
        QVERIFY(!t.copiaDeSeguridad(kUdid, destino()));
        QVERIFY(!t.enMarcha());
        QVERIFY(t.titulo().isEmpty());
        QVERIFY(t.registro().isEmpty());
        QVERIFY(diario().isEmpty());
        QVERIFY(!QFileInfo::exists(destino()));

        // Another run going: only the refusal line, and the run goes on.
        banco->instalarFalsos({kHerramienta});
        banco->escenario(kHerramienta, QJsonArray{caso({dormir(30)})});
        QVERIFY(t.copiaDeSeguridad(kUdid, destino()));
        const quint64 primera = t.corridaEnCurso();
        QVERIFY(!t.copiaDeSeguridad(kUdid, destino()));
        QCOMPARE(t.corridaEnCurso(), primera);
        QCOMPARE(t.registro().last(), Tarea::kYaHayAlgo);
        QCOMPARE(diario().size(), 1);
        t.cancelar();
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
    }

    void corridaCerradaDiceCualYComo()
    {
        banco->escenario(kHerramienta, QJsonArray{caso({}, 1)});
        Tarea t;
        QList<QPair<quint64, bool>> cerradas;
        connect(&t, &Tarea::corridaCerrada, this, [&](quint64 c, bool b) { cerradas << qMakePair(c, b); });
        const auto corrida = t.copiaDeSeguridad(kUdid, destino());
        QTRY_COMPARE_WITH_TIMEOUT(cerradas.size(), 1, 10000);
        QCOMPARE(cerradas[0], qMakePair(*corrida, false));
        QCOMPARE(t.corridaEnCurso(), quint64(0));
        // Closing with no run going is no run's end.
        t.cerrar(true);
        QCOMPARE(cerradas.size(), 1);
    }

    // --- Encryption ----------------------------------------------------------

    void cifradoConLaClavePorLaEntrada()
    {
        qputenv("BACKUP_PASSWORD", "heredada");
        banco->escenario(kHerramienta, QJsonArray{caso({
            error(QStringLiteral("Enter new backup password: ")), leer(1),
            error(QStringLiteral("************\nEnter new backup password (repeat): ")), leer(1),
            error(QStringLiteral("************\n")),
            // A tool that echoed the password must not bring it into the log.
            linea(QStringLiteral("debug: new password is ") + kClave),
            linea(QStringLiteral("Please confirm enabling the backup encryption by entering the passcode on the device.")),
            linea(QStringLiteral("Backup encryption has been enabled successfully.")),
        })});
        Tarea t;
        t.apunta(QStringLiteral("de antes"));
        t.ponerHechos(3);
        std::optional<bool> resultado;
        int veces = 0;
        t.activarCifrado(kUdid, kClave, [&](bool b) { resultado = b; ++veces; });
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), QStringLiteral("Activando el cifrado de las copias"));
        QCOMPARE(t.detalle(), QStringLiteral("Desbloquea el iPhone: te pedirá confirmar"));
        QCOMPARE(t.registro(), QStringList{kAvisoCifrado});
        QCOMPARE(t.hechos(), qint64(3));
        QTRY_COMPARE_WITH_TIMEOUT(veces, 1, 10000);
        QCOMPARE(resultado, std::optional<bool>(true));
        QCOMPARE(t.detalle(), QStringLiteral("Cifrado activado"));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(almacen->valor(kServicio, kUdid), kClave.toUtf8());
        QCOMPARE(t.registro(),
                 (QStringList{kAvisoCifrado,
                              QStringLiteral("Please confirm enabling the backup encryption by entering the passcode on the device."),
                              QStringLiteral("Backup encryption has been enabled successfully.")}));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("encryption"), QStringLiteral("on")}));
        QCOMPARE(textos(llamadas[0].value("entrada").toArray()), (QStringList{kClave, kClave}));
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
    }

    void cifradoQueFalla_data()
    {
        QTest::addColumn<bool>("conHerramienta");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("llaveroRechaza");
        QTest::addColumn<QString>("detalle");   // empty: the task is left alone
        QTest::addColumn<bool>("corre");        // the tool was started
        QTest::newRow("codigo 1") << true << kClave << 1 << false << QStringLiteral("No se pudo activar (código 1)") << true;
        QTest::newRow("el llavero no la guarda") << true << kClave << 0 << true
                                                 << QStringLiteral("Cifrado activado, pero la contraseña no se guardó") << true;
        QTest::newRow("clave con eñe") << true << QStringLiteral("contraseña") << 0 << false << QStringLiteral("No se pudo activar") << false;
        QTest::newRow("sin herramienta") << false << kClave << 0 << false << QString() << false;
    }

    void cifradoQueFalla()
    {
        QFETCH(bool, conHerramienta);
        QFETCH(QString, clave);
        QFETCH(int, estado);
        QFETCH(bool, llaveroRechaza);
        QFETCH(QString, detalle);
        QFETCH(bool, corre);
        if (!conHerramienta)
            banco->quitarFalso(kHerramienta);
        banco->escenario(kHerramienta, QJsonArray{caso({leer(2)}, estado)});
        almacen->rechazaGuardar = llaveroRechaza;
        Tarea t;
        std::optional<bool> resultado;
        t.activarCifrado(kUdid, clave, [&](bool b) { resultado = b; });
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        QCOMPARE(*resultado, false);
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.detalle(), detalle);
        QVERIFY(!almacen->tiene(kServicio, kUdid));
        QCOMPARE(banco->llamadas(kHerramienta).size(), corre ? 1 : 0);
        if (detalle.isEmpty()) {
            QVERIFY(!t.terminadaBien());
            QVERIFY(diario().isEmpty());
        } else {
            QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
            QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
            QCOMPARE(diario()[0].detalle, detalle);
        }
        if (llaveroRechaza) {
            const QString dicho = t.registro().last();
            QVERIFY2(dicho.startsWith(QStringLiteral("El cifrado está activado, pero no he podido guardar")),
                     qPrintable(dicho));
            // The store's own reason, not only that it failed.
            QVERIFY2(dicho.contains(QStringLiteral("«") + almacen->motivoDelRechazo + QStringLiteral("»")),
                     qPrintable(dicho));
        }
    }

    void cifradoQueYaEstaba()
    {
        banco->escenario(kHerramienta, QJsonArray{caso({
            leer(2), error(QStringLiteral("ERROR: Backup encryption is already enabled. Aborting.\n"))}, 255)});
        Tarea t;
        int yaEstaba = 0;
        std::optional<bool> resultado;
        t.activarCifrado(kUdid, kClave, [&](bool b) { resultado = b; }, [&] { ++yaEstaba; });
        QTRY_COMPARE_WITH_TIMEOUT(yaEstaba, 1, 10000);
        QTest::qWait(100);
        // The typed password may not be the iPhone's: it is not kept.
        QVERIFY(!resultado);
        QVERIFY(!almacen->tiene(kServicio, kUdid));
        QCOMPARE(t.detalle(), QStringLiteral("El cifrado ya estaba activado"));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
    }

    // The password is checked by the iPhone (a change from it to itself)
    // before it is kept; a wrong one is said plainly and never stored.
    void comprobarClave_data()
    {
        QTest::addColumn<QString>("escrita");
        QTest::addColumn<QString>("dice");        // the tool's last line
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("llaveroRechaza");
        QTest::addColumn<bool>("guardada");
        QTest::addColumn<QString>("detalle");
        const QString bien = QStringLiteral("Backup password changed successfully.");
        QTest::newRow("la buena") << kClave << bien << 0 << false << true << QStringLiteral("Contraseña guardada");
        QTest::newRow("otra") << QStringLiteral("no-es-esa") << QString() << 0 << false << false
                              << QStringLiteral("La contraseña no es la de las copias");
        QTest::newRow("error con estado 0") << kClave << QStringLiteral("ERROR: Could not change backup password.") << 0
                                            << false << false << QStringLiteral("La contraseña no es la de las copias");
        QTest::newRow("el iPhone no contesta") << kClave << QStringLiteral("No device found.") << 1 << false << false
                                               << QStringLiteral("La contraseña no es la de las copias");
        QTest::newRow("el llavero no la guarda") << kClave << bien << 0 << true << false
                                                 << QStringLiteral("La contraseña no se guardó");
    }

    void comprobarClave()
    {
        QFETCH(QString, escrita);
        QFETCH(QString, dice);
        QFETCH(int, estado);
        QFETCH(bool, llaveroRechaza);
        QFETCH(bool, guardada);
        QFETCH(QString, detalle);
        const QJsonObject siNo{{QStringLiteral("pasos"), QJsonArray{error(QStringLiteral("ERROR: Could not change backup password.\n"))}},
                               {QStringLiteral("estado"), 255}};
        banco->escenario(kHerramienta, QJsonArray{caso({
            error(QStringLiteral("Enter old backup password: ")),
            QJsonObject{{QStringLiteral("exigir"), QJsonArray{kClave, kClave, kClave}}, {QStringLiteral("si_no"), siNo}},
            linea(QStringLiteral("eco ") + kClave), linea(dice)}, estado)});
        almacen->rechazaGuardar = llaveroRechaza;
        Tarea t;
        std::optional<bool> resultado;
        t.comprobarClave(kUdid, escrita, [&](bool b) { resultado = b; });
        QVERIFY(t.enMarcha());
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        QCOMPARE(*resultado, guardada);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(guardada));
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(almacen->tiene(kServicio, kUdid), guardada);
        if (llaveroRechaza) {
            QVERIFY2(t.registro().last().contains(QStringLiteral("«") + almacen->motivoDelRechazo + QStringLiteral("»")),
                     qPrintable(t.registro().last()));
        }
        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()),
                 (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("encryption"),
                              QStringLiteral("changepw")}));
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t)) {
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
            QVERIFY2(!texto.contains(escrita), qPrintable(texto));
        }
    }

    // Output lines reach the task trimmed: a password with blanks at its ends
    // must be caught in that form too, in every run that is given one.
    void claveConBlancosFueraDelRegistro_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("eco");
        QTest::newRow("tal cual") << QStringLiteral("Secreta-99") << QStringLiteral("Secreta-99");
        QTest::newRow("blancos delante y detrás") << QStringLiteral("  Secreta-99  ") << QStringLiteral("  Secreta-99  ");
        QTest::newRow("dentro de una línea") << QStringLiteral(" Secreta-99 ") << QStringLiteral("clave: Secreta-99 fin");
        QTest::newRow("tabulador al final") << QStringLiteral("Secreta-99 ") << QStringLiteral("\tSecreta-99");
    }

    void claveConBlancosFueraDelRegistro()
    {
        QFETCH(QString, clave);
        QFETCH(QString, eco);
        const QString nucleo = clave.trimmed();
        banco->escenario(kHerramienta, QJsonArray{caso({leer(2), linea(eco), linea(QStringLiteral("Hecho."))})});
        Tarea t;
        std::optional<bool> resultado;
        t.activarCifrado(kUdid, clave, [&](bool b) { resultado = b; });
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000);
        QVERIFY(t.registro().contains(QStringLiteral("Hecho.")));
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(nucleo), qPrintable(texto));

        QVERIFY(Tarea::llevaLaClave(eco.trimmed(), clave));
        QVERIFY(!Tarea::llevaLaClave(QStringLiteral("Hecho."), clave));
        QVERIFY(!Tarea::llevaLaClave(eco, QString()));
    }

    // --- Restore -------------------------------------------------------------

    void restaurar_data()
    {
        QTest::addColumn<QString>("guardada");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QStringList>("entrada");
        QTest::addColumn<QString>("detalle");
        const QString carpeta = QStringLiteral("/copias");
        QTest::newRow("cifrada")
            << kClave << 0
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{kClave} << QStringLiteral("Copia devuelta. El iPhone se está reiniciando.");
        QTest::newRow("sin clave guardada")
            << QString() << 0
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{} << QStringLiteral("Copia devuelta. El iPhone se está reiniciando.");
        QTest::newRow("falla")
            << kClave << 3
            << QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("-i"), QStringLiteral("restore"), QStringLiteral("--settings"),
                           QStringLiteral("--reboot"), carpeta}
            << QStringList{kClave} << QStringLiteral("No se pudo completar (código 3).");
    }

    void restaurar()
    {
        QFETCH(QString, guardada);
        QFETCH(int, estado);
        QFETCH(QStringList, argumentos);
        QFETCH(QStringList, entrada);
        QFETCH(QString, detalle);
        if (!guardada.isEmpty())
            almacen->poner(kServicio, kUdid, guardada.toUtf8());
        qputenv("BACKUP_PASSWORD", "heredada");
        QJsonArray pasos{error(QStringLiteral("Enter backup password: ")), leer(1), error(QStringLiteral("\n")),
                         linea(QStringLiteral("Backup password: Yes"))};
        // A tool that echoed the password it was given.
        if (!guardada.isEmpty())
            pasos.append(linea(QStringLiteral("eco ") + guardada));
        // Each redraw starts with a carriage return, which ends the one before.
        pasos.append(crudo(QStringLiteral("\r[===] 7%\r")));
        pasos.append(dormir(1.5));
        pasos.append(linea(QStringLiteral("Restore Successful.")));
        banco->escenario(kHerramienta, QJsonArray{caso(pasos, estado)});
        Tarea t;
        QVERIFY(t.restaurarCopia(kUdid, QStringLiteral("/copias")));
        QCOMPARE(t.titulo(), QStringLiteral("Devolviendo la copia al iPhone"));
        QCOMPARE(t.detalle(), QStringLiteral("Esto tarda bastante. No desconectes el cable."));
        QCOMPARE(t.registro(), kIntroRestaurar);
        QTRY_COMPARE_WITH_TIMEOUT(t.detalle(), QStringLiteral("7% devuelto"), 10000);
        QCOMPARE(t.hechos(), qint64(7));
        QCOMPARE(t.deTotal(), qint64(100));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(estado == 0));
        QCOMPARE(t.registro(), kIntroRestaurar + QStringList({QStringLiteral("Backup password: Yes"), QStringLiteral("Restore Successful.")}));

        const auto llamadas = banco->llamadas(kHerramienta);
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas[0].value("argv").toArray()), argumentos);
        QCOMPARE(textos(llamadas[0].value("entrada").toArray()), entrada);
        QVERIFY(llamadas[0].value("secretos").toArray().isEmpty());
        for (const QString &texto : todoLoVisible(t))
            QVERIFY2(!texto.contains(kClave), qPrintable(texto));
    }

    void restaurarSinHerramienta()
    {
        banco->quitarFalso(kHerramienta);
        Tarea t;
        QVERIFY(!t.restaurarCopia(kUdid, QStringLiteral("/copias")));
        QVERIFY(t.titulo().isEmpty());
        QVERIFY(diario().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaCopias)
#include "tst_copias.moc"
