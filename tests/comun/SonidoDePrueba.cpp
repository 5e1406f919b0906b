#include "SonidoDePrueba.h"

#include "EntornoFijo.h"
#include "Esperas.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// There before any thread: the server points it at itself, and puts back
// what was there when it stops (empty where the run had none).
void variablesDelSonido()
{
    EntornoFijo::crear({"PULSE_SERVER"});
}
Q_CONSTRUCTOR_FUNCTION(variablesDelSonido)

} // namespace

SonidoDePrueba::SonidoDePrueba()
    : antes(qgetenv("PULSE_SERVER"))
{
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (programa.isEmpty()) {
        fallo = ausente = QStringLiteral(
            "no hay pulseaudio: scripts/setup --pruebas no lo instala donde hay otro servidor de sonido "
            "(lo quitaría), y el del escritorio sonaría en sus altavoces");
        return;
    }
    const QString enchufe = carpeta.filePath(QStringLiteral("nativo"));
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // Its own home and runtime folder: no cookie, configuration or socket of
    // the person's is read or written.
    entorno.insert(QStringLiteral("HOME"), carpeta.path());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpeta.path());
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), carpeta.filePath(QStringLiteral("config")));
    entorno.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    servidor.setProcessEnvironment(entorno);
    // Its log goes to a file: a pipe nobody reads would fill and stop it.
    const QString registro = carpeta.filePath(QStringLiteral("registro"));
    servidor.setProcessChannelMode(QProcess::MergedChannels);
    servidor.setStandardOutputFile(registro);
    servidor.start(programa, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                              QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + enchufe,
                              QStringLiteral("--load=module-null-sink")});
    if (!servidor.waitForStarted()) {
        fallo = QStringLiteral("pulseaudio no arranca: ") + servidor.errorString();
        return;
    }
    if (!esperar([&] { return QFileInfo::exists(enchufe) || servidor.state() == QProcess::NotRunning; })
        || servidor.state() == QProcess::NotRunning) {
        QFile f(registro);
        f.open(QIODevice::ReadOnly);
        fallo = QStringLiteral("pulseaudio no abrió su enchufe: ") + QString::fromUtf8(f.readAll());
        return;
    }
    qputenv("PULSE_SERVER", ("unix:" + enchufe).toUtf8());
}

SonidoDePrueba::~SonidoDePrueba()
{
    qputenv("PULSE_SERVER", antes);
    if (servidor.state() == QProcess::NotRunning)
        return;
    servidor.terminate();
    if (!servidor.waitForFinished(kEsperaMaxima))
        servidor.kill();
    servidor.waitForFinished();
}
