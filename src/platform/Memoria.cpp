#include "platform/Memoria.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstdlib>

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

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

struct Candidatas
{
    // Every mapping that may be let go, with pages or not: reading an
    // object's headers can bring its first pages back.
    QList<Region> regiones;
    // The files that have pages to let go.
    QSet<QString> conPaginas;
    // Every file mapping, in order of address, to know an object's file by
    // where its headers lie without reading them.
    QList<Region> archivos;
    qint64 soltado = 0;
};

// Whether the walk must read this object's headers: its file has pages to
// let go, or it is not known which file it is.
bool hayQueMirar(const dl_phdr_info *info, const Candidatas &c)
{
    const auto donde = quintptr(info->dlpi_phdr);
    auto r = std::upper_bound(c.archivos.cbegin(), c.archivos.cend(), donde,
                              [](quintptr d, const Region &x) { return d < x.desde; });
    if (r == c.archivos.cbegin())
        return true;
    --r;
    return donde >= r->hasta || c.conPaginas.contains(r->ruta);
}

// Objects whose code is patched when loaded (text relocations) have written
// pages in segments that are read-only afterwards.
bool reubicaSuTexto(const dl_phdr_info *info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &cabecera = info->dlpi_phdr[i];
        if (cabecera.p_type != PT_DYNAMIC)
            continue;
        for (auto *d = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + cabecera.p_vaddr); d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

int soltarDentro(dl_phdr_info *info, size_t, void *datos)
{
    auto &c = *static_cast<Candidatas *>(datos);
    if (!hayQueMirar(info, c) || reubicaSuTexto(info))
        return 0;
    // The program headers lie in the object's first pages: every segment is
    // taken from them before any page goes, or reading them would bring
    // those pages (and their neighbours) back.
    const quintptr pagina = quintptr(sysconf(_SC_PAGESIZE));
    QVarLengthArray<std::pair<quintptr, quintptr>, 8> segmentos;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &cabecera = info->dlpi_phdr[i];
        if (cabecera.p_type != PT_LOAD || (cabecera.p_flags & PF_W) || cabecera.p_memsz == 0)
            continue;
        segmentos.append({(info->dlpi_addr + cabecera.p_vaddr) & ~(pagina - 1),
                          (info->dlpi_addr + cabecera.p_vaddr + cabecera.p_memsz + pagina - 1) & ~(pagina - 1)});
    }
    for (const auto &[desde, hasta] : segmentos) {
        for (const Region &r : std::as_const(c.regiones)) {
            if (r.desde >= desde && r.hasta <= hasta
                && madvise(reinterpret_cast<void *>(r.desde), r.hasta - r.desde, MADV_DONTNEED) == 0)
                c.soltado += r.residenteKB;
        }
    }
    return 0;
}

} // namespace

void Memoria::devolverBloquesGrandes()
{
    mallopt(M_MMAP_THRESHOLD, kBloqueGrande);
}

namespace {

void traerPaginas(quintptr desde, quintptr hasta, quintptr pagina)
{
    // In pieces from the end, so that the writer, going from the start,
    // finds the pieces it reaches last ready first.
    const quintptr trozo = 64 * pagina;
    for (quintptr fin = hasta; fin > desde;) {
        const quintptr principio = fin - desde > trozo ? fin - trozo : desde;
        if (madvise(reinterpret_cast<void *>(principio), fin - principio, MADV_POPULATE_WRITE) != 0)
            return;
        // Present is not yet backed where the system runs in a virtual
        // machine: its host gives a page on its first read or write. The
        // kernel reads one byte of each page for us, which changes none
        // and races with no writer.
        char basura[64];
        iovec aqui{basura, sizeof basura};
        iovec alli[64];
        int n = 0;
        for (quintptr p = principio; p < fin && n < 64; p += pagina, ++n)
            alli[n] = iovec{reinterpret_cast<void *>(p), 1};
        if (process_vm_readv(getpid(), &aqui, 1, alli, n, 0) < 0)
            return;
        fin = principio;
    }
}

}

