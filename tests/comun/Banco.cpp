/*
 * Builds a throwaway folder tree, points the application's paths, settings, clock and environment
 * variables at it, and stands one fake script in for the external tools. A test writes a JSON
 * scenario for each tool, runs the code under test, then reads what was called from a log kept
 * beside the scenarios. Construction redirects global state and destruction resets it, so the
 * bench must outlive the code that relies on it. The clock is shared with the environment through
 * a pointer, which is how later changes of hour reach it.
 */
#include "Banco.h"

#include "core/Herramientas.h"
#include "core/Motor.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

#include <utime.h>

namespace {
const QString kFalso = QStringLiteral(BREZAL_FALSOS "/falso.py");

// The variables a bench sets are all there from before any thread starts,
// and a bench only ever replaces their values (see EntornoFijo.h). Empty
// stands for unset: the fake tools, the updater and the lookup of the pipx
// interpreter read an empty value as they read none.
void variablesDelBanco()
{
    // PIPX_HOME emptied: the fake interpreter must never land in the pipx
    // home of whoever runs the tests.
    for (const char *nombre : {"BREZAL_FALSOS_ESCENARIO", "BREZAL_FALSOS_TMP", "BZ_MANIFEST_URL", "PIPX_HOME"})
        qputenv(nombre, QByteArray());
}
// Runs during static initialisation, before `main` can start a thread.
Q_CONSTRUCTOR_FUNCTION(variablesDelBanco)
}

// An entry that is not a string becomes an empty one, so positions and length match the array.
QStringList textos(const QJsonArray &lista)
{
    QStringList r;
    for (const auto &v : lista)
        r << v.toString();
    return r;
}

Banco::Banco()
    : dir(std::make_unique<QTemporaryDir>())
    , reloj(std::make_shared<QDateTime>(QDateTime(QDate(2026, 12, 14), QTime(12, 0))))
{
    QVERIFY2(dir->isValid(), "no hay carpeta temporal");
    camino = dir->path();
    for (const char *sub : {"home", "home/.local/share", "home/.config", "recursos", "bin",
                            "escenarios", "privado", "disco", "procesos"})
        QDir().mkpath(ruta(QString::fromLatin1(sub)));
    apuntar();
    // Must follow `apuntar`: until the format and path are redirected, a default QSettings would
    // open the real settings of whoever runs the tests, and this would wipe them.
    QSettings().clear();
}

// Joins a tree that another bench made: it creates no folders, owns none to delete and leaves
// stored settings alone, so what the other one saved can be read again. Its clock is its own and
// starts afresh.
Banco::Banco(const QString &raizDeOtro)
    : camino(raizDeOtro)
    , reloj(std::make_shared<QDateTime>(QDateTime(QDate(2026, 12, 14), QTime(12, 0))))
{
    apuntar();
}

QString Banco::ruta(const QString &dentro) const
{
    return camino + QLatin1Char('/') + dentro;
}

void Banco::apuntar()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brezal"));
    QCoreApplication::setApplicationName(QStringLiteral("Brezal"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ruta(QStringLiteral("home/.config")));

    Entorno::ponerHome(home());
    Entorno::ponerDatosUsuario(ruta(QStringLiteral("home/.local/share")));
    Entorno::ponerRecursos(recursos());
    Entorno::ponerTemporalPrivado(ruta(QStringLiteral("privado")));
    Entorno::ponerTemporalEnDisco(ruta(QStringLiteral("disco")));
    Entorno::ponerCache(ruta(QStringLiteral("cache")));
    Entorno::ponerProcesos(procesos());
    // The order matters for a name found in several places: the engine's own folders come before
    // the general `bin`.
    Entorno::ponerRutasBusqueda({recursos() + QStringLiteral("/motor/bin"), recursos() + QStringLiteral("/motor"), bin()});
    // The callback holds a copy of the pointer, not of the time or of `this`. It therefore sees
    // every later change of hour and stays valid even if it outlives the bench.
    auto r = reloj;
    Entorno::ponerReloj([r] { return *r; });
    Herramientas::olvidar();
    Motor::olvidar();
    qputenv("BREZAL_FALSOS_ESCENARIO", escenarios().toUtf8());
    qputenv("BREZAL_FALSOS_TMP", ruta(QStringLiteral("privado")).toUtf8());
    // No test asks the real update server; an empty address is refused at once.
    qputenv("BZ_MANIFEST_URL", QByteArray());
}

