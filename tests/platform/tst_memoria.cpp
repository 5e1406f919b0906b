#include "platform/Memoria.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qsizetype kLargo = 64 * 4096;

// The mapping that holds `p`, as the kernel lists it: where it starts, its
// path and its resident kilobytes. No path when there is none.
struct Mapeo
{
    quintptr inicio = 0;
    QString ruta;
    qint64 residenteKB = -1;
};

Mapeo mapeoDe(const void *p)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const quintptr direccion = quintptr(p);
    Mapeo m;
    bool dentro = false;
    for (const QByteArray &l : f.readAll().split('\n')) {
        const qsizetype guion = l.indexOf('-');
        const qsizetype espacio = l.indexOf(' ');
        if (guion > 0 && espacio > guion && l.indexOf(':') > espacio) {
            const quintptr desde = l.left(guion).toULongLong(nullptr, 16);
            const quintptr hasta = l.mid(guion + 1, espacio - guion - 1).toULongLong(nullptr, 16);
            dentro = direccion >= desde && direccion < hasta;
            if (dentro) {
                m.inicio = desde;
                const qsizetype barra = l.indexOf(" /");
                if (barra > 0)
                    m.ruta = QString::fromLocal8Bit(l.mid(barra + 1));
            }
        } else if (dentro && l.startsWith("Rss:")) {
            m.residenteKB = l.mid(4).trimmed().split(' ').first().toLongLong();
            return m;
        }
    }
    return m;
}

QByteArray esperado()
{
    QByteArray contenido(kLargo, '\0');
    for (qsizetype i = 0; i < kLargo; ++i)
        contenido[i] = char('a' + i % 26);
    return contenido;
}

// Which of the `paginas` pages from `p` are in memory.
QList<bool> presentes(const char *p, int paginas)
{
    std::vector<unsigned char> v(size_t(paginas), 0);
    if (mincore(const_cast<char *>(p), size_t(paginas) * 4096, v.data()) != 0)
        return {};
    QList<bool> r;
    for (unsigned char c : v)
        r << bool(c & 1);
    return r;
}

void tocar(const char *p)
{
    volatile char suma = 0;
    for (qsizetype i = 0; i < kLargo; i += 4096)
        suma = char(suma + p[i]);
    Q_UNUSED(suma);
}

}

