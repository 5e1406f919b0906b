#include "platform/Memoria.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qsizetype kLargo = 64 * 4096;

// The resident kilobytes of the mapping that starts at `inicio`, as the
// kernel counts them; -1 when there is none.
qint64 residenteKB(const void *inicio)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray cabeza = QByteArray::number(quintptr(inicio), 16) + '-';
    bool dentro = false;
    for (const QByteArray &l : f.readAll().split('\n')) {
        if (l.startsWith(cabeza))
            dentro = true;
        else if (dentro && l.startsWith("Rss:"))
            return l.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

}

// Letting go of a library's pages drops only what the file holds anyway:
// what the process wrote stays, and so do the libraries it is told to keep.
class PruebaMemoria : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soltarPaginas_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("escrita");    // a page written before it was made read-only, as relocated data
        QTest::addColumn<bool>("guardada");   // named among the libraries to keep
        QTest::addColumn<bool>("suelta");
        QTest::newRow("código de una biblioteca") << "libprueba.so.1.2" << false << false << true;
        QTest::newRow("biblioteca sin versión") << "libprueba.so" << false << false << true;
        QTest::newRow("datos reubicados") << "libprueba.so.1" << true << false << false;
        QTest::newRow("biblioteca que se guarda") << "libprueba.so.1" << false << true << false;
        QTest::newRow("archivo que no es biblioteca") << "fotos.sqlite" << false << false << false;
        QTest::newRow("nombre que solo lo parece") << "libprueba.sox" << false << false << false;
    }

    void soltarPaginas()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, escrita);
        QFETCH(bool, guardada);
        QFETCH(bool, suelta);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(nombre);
        QByteArray contenido(kLargo, '\0');
        for (qsizetype i = 0; i < kLargo; ++i)
            contenido[i] = char('a' + i % 26);
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(contenido), kLargo);
        }
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        char *p = static_cast<char *>(mmap(nullptr, kLargo, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
        ::close(fd);
        QVERIFY(p != MAP_FAILED);
        if (escrita) {
            p[4096] = '!';
            contenido[4096] = '!';
        }
        QCOMPARE(mprotect(p, kLargo, PROT_READ), 0);
        volatile char suma = 0;
        for (qsizetype i = 0; i < kLargo; i += 4096)
            suma = char(suma + p[i]);
        Q_UNUSED(suma);
        QCOMPARE(residenteKB(p), kLargo / 1024);

        QSet<QString> salvo;
        if (guardada)
            salvo.insert(ruta);
        const qint64 soltado = Memoria::soltarPaginasDeBibliotecas(salvo);
        if (suelta) {
            QCOMPARE(residenteKB(p), 0);
            QVERIFY(soltado >= kLargo / 1024);
        } else {
            QCOMPARE(residenteKB(p), kLargo / 1024);
        }
        // Read again, the pages are what they were.
        QCOMPARE(QByteArray(p, kLargo), contenido);
        munmap(p, kLargo);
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