Banco::~Banco()
{
    // The temporary folder is a member, so it is deleted after this body, once the paths no longer
    // point into it.
    Entorno::restablecer();
    Herramientas::olvidar();
    Motor::olvidar();
    // Emptied, not removed (see EntornoFijo.h).
    qputenv("BREZAL_FALSOS_ESCENARIO", QByteArray());
    qputenv("BREZAL_FALSOS_TMP", QByteArray());
    qputenv("BZ_MANIFEST_URL", QByteArray());
}

QString Banco::raiz() const { return camino; }
QString Banco::home() const { return ruta(QStringLiteral("home")); }
QString Banco::recursos() const { return ruta(QStringLiteral("recursos")); }
QString Banco::bin() const { return ruta(QStringLiteral("bin")); }
QString Banco::escenarios() const { return ruta(QStringLiteral("escenarios")); }

QString Banco::procesos() const { return ruta(QStringLiteral("procesos")); }

void Banco::simularProceso(const QStringList &argv)
{
    // Follows the layout of /proc: each argument ends in a zero byte, so {"a", "-b"} is written as
    // five bytes. Each call takes a new pid and so a new folder.
    QByteArray linea;
    for (const QString &a : argv)
        linea += a.toUtf8() + '\0';
    escribirFichero(procesos() + QStringLiteral("/%1/cmdline").arg(++ultimoPid), linea);
}

void Banco::procesosDeVerdad()
{
    // Only the application's view changes; `vivo` reads the real /proc in any case.
    Entorno::ponerProcesos(QStringLiteral("/proc"));
}

void Banco::instalarFalsos(const QStringList &herramientas)
{
    for (const QString &h : herramientas) {
        QString destino = bin() + QLatin1Char('/') + h;
        if (h == QLatin1String("motor")) {
            QDir().mkpath(recursos() + QStringLiteral("/motor"));
            destino = recursos() + QStringLiteral("/motor/motor");
        }
        // `QFile::link` fails when the name is taken, so the old link goes first and a tool can be
        // installed twice.
        QFile::remove(destino);
        QVERIFY(QFile::link(kFalso, destino));
    }
    Herramientas::olvidar();
    Motor::olvidar();
}

void Banco::quitarFalso(const QString &herramienta)
{
    // The result of the removal is ignored, so taking away a fake that was not installed does no
    // harm.
    if (herramienta == QLatin1String("motor"))
        QFile::remove(recursos() + QStringLiteral("/motor/motor"));
    else
        QFile::remove(bin() + QLatin1Char('/') + herramienta);
    Herramientas::olvidar();
    Motor::olvidar();
}

void Banco::instalarPythonPipx()
{
    const QString venv = Entorno::venvsPipx() + QStringLiteral("/pymobiledevice3/bin");
    QDir().mkpath(venv);
    QFile::remove(venv + QStringLiteral("/python3"));
    QVERIFY(QFile::link(kFalso, venv + QStringLiteral("/python3")));
    escribirFichero(recursos() + QStringLiteral("/motor.py"), "# el motor de verdad no está en las pruebas\n");
    Motor::olvidar();
}

