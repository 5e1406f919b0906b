#include "Banco.h"
#include "CopiaDePrueba.h"
#include "NoFichero.h"

#include "core/Herramientas.h"
#include "core/Texto.h"
#include "platform/Entorno.h"
#include "tasks/Automatico.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kFalso = QStringLiteral(BREZAL_FALSOS "/falso.py");
const QString kTemporizador = QStringLiteral("es.tordo.zurano.copia.timer");
const QString kListo = QStringLiteral("Listo. Cada semana se hará sola, siempre que el iPhone esté conectado y desbloqueado.");
const QString kBien = QStringLiteral("Tu iPhone ya tiene copia de seguridad al día.");
const QString kMal = QStringLiteral("No pude hacer la copia. Desbloquea el iPhone y déjalo conectado.");

QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject error(const QString &t) { return {{QStringLiteral("error"), t}}; }
QJsonObject crudo(const QString &t) { return {{QStringLiteral("crudo"), t}}; }
QJsonObject leer(int n) { return {{QStringLiteral("leer"), n}}; }
QJsonObject colgar() { return {{QStringLiteral("colgar"), true}}; }

QJsonObject caso(const QJsonArray &pasos, int estado = 0, const QStringList &contiene = {})
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
    if (!contiene.isEmpty())
        c.insert(QStringLiteral("contiene"), QJsonArray::fromStringList(contiene));
    return c;
}

QStringList argv(const QJsonObject &llamada)
{
    QStringList l;
    for (const auto &a : llamada.value(QStringLiteral("argv")).toArray())
        l << a.toString();
    return l;
}

QStringList entrada(const QJsonObject &llamada)
{
    QStringList l;
    for (const auto &a : llamada.value(QStringLiteral("entrada")).toArray())
        l << a.toString();
    return l;
}

QStringList argvs(const Banco &banco, const QString &herramienta)
{
    QStringList l;
    for (const QJsonObject &o : banco.llamadas(herramienta))
        l << argv(o).join(QLatin1Char(' '));
    return l;
}

