#include "core/Ejecutor.h"

#include "core/Herramientas.h"
#include "core/Texto.h"
#include "platform/GrupoDeProcesos.h"
#include "platform/Procesos.h"
#include "platform/TrabajoEnDisco.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTimer>

#include <csignal>

namespace {

// How long a child asked to terminate gets before it is killed, and how long
// its output is then drained.
constexpr int kGraciaMs = 2000;

QString decodificar(const QByteArray &bytes)
{
    return Texto::utf8Estricto(bytes).value_or(QString());
}

void acabar(QProcess &p, GrupoDeProcesos &grupo)
{
    if (p.state() == QProcess::NotRunning)
        return;
    if (!grupo.senal(SIGTERM))
        p.terminate();
    if (!p.waitForFinished(kGraciaMs)) {
        grupo.senal(SIGKILL);
        p.kill();
        p.waitForFinished(kGraciaMs);
    }
}

// What the desktop's environment would change in a tool's output: colour
// forced on, a terminal's size, an interactive console. Read by rich (mvt),
// click, coloredlogs (pymobiledevice3), Python's own tracebacks and systemd's
// tools; the readers expect the plain output these tools give on a pipe.
const char *const kFormaDelEscritorio[] = {
    "FORCE_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "PY_COLORS", "PYTHON_COLORS", "COLORTERM", "SYSTEMD_COLORS",
    "TTY_COMPATIBLE", "TTY_INTERACTIVE", "COLUMNS", "LINES", "JUPYTER_COLUMNS", "JUPYTER_LINES",
};

// The environment every tool starts with: `base` with its output's form
// fixed, and its own temporary files sent into the work folder held for the
// children of this thread, if any, so that they go with it.
QProcessEnvironment paraLaHerramienta(QProcessEnvironment base)
{
    for (const char *variable : kFormaDelEscritorio)
        base.remove(QString::fromLatin1(variable));
    base.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    base.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    // Python writes on a pipe in the locale's encoding; the readers take UTF-8.
    base.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));

    const QString carpeta = CarpetaDeTrabajo::carpetaParaHijos();
    const QString temporal = CarpetaDeTrabajo::temporalDe(carpeta);
    if (!temporal.isEmpty()) {
        for (const char *variable : {"TMPDIR", "TEMP", "TMP"})
            base.insert(QString::fromLatin1(variable), temporal);
        // A Python tool (mvt, the engine) keeps to it even when it is full.
        const QString python = CarpetaDeTrabajo::pythonDe(carpeta);
        const QString antes = base.value(QStringLiteral("PYTHONPATH"));
        base.insert(QStringLiteral("PYTHONPATH"), antes.isEmpty() ? python : python + QLatin1Char(':') + antes);
    }
    return base;
}

} // namespace

Ejecutor::Ejecutor(QObject *padre)
    : QObject(padre)
{
}

Ejecutor::~Ejecutor()
{
    if (proceso) {
        proceso->disconnect(this);
        proceso->kill();
        proceso->waitForFinished(kGraciaMs);
        delete proceso;
    }
}

ResultadoProceso Ejecutor::correr(const QString &ruta, const QStringList &args, double segundos,
                                  const std::optional<QByteArray> &entrada,
                                  const std::optional<QProcessEnvironment> &entorno, const std::function<bool()> &seguir)
{
    ResultadoProceso r;
    QProcess p;
    p.setProcessEnvironment(paraLaHerramienta(entorno.value_or(QProcessEnvironment::systemEnvironment())));
    GrupoDeProcesos *grupo = Procesos::atar(p);
    if (!entrada)
        p.setStandardInputFile(QProcess::nullDevice());
    p.start(ruta, args, QIODevice::ReadWrite);
    grupo->arrancado();
    if (!p.waitForStarted(kGraciaMs * 5))
        return r;
    r.arranco = true;
    if (entrada) {
        p.write(*entrada);
        p.closeWriteChannel();
    }

    QByteArray salida;
    QByteArray error;
    QDeadlineTimer plazo(qint64(segundos * 1000));
    // Poll rather than block on output: a child that writes nothing must
    // still be ended when the time-out passes.
    while (p.state() != QProcess::NotRunning) {
        if (plazo.hasExpired()) {
            r.agotado = true;
            break;
        }
        if (seguir && !seguir()) {
            r.parado = true;
            break;
        }
        p.waitForFinished(int(qMin<qint64>(40, qMax<qint64>(1, plazo.remainingTime()))));
        salida += p.readAllStandardOutput();
        error += p.readAllStandardError();
    }
    if (r.agotado || r.parado)
        acabar(p, *grupo);
    // Whatever it started and left behind ends with it.
    grupo->acabar();
    salida += p.readAllStandardOutput();
    error += p.readAllStandardError();
    r.estado = p.exitCode();
    r.salida = decodificar(salida);
    r.error = decodificar(error);
    return r;
}

QString Ejecutor::rapido(const QString &ruta, const QStringList &args, double segundos)
{
    return correr(ruta, args, segundos).salida;
}