void Banco::conectarIPhones(const QList<IPhoneFalso> &iphones)
{
    // One step of a scenario: a line of text for the fake to give.
    auto linea = [](const QString &t) { return QJsonObject{{QStringLiteral("linea"), t}}; };
    QJsonArray lista;
    QJsonArray casos;
    for (const IPhoneFalso &i : iphones) {
        // `pasos` is taken by value, so the pause is put in front of this case's copy alone. With
        // a `demora` of 2, the steps become a `dormir` of 2 and then the text. The listing of
        // devices is not built here and gets no pause.
        auto caso = [&i](const QJsonArray &prefijo, QJsonArray pasos) {
            if (i.demora > 0)
                pasos.prepend(QJsonObject{{QStringLiteral("dormir"), i.demora}});
            return QJsonObject{{QStringLiteral("prefijo"), prefijo}, {QStringLiteral("pasos"), pasos}};
        };
        lista.append(linea(i.udid));
        // An unreadable phone still appears in the listing, but no query about it has a case.
        if (!i.legible)
            continue;
        const QJsonArray cifrado{QStringLiteral("-u"), i.udid, QStringLiteral("-q"), QStringLiteral("com.apple.mobile.backup"),
                                 QStringLiteral("-k"), QStringLiteral("WillEncrypt")};
        // Being locked wins over `cifra`: the encryption query gets the error even if a value was
        // set. With neither, the query has no case at all. The other queries are answered for a
        // locked phone too.
        if (i.bloqueado) {
            QJsonObject negado = caso(cifrado, {QJsonObject{{QStringLiteral("error"),
                                                             QStringLiteral("ERROR: Could not connect to lockdownd: Password protected (-17)\n")}}});
            negado.insert(QStringLiteral("estado"), 255);
            casos.append(negado);
        } else if (!i.cifra.isEmpty()) {
            casos.append(caso(cifrado, {linea(i.cifra)}));
        }
        casos.append(caso({QStringLiteral("-u"), i.udid, QStringLiteral("-k"), QStringLiteral("DeviceName")}, {linea(i.nombre)}));
        if (!i.tipo.isEmpty())
            casos.append(caso({QStringLiteral("-u"), i.udid, QStringLiteral("-k"), QStringLiteral("ProductType")}, {linea(i.tipo)}));
        casos.append(caso({QStringLiteral("-u"), i.udid, QStringLiteral("-k"), QStringLiteral("ProductVersion")}, {linea(i.version)}));
        QJsonArray bateria;
        // An empty charge drops only its own line; the charging line is sent regardless. A charge
        // of "80" gives "BatteryCurrentCapacity: 80" first.
        if (!i.bateria.isEmpty())
            bateria.append(linea(QStringLiteral("BatteryCurrentCapacity: ") + i.bateria));
        bateria.append(linea(QStringLiteral("BatteryIsCharging: ") + i.cargando));
        casos.append(caso({QStringLiteral("-u"), i.udid, QStringLiteral("-q"), QStringLiteral("com.apple.mobile.battery")}, bateria));
        casos.append(caso({QStringLiteral("-u"), i.udid, QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage")},
                          {linea(QStringLiteral("AmountDataAvailable: ") + i.libres),
                           linea(QStringLiteral("TotalDiskCapacity: ") + i.total)}));
    }
    // Both scenarios are rewritten whole, so each call replaces the phones of the one before, and
    // an empty list disconnects them all.
    escenario(QStringLiteral("idevice_id"), QJsonArray{QJsonObject{{QStringLiteral("args"), QJsonArray{QStringLiteral("-l")}},
                                                                   {QStringLiteral("pasos"), lista}}});
    escenario(QStringLiteral("ideviceinfo"), casos);
}

void Banco::escenario(const QString &herramienta, const QJsonObject &contenido)
{
    escribirFichero(escenarios() + QLatin1Char('/') + herramienta + QStringLiteral(".json"),
                    QJsonDocument(contenido).toJson());
}

void Banco::escenario(const QString &herramienta, const QJsonArray &casos)
{
    escenario(herramienta, QJsonObject{{QStringLiteral("casos"), casos}});
}

QList<QJsonObject> Banco::llamadas(const QString &herramienta) const
{
    QList<QJsonObject> lista;
    QFile f(escenarios() + QStringLiteral("/llamadas.jsonl"));
    // No log yet means no calls, not a failure.
    if (!f.open(QIODevice::ReadOnly))
        return lista;
    const QList<QByteArray> lineas = f.readAll().split('\n');
    for (const QByteArray &l : lineas) {
        // The empty piece after the last newline parses to an empty object, whose missing tool
        // name matches no real tool.
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        // A worker the tool started is no start by the application: nietos().
        if (o.value(QStringLiteral("herramienta")).toString() != herramienta || o.contains(QStringLiteral("nieto")))
            continue;
        // What a start did later joins its record, as a list.
        const QString juntar = o.contains(QStringLiteral("entrada"))            ? QStringLiteral("entrada")
                               : o.contains(QStringLiteral("temporal_dejado")) ? QStringLiteral("temporal_dejado")
                                                                               : QString();
        if (!juntar.isEmpty()) {
            // Example: a start with pid 7 followed by two `entrada` records "a" and "b" for pid 7
            // yields one call whose `entrada` is ["a", "b"]. A follow-up whose start is not in the
            // list is dropped.
            const QString clave = juntar == QLatin1String("entrada") ? juntar : QStringLiteral("temporales_dejados");
            for (auto &previa : lista) {
                if (previa.value(QStringLiteral("pid")) == o.value(QStringLiteral("pid"))) {
                    // A missing key reads as an empty array, so the first value creates the list.
                    QJsonArray valores = previa.value(clave).toArray();
                    valores.append(o.value(juntar));
                    previa.insert(clave, valores);
                }
            }
            continue;
        }
        lista.append(o);
    }
    return lista;
}

QList<qint64> Banco::nietos(const QString &herramienta) const
{
    QList<qint64> pids;
    QFile f(escenarios() + QStringLiteral("/llamadas.jsonl"));
    if (!f.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &l : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        // Keeps exactly the records that `llamadas` skips, from the same log.
        if (o.value(QStringLiteral("herramienta")).toString() == herramienta && o.contains(QStringLiteral("nieto")))
            pids << o.value(QStringLiteral("nieto")).toInteger();
    }
    return pids;
}

bool Banco::vivo(qint64 pid)
{
    QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !estado.open(QIODevice::ReadOnly))
        return false;
    const QByteArray linea = estado.readAll();
    // The program name stands in parentheses and may itself contain spaces or ")", so the last one
    // marks its end. The state letter comes two places on: in "42 (sh) Z 1", `fin` is 6 and the
    // letter is at 8. A zombie has already ended and counts as not alive.
    const qsizetype fin = linea.lastIndexOf(')');
    return fin >= 0 && linea.mid(fin + 2, 1) != "Z";
}