QString leerTexto(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The scenario of a connected iPhone that may or may not answer.
void iphone(Banco &banco, bool responde)
{
    if (responde)
        banco.escenario(QStringLiteral("ideviceinfo"),
                        QJsonArray{caso({linea(QStringLiteral("iPhone de Ana"))}, 0, {QStringLiteral("DeviceName")})});
    else
        banco.escenario(QStringLiteral("ideviceinfo"),
                        QJsonArray{caso({error(QStringLiteral("ERROR: No device found with udid ") + kUdid + QStringLiteral("\n"))}, 1)});
}

void claveGuardada(Banco &banco, const QString &clave)
{
    if (clave.isEmpty())
        banco.escenario(QStringLiteral("secret-tool"), QJsonArray{caso({}, 1)});
    else
        banco.escenario(QStringLiteral("secret-tool"),
                        QJsonArray{caso({crudo(clave)}, 0, {QStringLiteral("lookup")})});
}

const QString kTerminada = QStringLiteral("finished");

// The backup tool reads the one line it may be given, then ends as told.
// `terminada`: whether the iPhone finished its snapshot; when it did not, the
// tool says so and still ends with 0.
void herramientaDeCopia(Banco &banco, int estado, bool terminada = true, bool conFecha = true)
{
    // A locked iPhone stops the tool at its first question to the iPhone.
    QJsonObject instantanea{{"instantanea", kTerminada}};
    if (!conFecha)
        instantanea.insert(QStringLiteral("sin_fecha"), true);
    const QJsonArray pasos = estado != 0
        ? QJsonArray{leer(1), linea(QStringLiteral("ERROR: Could not connect to lockdownd, error code -17"))}
        : terminada ? QJsonArray{leer(1), linea(QStringLiteral("Starting backup...")), instantanea,
                                 linea(QStringLiteral("Backup Successful."))}
                    : QJsonArray{leer(1), linea(QStringLiteral("Starting backup...")),
                                 linea(QStringLiteral("Received 12 files from device.")),
                                 linea(QStringLiteral("Backup Failed (Error Code 0)."))};
    banco.escenario(QStringLiteral("idevicebackup2"),
                    QJsonArray{caso({colgar()}, 0, {QStringLiteral("--colgado")}), caso(pasos, estado)});
}

struct Corrida
{
    int estado = -1;
    QString salida;
};

// Runs the written script as the timer would, from a folder of its own.
Corrida correrGuion(const QString &carpeta)
{
    Corrida c;
    QDir().mkpath(carpeta);
    QProcess p;
    p.setWorkingDirectory(carpeta);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/bin/bash"), {Automatico::rutaGuion()});
    if (!p.waitForFinished(kEsperaMaxima)) {
        p.kill();
        p.waitForFinished();
        return c;
    }
    c.estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.salida = QString::fromUtf8(p.readAll());
    return c;
}

QStringList lineasDelRegistro()
{
    const QString texto = leerTexto(Automatico::rutaRegistro());
    return texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A fake backup that runs until it is ended, as another backup in progress.
class CopiaEnMarcha
{
public:
    explicit CopiaEnMarcha(const QString &herramienta)
    {
        proceso.setStandardOutputFile(QProcess::nullDevice());
        proceso.start(herramienta, {QStringLiteral("--colgado")});
    }
    ~CopiaEnMarcha()
    {
        proceso.kill();
        proceso.waitForFinished(kEsperaMaxima);
    }
    bool arranco() { return proceso.waitForStarted(kEsperaMaxima); }

private:
    QProcess proceso;
};

// The script looks for a backup anywhere on the machine; tests running
// beside this one start fake backups of their own. What the script and the
// test see is narrowed to the children of this test.
QStringList soloHijos()
{
    return {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid())};
}

void pgrepDeEstaPrueba(const QString &carpeta)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pgrep"));
    QVERIFY(!real.isEmpty());
    QFile f(carpeta + QStringLiteral("/pgrep"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\nexec " + Texto::citarShell(real).toUtf8() + ' ' + soloHijos().join(QLatin1Char(' ')).toUtf8()
            + " \"$@\"\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Herramientas::olvidar();
}

bool pgrepVe(const QString &nombre)
{
    QProcess p;
    p.start(QStringLiteral("pgrep"), soloHijos() + QStringList{QStringLiteral("-x"), nombre});
    return p.waitForFinished(kEsperaMaxima) && p.exitCode() == 0;
}

} // namespace

class PruebaCopiaAutomatica : public QObject
{
    Q_OBJECT

private:
    QString destino(const Banco &banco) const
    {
        return banco.home() + QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad");
    }

    // The fakes that the written script and the switch reach, and a timer
    // that systemctl accepts.
    void preparar(Banco &banco)
    {
        banco.instalarFalsos({QStringLiteral("ideviceinfo"), QStringLiteral("idevicebackup2"), QStringLiteral("notify-send"),
                              QStringLiteral("secret-tool"), QStringLiteral("systemctl")});
        banco.escenario(QStringLiteral("systemctl"), QJsonArray{caso({error(QStringLiteral("Created symlink.\n"))})});
        pgrepDeEstaPrueba(banco.bin());
    }

private Q_SLOTS:
    // --- Quoting -------------------------------------------------------------

    void citarShell_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("vacío") << QString();
        QTest::newRow("espacios") << QStringLiteral("  Copias de seguridad  ");
        QTest::newRow("comilla simple") << QStringLiteral("Ana's iPhone");
        QTest::newRow("solo comillas") << QStringLiteral("'''");
        QTest::newRow("comilla doble") << QStringLiteral("el \"bueno\"");
        QTest::newRow("sustitución") << QStringLiteral("$(touch pwned)");
        QTest::newRow("comillas invertidas") << QStringLiteral("`touch pwned`");
        QTest::newRow("salida de comillas") << QStringLiteral("x'; touch pwned; echo '");
        QTest::newRow("variables") << QStringLiteral("$HOME ${PATH} $1 $$ $");
        QTest::newRow("barras y comodines") << QStringLiteral("\\ \\' * ? [a] ~ ! !! #no");
        QTest::newRow("saltos y tabuladores") << QStringLiteral("uno\ndos\tres\r");
        QTest::newRow("guion delante") << QStringLiteral("-n -e");
        QTest::newRow("no ascii") << QStringLiteral("ñandú 📱 «Brezal»");
    }

    void citarShell()
    {
        QFETCH(QString, texto);
        Banco banco;
        const QString carpeta = banco.raiz() + QStringLiteral("/cwd");
        QDir().mkpath(carpeta);
        QProcess p;
        p.setWorkingDirectory(carpeta);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + Texto::citarShell(texto)});
        QVERIFY(p.waitForFinished(kEsperaMaxima));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), texto);
        QVERIFY(!QFile::exists(carpeta + QStringLiteral("/pwned")));
    }

    void citarSystemd_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("citado");
        QTest::newRow("sencillo") << QStringLiteral("/home/ana/copia.sh") << QStringLiteral("\"/home/ana/copia.sh\"");
        QTest::newRow("espacios") << QStringLiteral("/home/ana/Mis cosas/c.sh") << QStringLiteral("\"/home/ana/Mis cosas/c.sh\"");
        QTest::newRow("comillas") << QStringLiteral("a'b\"c") << QStringLiteral("\"a'b\\\"c\"");
        QTest::newRow("barra invertida") << QStringLiteral("a\\nb") << QStringLiteral("\"a\\\\nb\"");
        QTest::newRow("especificador") << QStringLiteral("%h/%u%") << QStringLiteral("\"%%h/%%u%%\"");
        QTest::newRow("variable") << QStringLiteral("$(touch pwned) ${HOME}") << QStringLiteral("\"$$(touch pwned) $${HOME}\"");
        QTest::newRow("control") << QStringLiteral("a\nb\tc\x7f") << QStringLiteral("\"a\\x0ab\\x09c\\x7f\"");
        QTest::newRow("punto y coma") << QStringLiteral(";") << QStringLiteral("\";\"");
        QTest::newRow("no ascii") << QStringLiteral("Copias de María") << QStringLiteral("\"Copias de María\"");
    }

    void citarSystemd()
    {
        QFETCH(QString, texto);
        QFETCH(QString, citado);
        QCOMPARE(Automatico::citarSystemd(texto), citado);
    }

    // --- Turning it on and off ---------------------------------------------

    void activar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<std::optional<QString>>("esperado");
        const QString prefijo = QStringLiteral("El sistema no aceptó el encargo: ");
        QTest::newRow("aceptado") << QJsonArray{error(QStringLiteral("Created symlink /home/ana/.config/systemd/user/timers.target.wants/es.tordo.zurano.copia.timer.\n"))}
                                  << 0 << std::optional<QString>();
        // With systemctl the exit status decides, whatever words it prints.
        QTest::newRow("ya estaba, con la palabra error") << QJsonArray{linea(QStringLiteral("Unit already enabled; error ignored"))}
                                                         << 0 << std::optional<QString>();
        QTest::newRow("rechazado") << QJsonArray{error(QStringLiteral("Failed to connect to bus: No medium found\n"))} << 1
                                   << std::optional<QString>(prefijo + QStringLiteral("Failed to connect to bus: No medium found"));
        QTest::newRow("ya estaba, pero falla") << QJsonArray{error(QStringLiteral("Unit file already exists and is masked.\n"))} << 1
                                               << std::optional<QString>(prefijo + QStringLiteral("Unit file already exists and is masked."));
        // The reason is the failure's own line, not the success notice before it.
        QTest::newRow("enlace creado y luego sin bus")
            << QJsonArray{error(QStringLiteral("Created symlink /home/ana/.config/systemd/user/timers.target.wants/"
                                               "es.tordo.zurano.copia.timer \u2192 /home/ana/.config/systemd/user/"
                                               "es.tordo.zurano.copia.timer.\nFailed to connect to bus: No medium found\n"))}
            << 1 << std::optional<QString>(prefijo + QStringLiteral("Failed to connect to bus: No medium found"));
        QTest::newRow("fallo y dónde mirar")
            << QJsonArray{error(QStringLiteral("Failed to start es.tordo.zurano.copia.timer: Unit not found.\n"
                                               "See user logs and 'systemctl --user status es.tordo.zurano.copia.timer' for details.\n"))}
            << 1 << std::optional<QString>(prefijo + QStringLiteral("Failed to start es.tordo.zurano.copia.timer: Unit not found."));
        QTest::newRow("varias líneas sin «Failed»")
            << QJsonArray{error(QStringLiteral("Job for es.tordo.zurano.copia.timer canceled.\n\nUnit is masked.\n"))}
            << 1 << std::optional<QString>(prefijo + QStringLiteral("Unit is masked."));
        QTest::newRow("motivo largo") << QJsonArray{error(QString(300, QLatin1Char('x')))} << 1
                                      << std::optional<QString>(prefijo + QString(120, QLatin1Char('x')));
        QTest::newRow("motivo en la salida") << QJsonArray{linea(QStringLiteral("Access denied"))} << 4
                                             << std::optional<QString>(prefijo + QStringLiteral("Access denied"));
        QTest::newRow("falla sin decir nada") << QJsonArray{} << 3
                                              << std::optional<QString>(prefijo + QStringLiteral("systemctl terminó con el código 3"));
    }

    void activar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(std::optional<QString>, esperado);
        Banco banco;
        preparar(banco);
        banco.escenario(QStringLiteral("systemctl"), QJsonArray{caso(pasos, estado)});

        QVERIFY(!Automatico::activa());
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), esperado);

        QCOMPARE(argvs(banco, QStringLiteral("systemctl")),
                 QStringList{QStringLiteral("--user enable --now ") + kTemporizador});
        // What was written stays even when systemctl refused: the switch removes it.
        QVERIFY(Automatico::activa());
        QCOMPARE(Automatico::rutaTemporizador(), banco.home() + QStringLiteral("/.config/systemd/user/") + kTemporizador);
        QCOMPARE(Automatico::rutaGuion(), banco.home() + QStringLiteral("/.local/share/Brezal/copia-automatica.sh"));
        QVERIFY(QFileInfo(destino(banco)).isDir());
        // Owner, group and others; the "user" bits only repeat the owner's.
        QCOMPARE(QFileInfo(Automatico::rutaGuion()).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                     | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QVERIFY(!QFile::exists(Automatico::rutaRegistro()));
    }

    void activarFalla_data()
    {
        QTest::addColumn<QString>("falta");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<bool>("conGuion");
        QTest::newRow("sin ideviceinfo") << QStringLiteral("ideviceinfo") << QStringLiteral("No encuentro las herramientas del iPhone.") << false;
        QTest::newRow("sin idevicebackup2") << QStringLiteral("idevicebackup2") << QStringLiteral("No encuentro las herramientas del iPhone.") << false;
        QTest::newRow("carpeta de trabajo ocupada") << QStringLiteral("trabajo") << QStringLiteral("No pude escribir el encargo: ") << false;
        QTest::newRow("carpeta de unidades ocupada") << QStringLiteral("unidades") << QStringLiteral("No pude crear el encargo del sistema.") << true;
        QTest::newRow("sin systemctl") << QStringLiteral("systemctl") << QStringLiteral("El sistema no aceptó el encargo: no encuentro systemctl") << true;
        QTest::newRow("udid raro") << QStringLiteral("udid") << QStringLiteral("No pude escribir el encargo: el identificador del iPhone no es válido.") << false;
    }

    void activarFalla()
    {
        QFETCH(QString, falta);
        QFETCH(QString, esperado);
        QFETCH(bool, conGuion);
        Banco banco;
        preparar(banco);
        QString udid = kUdid;
        if (falta == QLatin1String("trabajo"))
            banco.escribirFichero(Automatico::carpetaTrabajo(), "un fichero donde iba la carpeta");
        else if (falta == QLatin1String("unidades"))
            banco.escribirFichero(Automatico::carpetaUnidades(), "un fichero donde iba la carpeta");
        else if (falta == QLatin1String("udid"))
            udid = QStringLiteral("../otro");
        else
            banco.quitarFalso(falta);

        const auto fallo = Automatico::activar(udid, destino(banco));
        QVERIFY(fallo);
        QVERIFY2(fallo->startsWith(esperado), qPrintable(*fallo));
        QCOMPARE(QFileInfo(Automatico::rutaGuion()).isFile(), conGuion);
        // Only a refusal after the timer was written leaves it behind, for the switch to remove.
        QCOMPARE(Automatico::activa(), falta == QLatin1String("systemctl"));
        if (falta != QLatin1String("systemctl"))
            QVERIFY(banco.llamadas(QStringLiteral("systemctl")).isEmpty());
    }

    void unidades_data()
    {
        QTest::addColumn<int>("cadaHoras");
        QTest::addColumn<QStringList>("horario");
        QTest::newRow("cada 3 horas") << 3 << QStringList{QStringLiteral("OnCalendar=*-*-* 00/3:00:00"), QStringLiteral("Persistent=true")};
        QTest::newRow("cada hora") << 1 << QStringList{QStringLiteral("OnCalendar=*-*-* 00/1:00:00"), QStringLiteral("Persistent=true")};
        QTest::newRow("cada día") << 24 << QStringList{QStringLiteral("OnCalendar=*-*-* 00:00:00"), QStringLiteral("Persistent=true")};
        QTest::newRow("cada 5 horas") << 5 << QStringList{QStringLiteral("OnActiveSec=18000"), QStringLiteral("OnUnitActiveSec=18000")};
        QTest::newRow("cada 48 horas") << 48 << QStringList{QStringLiteral("OnActiveSec=172800"), QStringLiteral("OnUnitActiveSec=172800")};
    }

    void unidades()
    {
        QFETCH(int, cadaHoras);
        QFETCH(QStringList, horario);
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco), cadaHoras), std::optional<QString>());

        const QStringList temporizador = leerTexto(Automatico::rutaTemporizador()).split(QLatin1Char('\n'));
        QStringList disparos;
        for (const QString &l : temporizador)
            if (l.startsWith(QLatin1String("On")) || l.startsWith(QLatin1String("Persistent=")))
                disparos << l;
        QCOMPARE(disparos, horario);
        QVERIFY(temporizador.contains(QStringLiteral("Unit=es.tordo.zurano.copia.service")));
        QVERIFY(temporizador.contains(QStringLiteral("WantedBy=timers.target")));

        const QStringList servicio = leerTexto(Automatico::rutaServicio()).split(QLatin1Char('\n'));
        QVERIFY(servicio.contains(QStringLiteral("Type=oneshot")));
        QVERIFY(servicio.contains(QStringLiteral("ExecStart=/bin/bash \"") + Automatico::rutaGuion() + QLatin1Char('"')));
    }

    void desactivar()
    {
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        banco.escribirFichero(Automatico::rutaRegistro(), "2026-12-14 09:05  Empiezo la copia automática\n");
        banco.olvidarLlamadas();

        Automatico::desactivar();
        QCOMPARE(argvs(banco, QStringLiteral("systemctl")), QStringList{QStringLiteral("--user disable --now ") + kTemporizador});
        QVERIFY(!Automatico::activa());
        QVERIFY(!QFile::exists(Automatico::rutaServicio()));
        QVERIFY(QFile::exists(Automatico::rutaGuion()));
        QVERIFY(QFile::exists(Automatico::rutaRegistro()));

        // Safe to repeat when nothing is registered.
        Automatico::desactivar();
        QVERIFY(!Automatico::activa());
    }

    void conmutar_data()
    {
        QTest::addColumn<bool>("encender");
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QJsonObject>("respuesta");
        QTest::addColumn<bool>("encendido");
        QTest::addColumn<std::optional<QString>>("aviso");
        QTest::addColumn<QStringList>("ordenes");
        const QString habilitar = QStringLiteral("--user enable --now ") + kTemporizador;
        const QString deshabilitar = QStringLiteral("--user disable --now ") + kTemporizador;
        const QJsonObject bien = caso({error(QStringLiteral("Created symlink.\n"))});
        QTest::newRow("encender") << true << true << bien << true << std::optional<QString>(kListo) << QStringList{habilitar};
        QTest::newRow("encender, ya estaba") << true << true << caso({linea(QStringLiteral("already enabled"))}) << true
                                             << std::optional<QString>(kListo) << QStringList{habilitar};
        QTest::newRow("systemctl falla") << true << true << caso({error(QStringLiteral("Failed to enable unit: Access denied\n"))}, 1)
                                         << false
                                         << std::optional<QString>(QStringLiteral("El sistema no aceptó el encargo: Failed to enable unit: Access denied"))
                                         << QStringList{habilitar, deshabilitar};
        QTest::newRow("sin iPhone") << true << false << bien << false << std::optional<QString>() << QStringList{deshabilitar};
        QTest::newRow("apagar") << false << true << bien << false << std::optional<QString>() << QStringList{deshabilitar};
    }

    void conmutar()
    {
        QFETCH(bool, encender);
        QFETCH(bool, conIPhone);
        QFETCH(QJsonObject, respuesta);
        QFETCH(bool, encendido);
        QFETCH(std::optional<QString>, aviso);
        QFETCH(QStringList, ordenes);
        Banco banco;
        preparar(banco);
        if (!encender) {
            QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
            banco.olvidarLlamadas();
        }
        // Disabling always succeeds; only enabling follows the row.
        banco.escenario(QStringLiteral("systemctl"),
                        QJsonArray{caso({}, 0, {QStringLiteral("disable")}), respuesta});

        const auto cambio = Automatico::conmutar(encender, conIPhone ? std::optional<QString>(kUdid) : std::nullopt, destino(banco));
        QCOMPARE(cambio.encendido, encendido);
        QCOMPARE(cambio.aviso, aviso);
        QCOMPARE(Automatico::activa(), encendido);
        QCOMPARE(QFile::exists(Automatico::rutaTemporizador()), encendido);
        QCOMPARE(argvs(banco, QStringLiteral("systemctl")), ordenes);
    }

    void lineaUltimaCopia_data()
    {
        QTest::addColumn<std::optional<int>>("dias");
        QTest::addColumn<std::optional<QString>>("linea");
        QTest::newRow("sin copia") << std::optional<int>() << std::optional<QString>();
        QTest::newRow("hoy") << std::optional<int>(0) << std::optional<QString>(QStringLiteral("Última copia: hoy"));
        QTest::newRow("ayer, en singular") << std::optional<int>(1) << std::optional<QString>(QStringLiteral("Última copia: hace 1 día"));
        QTest::newRow("ocho días") << std::optional<int>(8) << std::optional<QString>(QStringLiteral("Última copia: hace 8 días"));
    }

    void lineaUltimaCopia()
    {
        QFETCH(std::optional<int>, dias);
        QFETCH(std::optional<QString>, linea);
        QCOMPARE(Automatico::lineaUltimaCopia(dias), linea);
    }

    // --- The script, as the timer runs it -----------------------------------

    void guion_data()
    {
        QTest::addColumn<qint64>("edad");        // seconds since the last finished backup; -1 for none
        QTest::addColumn<QString>("estado");     // its Status.plist's SnapshotState
        QTest::addColumn<bool>("responde");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("estadoCopia");
        QTest::addColumn<bool>("copia");
        const qint64 dia = 86400;
        QTest::newRow("6 días y 23 horas") << 7 * dia - 3600 << kTerminada << true << QStringLiteral("s3creta") << 0 << false;
        QTest::newRow("7 días justos") << 7 * dia << kTerminada << true << QStringLiteral("s3creta") << 0 << true;
        QTest::newRow("sin copia anterior") << qint64(-1) << kTerminada << true << QStringLiteral("s3creta") << 0 << true;
        QTest::newRow("sin clave guardada") << 8 * dia << kTerminada << true << QString() << 0 << true;
        QTest::newRow("clave con comillas") << 8 * dia << kTerminada << true << QStringLiteral("it's \"$(touch pwned)\" `x`") << 0 << true;
        QTest::newRow("la copia falla") << 8 * dia << kTerminada << true << QStringLiteral("s3creta") << 1 << true;
        // A later attempt the iPhone refused left the files of a fresh backup
        // but no finished status: the week is not skipped.
        QTest::newRow("intento a medias ayer") << dia << QStringLiteral("uploading") << true << QStringLiteral("s3creta")
                                               << 0 << true;
        QTest::newRow("iPhone ausente") << 8 * dia << kTerminada << false << QStringLiteral("s3creta") << 0 << false;
    }

    void guion()
    {
        QFETCH(qint64, edad);
        QFETCH(QString, estado);
        QFETCH(bool, responde);
        QFETCH(QString, clave);
        QFETCH(int, estadoCopia);
        QFETCH(bool, copia);
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        iphone(banco, responde);
        claveGuardada(banco, clave);
        herramientaDeCopia(banco, estadoCopia);
        if (edad >= 0) {
            // The tool rewrote Info.plist a moment ago, at its last attempt;
            // the iPhone's status says when a backup last finished. The
            // script reads the real clock.
            const QString copiaDe = destino(banco) + QLatin1Char('/') + kUdid;
            banco.escribirFichero(copiaDe + QStringLiteral("/Info.plist"), "<plist/>");
            banco.escribirFichero(copiaDe + QStringLiteral("/Status.plist"),
                                  CopiaDePrueba::estado(estado, QDateTime::currentDateTimeUtc().addSecs(-edad)));
        }
        banco.olvidarLlamadas();

        const Corrida corrida = correrGuion(banco.raiz() + QStringLiteral("/cwd"));
        QVERIFY2(corrida.salida.isEmpty(), qPrintable(corrida.salida));
        QCOMPARE(argvs(banco, QStringLiteral("ideviceinfo")),
                 QStringList{QStringLiteral("-u ") + kUdid + QStringLiteral(" -k DeviceName")});

        const auto copias = banco.llamadas(QStringLiteral("idevicebackup2"));
        if (!copia) {
            QCOMPARE(corrida.estado, 0);
            QVERIFY(copias.isEmpty());
            QVERIFY(banco.llamadas(QStringLiteral("notify-send")).isEmpty());
            QVERIFY(!QFile::exists(Automatico::rutaRegistro()));
            return;
        }

        QCOMPARE(corrida.estado, estadoCopia);
        // A backup needs no password, stored or not: the script never asks
        // the keyring and gives the tool nothing to read.
        QVERIFY(banco.llamadas(QStringLiteral("secret-tool")).isEmpty());
        QCOMPARE(copias.size(), 1);
        const QStringList incremental{QStringLiteral("-u"), kUdid, QStringLiteral("backup"), destino(banco)};
        QCOMPARE(argv(copias[0]), incremental);
        QVERIFY(entrada(copias[0]).isEmpty());

        const QStringList registro = lineasDelRegistro();
        const QRegularExpression sello(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}  "));
        QCOMPARE(registro.size(), estadoCopia == 0 ? 4 : 3);
        QVERIFY(sello.match(registro[0]).hasMatch());
        QCOMPARE(registro[0].mid(18), QStringLiteral("Empiezo la copia automática"));
        QCOMPARE(registro[1], estadoCopia == 0 ? QStringLiteral("Starting backup...")
                                               : QStringLiteral("ERROR: Could not connect to lockdownd, error code -17"));
        QVERIFY(sello.match(registro.last()).hasMatch());
        QCOMPARE(registro.last().mid(18), estadoCopia == 0 ? QStringLiteral("Copia terminada bien")
                                                           : QStringLiteral("La copia falló (el iPhone pudo quedarse bloqueado)"));
        const auto avisos = banco.llamadas(QStringLiteral("notify-send"));
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(argv(avisos[0]).mid(argv(avisos[0]).size() - 2),
                 (QStringList{QStringLiteral("Brezal"), estadoCopia == 0 ? kBien : kMal}));

        // The password goes to the tool's input and nowhere else.
        if (!clave.isEmpty()) {
            QVERIFY(!leerTexto(Automatico::rutaRegistro()).contains(clave));
            QVERIFY(!leerTexto(Automatico::rutaGuion()).contains(clave));
            for (const QString &h : {QStringLiteral("ideviceinfo"), QStringLiteral("idevicebackup2"),
                                     QStringLiteral("notify-send"), QStringLiteral("secret-tool")})
                for (const QJsonObject &o : banco.llamadas(h))
                    QVERIFY(!argv(o).join(QLatin1Char(' ')).contains(clave));
        }
        QVERIFY(!QFile::exists(banco.raiz() + QStringLiteral("/cwd/pwned")));
    }

    // The tool calls a backup made on SnapshotState "finished" alone; a
    // status without its Date counts from when the iPhone wrote it, both for
    // the week's wait and for the run just made.
    void guionConEstadoSinFecha_data()
    {
        QTest::addColumn<qint64>("edad");   // seconds since the status was written
        QTest::addColumn<bool>("copia");
        QTest::newRow("6 días y 23 horas") << qint64(7 * 86400 - 3600) << false;
        QTest::newRow("8 días") << qint64(8 * 86400) << true;
    }

    void guionConEstadoSinFecha()
    {
        QFETCH(qint64, edad);
        QFETCH(bool, copia);
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        iphone(banco, true);
        claveGuardada(banco, QString());
        herramientaDeCopia(banco, 0, true, false);
        const QString estado = destino(banco) + QLatin1Char('/') + kUdid + QStringLiteral("/Status.plist");
        banco.escribirFichero(estado, CopiaDePrueba::estado(kTerminada, QDateTime()));
        banco.ponerFechaModificacion(estado, QDateTime::currentDateTimeUtc().addSecs(-edad));
        banco.olvidarLlamadas();

        const Corrida corrida = correrGuion(banco.raiz() + QStringLiteral("/cwd"));
        QVERIFY2(corrida.salida.isEmpty(), qPrintable(corrida.salida));
        QCOMPARE(corrida.estado, 0);
        QCOMPARE(banco.llamadas(QStringLiteral("idevicebackup2")).size(), copia ? 1 : 0);
        if (!copia) {
            QVERIFY(!QFile::exists(Automatico::rutaRegistro()));
            return;
        }
        QCOMPARE(lineasDelRegistro().last().mid(18), QStringLiteral("Copia terminada bien"));
        const auto avisos = banco.llamadas(QStringLiteral("notify-send"));
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(argv(avisos[0]).last(), kBien);
    }

    void guionConEstadoQueNoSeLee_data()
    {
        QTest::addColumn<int>("que");           // a NoFichero::Clase, or -1: the bytes below
        QTest::addColumn<QByteArray>("bytes");
        for (const auto que : {NoFichero::tuberia, NoFichero::enlaceACeros, NoFichero::disperso})
            QTest::newRow(NoFichero::nombre(que)) << int(que) << QByteArray();
        // Cut short by a full disk an hour ago, with "finished" in what is left.
        QTest::newRow("dañado con «finished» dentro")
            << -1 << CopiaDePrueba::estado(kTerminada, QDateTime::currentDateTimeUtc().addSecs(-3600)).chopped(30);
    }

    // Whatever lies in place of the status, the script reads it without
    // waiting and within a cap; one it cannot read says nothing of a recent
    // backup, so the week's backup is made.
    void guionConEstadoQueNoSeLee()
    {
        QFETCH(int, que);
        QFETCH(QByteArray, bytes);
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        iphone(banco, true);
        claveGuardada(banco, QString());
        // The tool fails at once and leaves the status as it was.
        herramientaDeCopia(banco, 1);
        const QString copiaDe = destino(banco) + QLatin1Char('/') + kUdid;
        banco.escribirFichero(copiaDe + QStringLiteral("/Manifest.db"));
        const QString estado = copiaDe + QStringLiteral("/Status.plist");
        if (que < 0)
            banco.escribirFichero(estado, bytes);
        else
            QVERIFY(NoFichero::poner(estado, NoFichero::Clase(que)));
        banco.olvidarLlamadas();

        const Corrida corrida = correrGuion(banco.raiz() + QStringLiteral("/cwd"));
        QVERIFY2(corrida.salida.isEmpty(), qPrintable(corrida.salida));
        QCOMPARE(corrida.estado, 1);
        QCOMPARE(banco.llamadas(QStringLiteral("idevicebackup2")).size(), 1);
        QCOMPARE(lineasDelRegistro().last().mid(18), QStringLiteral("La copia falló (el iPhone pudo quedarse bloqueado)"));
    }

    // A backup the tool called failed ends with 0 when the iPhone answered
    // but never finished its snapshot: not a backup done.
    void guionNoDaPorHechaUnaCopiaSinTerminar_data()
    {
        QTest::addColumn<int>("diasDeLaAnterior");   // -1: no earlier backup
        QTest::newRow("sin copia anterior") << -1;
        // The earlier backup's status, "finished", stays where it was: it is
        // not this run's.
        QTest::newRow("con el estado terminado de una copia de hace 20 días") << 20;
    }

    void guionNoDaPorHechaUnaCopiaSinTerminar()
    {
        QFETCH(int, diasDeLaAnterior);
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        iphone(banco, true);
        claveGuardada(banco, QString());
        herramientaDeCopia(banco, 0, false);
        if (diasDeLaAnterior >= 0) {
            const QString copiaDe = destino(banco) + QLatin1Char('/') + kUdid;
            banco.escribirFichero(copiaDe + QStringLiteral("/Manifest.db"));
            banco.escribirFichero(copiaDe + QStringLiteral("/Status.plist"),
                                  CopiaDePrueba::estado(kTerminada, QDateTime::currentDateTimeUtc().addDays(-diasDeLaAnterior)));
        }
        banco.olvidarLlamadas();

        const Corrida corrida = correrGuion(banco.raiz() + QStringLiteral("/cwd"));
        QVERIFY2(corrida.salida.isEmpty(), qPrintable(corrida.salida));
        QVERIFY(corrida.estado != 0);
        QCOMPARE(banco.llamadas(QStringLiteral("idevicebackup2")).size(), 1);
        const QStringList registro = lineasDelRegistro();
        QVERIFY(registro.contains(QStringLiteral("Backup Failed (Error Code 0).")));
        QCOMPARE(registro.last().mid(18), QStringLiteral("La copia falló (el iPhone pudo quedarse bloqueado)"));
        const auto avisos = banco.llamadas(QStringLiteral("notify-send"));
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(argv(avisos[0]).last(), kMal);
    }

    void otraCopiaEnMarcha()
    {
        Banco banco;
        preparar(banco);
        QCOMPARE(Automatico::activar(kUdid, destino(banco)), std::optional<QString>());
        iphone(banco, true);
        claveGuardada(banco, QStringLiteral("s3creta"));
        herramientaDeCopia(banco, 0);
        {
            CopiaEnMarcha otra(banco.bin() + QStringLiteral("/idevicebackup2"));
            QVERIFY(otra.arranco());
            QTRY_VERIFY_WITH_TIMEOUT(pgrepVe(QStringLiteral("idevicebackup2")), 10000);
            banco.olvidarLlamadas();

            QCOMPARE(correrGuion(banco.raiz() + QStringLiteral("/cwd")).estado, 0);
            // On a busy machine the other backup may write down its own start
            // only now; a run of the script's would carry other arguments.
            for (const QString &llamada : argvs(banco, QStringLiteral("idevicebackup2")))
                QVERIFY2(llamada.endsWith(QStringLiteral("--colgado")), qPrintable(llamada));
            QVERIFY(banco.llamadas(QStringLiteral("secret-tool")).isEmpty());
            QVERIFY(!QFile::exists(Automatico::rutaRegistro()));
        }
        // Once the other one has ended, the next round backs up.
        QTRY_VERIFY_WITH_TIMEOUT(!pgrepVe(QStringLiteral("idevicebackup2")), 10000);
        QCOMPARE(correrGuion(banco.raiz() + QStringLiteral("/cwd")).estado, 0);
        // The other backup's own start may have been written down only now.
        QStringList delGuion = argvs(banco, QStringLiteral("idevicebackup2"));
        delGuion.removeIf([](const QString &l) { return l.endsWith(QStringLiteral("--colgado")); });
        QCOMPARE(delGuion.size(), 1);
    }

    // A home, data folder, tool folder and backup folder whose names would run
    // commands if the script ever let the shell read them as code.
    void rutasHostiles()
    {
        Banco banco;
        const QString hostil = banco.raiz() + QStringLiteral("/casa de Ana's \"cosas\" $(touch pwned) `touch pwned` %h \\ 'x;touch pwned;'");
        const QString bin = hostil + QStringLiteral("/bin $(touch pwned)");
        QVERIFY(QDir().mkpath(bin));
        for (const char *h : {"ideviceinfo", "idevicebackup2", "notify-send", "secret-tool", "systemctl"})
            QVERIFY(QFile::link(kFalso, bin + QLatin1Char('/') + QLatin1String(h)));
        pgrepDeEstaPrueba(bin);
        Entorno::ponerHome(hostil);
        Entorno::ponerDatosUsuario(hostil + QStringLiteral("/.local/share"));
        Entorno::ponerRutasBusqueda({bin});
        Herramientas::olvidar();
        const QString copias = hostil + QStringLiteral("/Brezal/iPhone de \"Ana\" $(touch pwned)/Copias de seguridad");

        QCOMPARE(Automatico::activar(kUdid, copias), std::optional<QString>());
        QVERIFY(leerTexto(Automatico::rutaServicio()).contains(
            QStringLiteral("ExecStart=/bin/bash ") + Automatico::citarSystemd(Automatico::rutaGuion()) + QLatin1Char('\n')));
        iphone(banco, true);
        claveGuardada(banco, QStringLiteral("s3creta"));
        herramientaDeCopia(banco, 0);
        banco.olvidarLlamadas();

        const QString cwd = banco.raiz() + QStringLiteral("/cwd");
        const Corrida corrida = correrGuion(cwd);
        QVERIFY2(corrida.salida.isEmpty(), qPrintable(corrida.salida));
        QCOMPARE(corrida.estado, 0);

        const auto llamadas = banco.llamadas(QStringLiteral("idevicebackup2"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(argv(llamadas[0]), (QStringList{QStringLiteral("-u"), kUdid, QStringLiteral("backup"), copias}));
        QCOMPARE(banco.llamadas(QStringLiteral("notify-send")).size(), 1);
        QCOMPARE(lineasDelRegistro().size(), 4);
        QVERIFY(Automatico::rutaRegistro().startsWith(hostil + QLatin1Char('/')));

        QDirIterator todo(banco.raiz(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (todo.hasNext()) {
            todo.next();
            QVERIFY2(todo.fileName() != QLatin1String("pwned"), qPrintable(todo.filePath()));
        }
    }
};

QTEST_GUILESS_MAIN(PruebaCopiaAutomatica)
#include "tst_copia_automatica.moc"