void Ejecutor::lanzar(const QString &ruta, const QStringList &args, Linea linea, Final final)
{
    QProcessEnvironment entorno = entornoExtra.value_or(QProcessEnvironment::systemEnvironment());
    entorno.insert(QStringLiteral("PATH"), Herramientas::rutasBusqueda().join(QLatin1Char(':')));
    entorno.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    const std::optional<QByteArray> entrada = entradaExtra;
    const bool abierta = entradaAbierta;
    entornoExtra.reset();
    entradaExtra.reset();
    entradaAbierta = false;

    // A newer run takes the channel; the older child keeps running unheard.
    if (proceso) {
        proceso->disconnect(this);
        connect(proceso, &QProcess::finished, proceso, &QObject::deleteLater);
    }

    auto *p = new QProcess(this);
    p->setProcessEnvironment(paraLaHerramienta(entorno));
    GrupoDeProcesos *grupo = Procesos::atar(*p);
    p->setProcessChannelMode(QProcess::MergedChannels);
    if (!entrada && !abierta)
        p->setStandardInputFile(QProcess::nullDevice());
    proceso = p;
    pendiente.clear();
    alLinea = std::move(linea);
    alFinal = std::move(final);
    const quint64 esta = ++vuelta;

    connect(p, &QProcess::readyRead, this, [this, p] {
        if (p == proceso)
            leer();
    });
    // Whatever it started and left behind ends with it, heard or not.
    connect(p, &QProcess::finished, grupo, &GrupoDeProcesos::acabar);
    connect(p, &QProcess::finished, this, [this, p](int codigo, QProcess::ExitStatus) {
        if (p != proceso)
            return;
        leer();
        for (const QString &l : cortarLineas(pendiente, {}, true))
            if (alLinea)
                alLinea(l);
        terminar(codigo);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p, esta](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || p != proceso || esta != vuelta)
            return;
        const QString motivo = p->errorString();
        // Report on a later turn of the event loop so that `lanzar` has returned.
        QMetaObject::invokeMethod(this, [this, p, motivo, esta] {
            if (p != proceso || esta != vuelta)
                return;
            if (alLinea)
                alLinea(QStringLiteral("No se pudo arrancar: ") + motivo);
            terminar(-1);
        }, Qt::QueuedConnection);
    });

    p->start(ruta, args, QIODevice::ReadWrite);
    grupo->arrancado();
    if (entrada && p->state() != QProcess::NotRunning) {
        p->write(*entrada);
        p->closeWriteChannel();
    }
}

void Ejecutor::leer()
{
    if (!proceso)
        return;
    const QByteArray nuevos = proceso->readAll();
    if (nuevos.isEmpty())
        return;
    // The callback may start another run on this runner; stop handing over
    // this run's lines as soon as it does.
    const quint64 esta = vuelta;
    for (const QString &l : cortarLineas(pendiente, nuevos, false)) {
        if (esta != vuelta)
            return;
        if (alLinea)
            alLinea(l);
    }
}

void Ejecutor::terminar(int estado)
{
    QProcess *p = proceso;
    proceso = nullptr;
    Final f = std::move(alFinal);
    alFinal = nullptr;
    alLinea = nullptr;
    if (p)
        p->deleteLater();
    if (f)
        f(estado);
}

void Ejecutor::cancelar()
{
    if (!proceso || proceso->state() == QProcess::NotRunning)
        return;
    QPointer<GrupoDeProcesos> grupo = proceso->findChild<GrupoDeProcesos *>(QString(), Qt::FindDirectChildrenOnly);
    if (!grupo || !grupo->senal(SIGTERM))
        proceso->terminate();
    // idevicebackup2 catches SIGTERM and only sets a flag, which its password
    // prompt never reads: at the end of its input it spins there for ever.
    QPointer<QProcess> p = proceso.data();
    auto matar = [p, grupo] {
        if (grupo)
            grupo->acabar();
        if (p && p->state() != QProcess::NotRunning)
            p->kill();
    };
    QTimer::singleShot(kGraciaMs, p, matar);
    // "Salir" cancels and quits at once: the grace never comes then, and the
    // runners are never destroyed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, p, matar);
}

bool Ejecutor::escribir(const QByteArray &datos)
{
    if (!proceso || proceso->state() == QProcess::NotRunning)
        return false;
    return proceso->write(datos) == datos.size();
}

QStringList Ejecutor::cortarLineas(QByteArray &pendiente, const QByteArray &nuevos, bool alFinal)
{
    pendiente += nuevos;
    QStringList lineas;
    qsizetype desde = 0;
    auto entregar = [&lineas](const QByteArray &trozo) {
        const auto texto = Texto::utf8Estricto(trozo);
        if (!texto)
            return;
        const QString limpio = texto->trimmed();
        if (!limpio.isEmpty())
            lineas << limpio;
    };
    for (qsizetype i = 0; i < pendiente.size(); ++i) {
        const char c = pendiente.at(i);
        if (c == '\n' || c == '\r') {
            entregar(pendiente.mid(desde, i - desde));
            desde = i + 1;
        }
    }
    pendiente.remove(0, desde);
    if (alFinal && !pendiente.isEmpty()) {
        entregar(pendiente);
        pendiente.clear();
    }
    return lineas;
}