QList<QJsonObject> Banco::llamadasA(const QString &herramienta, const QString &primerArgumento) const
{
    QList<QJsonObject> lista;
    for (const QJsonObject &l : llamadas(herramienta)) {
        const QJsonArray argv = l.value(QStringLiteral("argv")).toArray();
        // The logged `argv` is compared from its first element, so it starts with the first
        // argument and not the tool's name. A call without arguments never matches.
        if (!argv.isEmpty() && argv.at(0).toString() == primerArgumento)
            lista << l;
    }
    return lista;
}

void Banco::olvidarLlamadas()
{
    // Later records from a process started before this are lost to `llamadas`, since its start is
    // gone.
    QFile::remove(escenarios() + QStringLiteral("/llamadas.jsonl"));
}

// Writes through the pointer instead of replacing it, or the callback given to the environment
// would keep the old time.
void Banco::ponerHora(const QDateTime &cuando) { *reloj = cuando; }
void Banco::avanzar(qint64 segundos) { *reloj = reloj->addSecs(segundos); }
QDateTime Banco::hora() const { return *reloj; }

void Banco::escribirFichero(const QString &ruta, const QByteArray &contenido)
{
    // Parent folders are made here, which is why callers can name a file in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    // On failure QVERIFY marks the test as failed and returns from this method only; the caller
    // carries on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenido);
}

void Banco::ponerFechaModificacion(const QString &ruta, const QDateTime &cuando)
{
    struct utimbuf tiempos {};
    // Whole seconds only, so milliseconds are dropped; the access time is set to the same moment.
    tiempos.actime = tiempos.modtime = cuando.toSecsSinceEpoch();
    QVERIFY(::utime(QFile::encodeName(ruta).constData(), &tiempos) == 0);
}
