#include "platform/Memoria.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>
#include <sys/mman.h>

namespace {

// A 1080p picture is 2 MB a plane and 8 MB in colour; a thumbnail row or a
// text block stays well under this.
constexpr int kBloqueGrande = 256 * 1024;

// One mapping of /proc/self/smaps: its header and the fields that matter here.
struct Region
{
    quintptr desde = 0;
    quintptr hasta = 0;
    QByteArray permisos;
    QString ruta;
    qint64 residenteKB = 0;
    qint64 anonimaKB = -1;   // unknown until its line is read
};

bool esBiblioteca(const QString &ruta)
{
    if (!ruta.startsWith(QLatin1Char('/')) || ruta.startsWith(QLatin1String("/dev/")))
        return false;
    const qsizetype so = ruta.lastIndexOf(QLatin1String(".so"));
    return so > 0 && (so + 3 == ruta.size() || ruta.at(so + 3) == QLatin1Char('.'));
}

template<typename F>
void recorrer(F porRegion)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const QByteArray todo = f.readAll();
    Region r;
    bool hay = false;
    for (qsizetype i = 0; i < todo.size();) {
        qsizetype fin = todo.indexOf('\n', i);
        if (fin < 0)
            fin = todo.size();
        const QByteArray linea = todo.mid(i, fin - i);
        i = fin + 1;
        const qsizetype guion = linea.indexOf('-');
        const qsizetype espacio = linea.indexOf(' ');
        if (guion > 0 && espacio > guion && linea.indexOf(':') > espacio) {
            // A header: "start-end perms offset dev inode   path".
            if (hay)
                porRegion(r);
            r = Region();
            bool ok1 = false, ok2 = false;
            r.desde = linea.left(guion).toULongLong(&ok1, 16);
            r.hasta = linea.mid(guion + 1, espacio - guion - 1).toULongLong(&ok2, 16);
            const QList<QByteArray> partes = linea.simplified().split(' ');
            if (partes.size() >= 2)
                r.permisos = partes.at(1);
            if (partes.size() >= 6) {
                const qsizetype inicio = linea.indexOf(" /");
                if (inicio > 0)
                    r.ruta = QString::fromLocal8Bit(linea.mid(inicio + 1));
            }
            hay = ok1 && ok2;
        } else if (linea.startsWith("Rss:")) {
            r.residenteKB = linea.mid(4).trimmed().split(' ').first().toLongLong();
        } else if (linea.startsWith("Anonymous:")) {
            r.anonimaKB = linea.mid(10).trimmed().split(' ').first().toLongLong();
        }
    }
    if (hay)
        porRegion(r);
}

} // namespace

void Memoria::devolverBloquesGrandes()
{
    mallopt(M_MMAP_THRESHOLD, kBloqueGrande);
}

void Memoria::devolverLibre()
{
    malloc_trim(0);
}

QSet<QString> Memoria::bibliotecas()
{
    QSet<QString> hay;
    recorrer([&hay](const Region &r) {
        if (esBiblioteca(r.ruta))
            hay.insert(r.ruta);
    });
    return hay;
}

qint64 Memoria::soltarPaginasDeBibliotecas(const QSet<QString> &salvo)
{
    qint64 soltado = 0;
    recorrer([&](const Region &r) {
        // Only what nobody can have written: a mapping that cannot be written
        // to and holds no page copied on a write (relocated data does, and
        // would be lost). Its pages are then the file's own.
        if (r.residenteKB <= 0 || r.anonimaKB != 0 || r.permisos.size() < 4 || r.permisos.at(1) != '-'
            || !esBiblioteca(r.ruta) || salvo.contains(r.ruta))
            return;
        if (madvise(reinterpret_cast<void *>(r.desde), r.hasta - r.desde, MADV_DONTNEED) == 0)
            soltado += r.residenteKB;
    });
    return soltado;
}