// Letting go of a library's pages drops only what the file holds anyway:
// what the process wrote stays, and so do the libraries it is told to keep
// and any mapping that is no library the loader has loaded.
class PruebaMemoria : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soltarPaginas_data()
    {
        QTest::addColumn<bool>("escrita");    // a page written and made read-only again, as relocated data
        QTest::addColumn<bool>("guardada");   // named among the libraries to keep
        QTest::addColumn<bool>("suelta");
        QTest::newRow("datos de una biblioteca cargada") << false << false << true;
        QTest::newRow("página escrita") << true << false << false;
        QTest::newRow("biblioteca que se guarda") << false << true << false;
    }

    void soltarPaginas()
    {
        QFETCH(bool, escrita);
        QFETCH(bool, guardada);
        QFETCH(bool, suelta);
        void *biblioteca = dlopen(BREZAL_PAGINAS, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(biblioteca, dlerror());
        const auto cerrar = qScopeGuard([biblioteca] { dlclose(biblioteca); });
        auto *p = static_cast<char *>(dlsym(biblioteca, "paginasDePrueba"));
        QVERIFY(p);
        QByteArray contenido = esperado();
        if (escrita) {
            QCOMPARE(mprotect(p, 4096, PROT_READ | PROT_WRITE), 0);
            p[1] = '!';
            contenido[1] = '!';
            QCOMPARE(mprotect(p, 4096, PROT_READ), 0);
        }
        tocar(p);
        const Mapeo antes = mapeoDe(p);
        QVERIFY2(antes.ruta.endsWith(QLatin1String("libpaginas_de_prueba.so.1")), qPrintable(antes.ruta));
        // A written page is a mapping of its own.
        QVERIFY(antes.residenteKB >= (escrita ? 4 : kLargo / 1024));

        QSet<QString> salvo;
        if (guardada)
            salvo.insert(antes.ruta);
        const qint64 soltado = Memoria::soltarPaginasDeBibliotecas(salvo);
        if (suelta) {
            QCOMPARE(mapeoDe(p).residenteKB, 0);
            QVERIFY(soltado >= kLargo / 1024);
        } else {
            QCOMPARE(mapeoDe(p).residenteKB, antes.residenteKB);
        }
        // Read again, the pages are what they were.
        QCOMPARE(QByteArray(p, kLargo), contenido);
    }

    // A library's first pages hold the headers the loader's walk reads for
    // every object. Once let go they stay out: a later release, made for
    // pages of other libraries, must not read them back in and leave them.
    void lasCabecerasNoVuelven()
    {
        void *biblioteca = dlopen(BREZAL_PAGINAS, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(biblioteca, dlerror());
        const auto cerrar = qScopeGuard([biblioteca] { dlclose(biblioteca); });
        link_map *mapa = nullptr;
        QCOMPARE(dlinfo(biblioteca, RTLD_DI_LINKMAP, &mapa), 0);
        const auto *cabecera = reinterpret_cast<const char *>(mapa->l_addr);
        QVERIFY2(mapeoDe(cabecera).ruta.endsWith(QLatin1String("libpaginas_de_prueba.so.1")),
                 qPrintable(mapeoDe(cabecera).ruta));
        auto *p = static_cast<const char *>(dlsym(biblioteca, "paginasDePrueba"));
        QVERIFY(p);
        tocar(p);
        Memoria::soltarPaginasDeBibliotecas({});
        QCOMPARE(mapeoDe(cabecera).residenteKB, 0);
        QCOMPARE(mapeoDe(p).residenteKB, 0);

        // Other libraries' pages, back since: the test's own code ran. Then
        // this library's data again, read while its headers are out.
        Memoria::soltarPaginasDeBibliotecas({});
        QCOMPARE(mapeoDe(cabecera).residenteKB, 0);
        tocar(p);
        QVERIFY(mapeoDe(p).residenteKB > 0);
        Memoria::soltarPaginasDeBibliotecas({});
        QCOMPARE(mapeoDe(cabecera).residenteKB, 0);
        QCOMPARE(mapeoDe(p).residenteKB, 0);
        QCOMPARE(QByteArray(p, kLargo), esperado());
    }

    // A file mapped by hand is not the loader's, whatever its name: its
    // addresses may belong to anything by the time they are let go.
    void soloLoQueCargoElCargador_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("nombre de biblioteca") << "libprueba.so.1";
        QTest::newRow("archivo que no es biblioteca") << "fotos.sqlite";
        QTest::newRow("nombre que solo lo parece") << "libprueba.sox";
    }

    void soloLoQueCargoElCargador()
    {
        QFETCH(QString, nombre);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(nombre);
        const QByteArray contenido = esperado();
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(contenido), kLargo);
        }
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        char *p = static_cast<char *>(mmap(nullptr, kLargo, PROT_READ, MAP_PRIVATE, fd, 0));
        ::close(fd);
        QVERIFY(p != MAP_FAILED);
        const auto soltar = qScopeGuard([p] { munmap(p, kLargo); });
        tocar(p);
        QCOMPARE(mapeoDe(p).residenteKB, kLargo / 1024);
        Memoria::soltarPaginasDeBibliotecas({});
        QCOMPARE(mapeoDe(p).residenteKB, kLargo / 1024);
        QCOMPARE(QByteArray(p, kLargo), contenido);
    }

    // Pages readied ahead, on a worker or at once on the calling thread,
    // come in whole and unchanged, only inside the block, and a block that
    // is gone leaves nothing to do.
    void adelantarPaginas_data()
    {
        QTest::addColumn<int>("desde");       // bytes into a fresh 16-page mapping
        QTest::addColumn<int>("hasta");
        QTest::addColumn<QList<int>>("escritas"); // pages written before
        QTest::addColumn<bool>("quitada");    // unmapped before it is asked
        QTest::addColumn<bool>("aLaVez");     // hacerPresentes() rather than adelantarPaginas()
        for (const bool aLaVez : {false, true}) {
            const QString como = aLaVez ? QStringLiteral(", a la vez") : QString();
            QTest::newRow(qPrintable(QStringLiteral("nunca escritas") + como))
                << 0 << 16 * 4096 << QList<int>{} << false << aLaVez;
            QTest::newRow(qPrintable(QStringLiteral("escritas a medias") + como))
                << 0 << 16 * 4096 << QList<int>{0, 5, 15} << false << aLaVez;
            QTest::newRow(qPrintable(QStringLiteral("páginas a medias en los bordes") + como))
                << 2 * 4096 + 100 << 10 * 4096 + 7 << QList<int>{} << false << aLaVez;
            QTest::newRow(qPrintable(QStringLiteral("ya no está") + como))
                << 0 << 16 * 4096 << QList<int>{} << true << aLaVez;
        }
    }

    void adelantarPaginas()
    {
        QFETCH(int, desde);
        QFETCH(int, hasta);
        QFETCH(QList<int>, escritas);
        QFETCH(bool, quitada);
        QFETCH(bool, aLaVez);
        constexpr int kPaginas = 16;
        void *m = mmap(nullptr, kPaginas * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(m != MAP_FAILED);
        auto *p = static_cast<char *>(m);
        for (int pagina : escritas)
            std::memset(p + pagina * 4096, 'a' + pagina, 4096);
        if (quitada)
            QCOMPARE(munmap(m, kPaginas * 4096), 0);

        if (aLaVez) {
            Memoria::hacerPresentes(p + desde, hasta - desde);
        } else {
            std::atomic<bool> hecho{false};
            Memoria::adelantarPaginas(p + desde, hasta - desde, [&hecho] { hecho = true; });
            QTRY_VERIFY(hecho.load());
        }
        if (quitada)
            return;

        const QList<bool> hay = presentes(p, kPaginas);
        QCOMPARE(hay.size(), kPaginas);
        for (int pagina = 0; pagina < kPaginas; ++pagina) {
            const bool entera = pagina * 4096 >= desde && (pagina + 1) * 4096 <= hasta;
            QVERIFY2(hay[pagina] == (entera || escritas.contains(pagina)), qPrintable(QString::number(pagina)));
            const char byte = escritas.contains(pagina) ? char('a' + pagina) : '\0';
            QVERIFY2(QByteArray(p + pagina * 4096, 4096) == QByteArray(4096, byte), qPrintable(QString::number(pagina)));
        }
        munmap(m, kPaginas * 4096);
    }

    // The heap grown ahead for the start has every page it gained present,
    // and still serves what it holds.
    void adelantarMonton()
    {
        Memoria::adelantarMonton(1024 * 1024);
        const auto libre = qsizetype(mallinfo2().keepcost);
        QVERIFY(libre >= 1024 * 1024);
        // Asked after it, on the same thread: done once the heap's pages are.
        std::atomic<bool> hecho{false};
        Memoria::adelantarPaginas(nullptr, 0, [&hecho] { hecho = true; });
        QTRY_VERIFY(hecho.load());
        auto *fin = static_cast<char *>(sbrk(0));
        char *desde = reinterpret_cast<char *>((quintptr(fin - libre) + 4095) & ~quintptr(4095));
        const QList<bool> hay = presentes(desde, int((fin - desde) / 4096));
        QVERIFY(!hay.isEmpty());
        QVERIFY(!hay.contains(false));
        Memoria::adelantarMontonHecho();
        std::unique_ptr<char[]> bloque(new char[512 * 1024]);
        std::memset(bloque.get(), 'x', 512 * 1024);
        QCOMPARE(bloque[512 * 1024 - 1], 'x');
    }

    // On a thread with a heap of its own, as a search's worker has, the
    // pages where its next small blocks are carved are present before any
    // of them is written, and the blocks land in them unchanged. (A heap
    // used for long carves them from its smaller free stretches first,
    // whose pages are present already.)
    void bloquesPequenosEnPaginasPresentes()
    {
        constexpr qsizetype kBloque = 200;
        constexpr int kBloques = 300;   // 60 KB: most of one stretch
        auto probar = [] {
            QStringList fallos;
            const auto [inicio, largo] = Memoria::prepararBloquesPequenos(Memoria::kTramoDelMonton);
            if (!inicio || largo != Memoria::kTramoDelMonton)
                return QStringList{QStringLiteral("nada preparado")};
            const auto *desde = reinterpret_cast<const char *>((quintptr(inicio) + 4095) & ~quintptr(4095));
            const auto *hasta = reinterpret_cast<const char *>((quintptr(inicio) + quintptr(largo)) & ~quintptr(4095));
            const QList<bool> hay = presentes(desde, int((hasta - desde) / 4096));
            if (hay.isEmpty() || hay.contains(false))
                fallos << QStringLiteral("páginas sin traer");
            std::vector<std::unique_ptr<char[]>> bloques;
            int dentro = 0;
            for (int i = 0; i < kBloques; ++i) {
                bloques.emplace_back(new char[kBloque]);
                std::memset(bloques.back().get(), 'a' + i % 26, kBloque);
                const char *b = bloques.back().get();
                dentro += b >= static_cast<const char *>(inicio) && b + kBloque <= static_cast<const char *>(inicio) + largo;
            }
            // A few may come from blocks freed before, anywhere in the heap.
            if (dentro < kBloques * 9 / 10)
                fallos << QStringLiteral("%1 de %2 bloques en lo preparado").arg(dentro).arg(kBloques);
            for (int i = 0; i < kBloques; ++i) {
                if (bloques[size_t(i)][kBloque - 1] != char('a' + i % 26))
                    fallos << QStringLiteral("bloque %1 cambiado").arg(i);
            }
            return fallos;
        };
        QStringList fallos;
        std::unique_ptr<QThread> hilo(QThread::create([&] { fallos = probar(); }));
        hilo->start();
        QVERIFY(hilo->wait(kEsperaMaxima));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
    }

    void bibliotecasMapeadas()
    {
        const QSet<QString> hay = Memoria::bibliotecas();
        QVERIFY(std::any_of(hay.begin(), hay.end(), [](const QString &r) { return r.contains(QLatin1String("/libQt6Core.so")); }));
        for (const QString &r : hay)
            QVERIFY2(r.startsWith(QLatin1Char('/')) && r.contains(QLatin1String(".so")), qPrintable(r));
    }
};

QTEST_GUILESS_MAIN(PruebaMemoria)
#include "tst_memoria.moc"
