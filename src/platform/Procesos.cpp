#include "platform/Procesos.h"

#include "platform/Entorno.h"
#include "platform/GrupoDeProcesos.h"
#include "platform/TrabajoEnDisco.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <csignal>

bool Procesos::algunoContiene(const QString &palabra)
{
    if (palabra.isEmpty())
        return false;
    const QByteArray buscada = palabra.toUtf8();
    return alguno([&buscada](const QByteArray &orden) { return orden.contains(buscada); });
}

bool Procesos::alguno(const std::function<bool(const QByteArray &orden)> &prueba)
{
    const QString raiz = Entorno::procesos();
    const QString propio = QString::number(QCoreApplication::applicationPid());
    const QStringList entradas = QDir(raiz).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &pid : entradas) {
        bool numero = false;
        pid.toLongLong(&numero);
        if (!numero || pid == propio)
            continue;
        QFile f(raiz + QLatin1Char('/') + pid + QStringLiteral("/cmdline"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The arguments are separated by NUL bytes; joined with spaces they
        // read as the command line pgrep -f would match against.
        QByteArray linea = f.readAll();
        linea.replace('\0', ' ');
        if (prueba(linea))
            return true;
    }
    return false;
}

GrupoDeProcesos *Procesos::atar(QProcess &hijo)
{
    auto *grupo = new GrupoDeProcesos(hijo);
    const pid_t padre = ::getpid();
    // Taken now: between fork and exec only async-signal-safe calls may run,
    // and nothing may allocate.
    std::array<int, 8> cerrojos;
    cerrojos.fill(-1);
    const QList<int> heredables = CarpetaDeTrabajo::cerrojosParaHijos();
    for (qsizetype i = 0; i < heredables.size() && i < qsizetype(cerrojos.size()); ++i)
        cerrojos[size_t(i)] = heredables.at(i);
    hijo.setChildProcessModifier([padre, cerrojos] {
        // Its own session: its group can be ended whole, and a terminal's
        // signals meant for us never reach it.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // We ended before the line above took hold: nobody is left to send it.
        if (::getppid() != padre)
            ::_exit(127);
        for (const int fd : cerrojos) {
            if (fd >= 0)
                ::fcntl(fd, F_SETFD, 0);
        }
    });
    return grupo;
}
