#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The kilobytes resident now of the read-only mappings of the files whose
// path contains `nombre` ("/libavcodec.so", "/vision.so") that hold nothing
// of the process's own: a library's code and constants, which the process
// can let go and read back from the file.
inline qint64 paginasLimpiasKB(const QByteArray &nombre)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0, rss = 0;
    bool suya = false;
    for (const QByteArray &l : f.readAll().split('\n')) {
        const QList<QByteArray> partes = l.simplified().split(' ');
        if (partes.size() >= 5 && partes.at(0).contains('-') && partes.at(1).size() == 4)
            suya = partes.size() >= 6 && partes.at(5).contains(nombre) && partes.at(1).at(1) == '-';
        else if (suya && l.startsWith("Rss:"))
            rss = partes.value(1).toLongLong();
        else if (suya && l.startsWith("Anonymous:") && partes.value(1).toLongLong() == 0)
            total += rss;
    }
    return total;
}