void Memoria::adelantarPaginas(const void *inicio, qsizetype bytes, std::function<void()> hecho)
{
    const auto pagina = quintptr(sysconf(_SC_PAGESIZE));
    // Whole pages only: the part of a page at either end may belong to
    // someone else's mapping, and asking for a page outside any stops it all.
    const quintptr desde = (quintptr(inicio) + pagina - 1) & ~(pagina - 1);
    const quintptr hasta = (quintptr(inicio) + quintptr(bytes)) & ~(pagina - 1);
    const bool algo = inicio && bytes > 0 && pagina > 0 && hasta > desde;
    // A thread of its own, which runs only this: it is lowered for good.
    static QThreadPool *const hilo = [] {
        auto *h = new QThreadPool;
        h->setMaxThreadCount(1);
        return h;
    }();
    hilo->start([algo, desde, hasta, pagina, hecho = std::move(hecho)] {
        // Below the window, as the work the person waits for is run: the
        // window waits for none of this.
        constexpr int kNice = 2;
        const auto yo = id_t(gettid());
        errno = 0;
        const int ahora = getpriority(PRIO_PROCESS, yo);
        if (errno == 0 && ahora < kNice)
            setpriority(PRIO_PROCESS, yo, kNice);
        if (algo)
            traerPaginas(desde, hasta, pagina);
        if (hecho)
            hecho();
    });
}

void Memoria::hacerPresentes(void *inicio, qsizetype bytes)
{
    const auto pagina = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr desde = (quintptr(inicio) + pagina - 1) & ~(pagina - 1);
    const quintptr hasta = (quintptr(inicio) + quintptr(qMax<qsizetype>(bytes, 0))) & ~(pagina - 1);
    if (inicio && pagina > 0 && hasta > desde)
        madvise(reinterpret_cast<void *>(desde), hasta - desde, MADV_POPULATE_WRITE);
}

std::pair<const void *, qsizetype> Memoria::prepararBloquesPequenos(qsizetype bytes)
{
    // No more than the heap keeps free at its end once the block is back
    // (M_TOP_PAD, 128 KB unless raised), and under the bar for blocks
    // mapped apart, so that the block is the heap's own and none of its
    // pages goes back to the system with it.
    const qsizetype n = std::min(bytes, kTramoDelMonton);
    if (n <= 0)
        return {};
    void *bloque = std::malloc(size_t(n));
    if (!bloque)
        return {};
    hacerPresentes(bloque, n);
    std::free(bloque);
    return {bloque, n};
}

namespace {

// The C library's own free end of the heap (M_TOP_PAD).
constexpr int kFinalDelMontonHabitual = 128 * 1024;

}

void Memoria::adelantarMonton(qsizetype bytes)
{
    if (bytes <= 0 || sbrk(0) == reinterpret_cast<void *>(-1))
        return;
    mallopt(M_TOP_PAD, int(bytes));
    // Blocks the heap itself serves (under any bar for mapping blocks apart),
    // until what is free at its end holds `bytes`: the first that does not
    // fit grows it by that much more. Freed, they join that free end again,
    // which the pad keeps.
    constexpr qsizetype kBloque = 64 * 1024;
    std::vector<void *> bloques;
    while (qsizetype(bloques.size()) < 2 * bytes / kBloque + 2 && qsizetype(mallinfo2().keepcost) < bytes)
        bloques.push_back(malloc(kBloque));
    for (void *b : bloques)
        free(b);
    // The free end of the heap: the pages the window's thread will take
    // first, never touched or free since.
    const auto libre = qsizetype(mallinfo2().keepcost);
    const auto *fin = static_cast<const char *>(sbrk(0));
    adelantarPaginas(fin - libre, libre);
}

void Memoria::adelantarMontonHecho()
{
    mallopt(M_TOP_PAD, kFinalDelMontonHabitual);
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
    // Only what nobody can have written: a mapping that cannot be written
    // to and holds no page copied on a write (relocated data does, and
    // would be lost). Its pages are then the file's own.
    // The walk reads the headers in the first pages of every object it
    // looks at: only objects with pages to let go are looked at, and their
    // first pages go too, whatever they held before.
    Candidatas candidatas;
    recorrer([&](const Region &r) {
        if (!r.ruta.isEmpty())
            candidatas.archivos.append(r);
        if (r.anonimaKB == 0 && r.permisos.size() >= 4 && r.permisos.at(1) == '-' && esBiblioteca(r.ruta)
            && !salvo.contains(r.ruta)) {
            candidatas.regiones.append(r);
            if (r.residenteKB > 0)
                candidatas.conPaginas.insert(r.ruta);
        }
    });
    if (candidatas.conPaginas.isEmpty())
        return 0;
    // A library another thread closes meanwhile could leave its addresses to
    // the heap, whose pages MADV_DONTNEED would wipe. The pages are let go
    // from within the loader's walk of what is loaded, which no dlclose can
    // cut short, and only where a segment of a loaded object that is never
    // written lies now.
    dl_iterate_phdr(&soltarDentro, &candidatas);
    return candidatas.soltado;
}
