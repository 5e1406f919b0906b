#include "platform/Procesos.h"

#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
