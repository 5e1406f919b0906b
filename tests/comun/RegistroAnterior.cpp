/*
 * Builds a folder's record as one run of bytes: a fixed start, the place, the count and the
 * entries in name order, closed by the SHA-256 of everything before it.
 */
#include "RegistroAnterior.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

// Least significant byte first, whatever the machine's own order: 258 in 4 bytes gives 02 01 00
// 00.
void numero(QByteArray &a, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        a.append(char((v >> (8 * i)) & 0xff));
}

void trozo(QByteArray &a, const QByteArray &t)
{
    numero(a, quint64(t.size()), 4);
    a.append(t);
}

}

QByteArray registroAnterior(const QString &lugar, const QHash<QString, RegistroDeEscritos::Escrito> &escritos)
{
    QByteArray a("BRZESCRI");
    numero(a, 1, 4);
    trozo(a, lugar.toUtf8());
    numero(a, quint64(escritos.size()), 4);
    QStringList nombres = escritos.keys();
    // A QHash has no fixed order; sorted names give the same bytes for the same entries.
    std::sort(nombres.begin(), nombres.end());
    for (const QString &n : std::as_const(nombres)) {
        const RegistroDeEscritos::Escrito &e = escritos[n];
        trozo(a, n.toUtf8());
        trozo(a, e.clave);
        numero(a, quint64(e.tamano), 8);
        a.append(e.suma);
    }
    return a + QCryptographicHash::hash(a, QCryptographicHash::Sha256);
}
