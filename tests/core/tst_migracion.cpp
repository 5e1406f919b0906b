/*
 * Checks the start-up move of the Zurano folders to the name Brezal, in the home and in the data
 * folder. Each row describes a small tree before and after as lines of text; construir writes the
 * first under a Banco's root, Migracion::alArrancar runs, and retratar reads the whole root back
 * in the same notation. Comparing complete listings means that anything lost, added or changed by
 * the move shows up, not just the folder of interest. The Banco has to exist first, as its root
 * holds everything.
 */
#include "Banco.h"

#include "core/Migracion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Entries of a little tree, relative to a root: "a/" a folder, "a/b=texto" a
// file with its contents, "a@destino" a link to that target.
void construir(const QString &raiz, const QStringList &entradas)
{
    for (const QString &e : entradas) {
        const QString ruta = raiz + QLatin1Char('/');
        // The kind is decided in this order: a final slash, then an at sign anywhere, then a file.
        // So the contents of a file in a row can neither hold an at sign nor end in a slash.
        if (e.endsWith(QLatin1Char('/'))) {
            // A QVERIFY that fails here marks the test as failed but returns only from this
            // helper; the caller goes on.
            QVERIFY(QDir().mkpath(ruta + e));
        } else if (e.contains(QLatin1Char('@'))) {
            const QString nombre = e.section(QLatin1Char('@'), 0, 0);
            QDir().mkpath(QFileInfo(ruta + nombre).absolutePath());
            // The target is written as given, so a relative one is resolved from the link's own
            // folder: "home/Zurano@../fuera/datos" leads from home to fuera/datos.
            QVERIFY(QFile::link(e.section(QLatin1Char('@'), 1), ruta + nombre));
        } else {
            const QString nombre = e.section(QLatin1Char('='), 0, 0);
            QDir().mkpath(QFileInfo(ruta + nombre).absolutePath());
            QFile f(ruta + nombre);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(e.section(QLatin1Char('='), 1).toUtf8());
        }
    }
}

// The same notation read back from disk, links not followed.
QStringList retratar(const QString &raiz)
{
    QStringList entradas;
    // Hidden is needed to see .local, and System to list links whose target does not exist.
    QDirIterator it(raiz, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo info = it.fileInfo();
        const QString nombre = QDir(raiz).relativeFilePath(ruta);
        // Must come before isDir, which follows the link and would report a link to a folder as a
        // folder.
        if (info.isSymLink()) {
            // symLinkTarget gives an absolute path, which changes with the root, so only its last
            // part is kept: "../fuera/datos" reads back as "datos".
            entradas << nombre + QLatin1Char('@') + QFile::symLinkTarget(ruta).section(QLatin1Char('/'), -1);
        } else if (info.isDir()) {
            entradas << nombre + QLatin1Char('/');
        } else {
            QFile f(ruta);
            f.open(QIODevice::ReadOnly);
            entradas << nombre + QLatin1Char('=') + QString::fromUtf8(f.readAll());
        }
    }
    // The iterator promises no order, and the lists are compared position by position.
    entradas.sort();
    return entradas;
}

} // namespace

class PruebaMigracion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Paths are relative to the test's root: "home/…" is the home folder,
    // "home/.local/share/…" the data folder, "fuera/…" lies outside both.
    void alArrancar_data()
    {
        // The second column must name every folder, even those the first only implies:
        // "home/Zurano/a=1" comes back as "home/Brezal/" and "home/Brezal/a=1".
        QTest::addColumn<QStringList>("antes");
        QTest::addColumn<QStringList>("despues");

        QTest::newRow("solo la carpeta vieja del home")
            << QStringList{"home/Zurano/actividad.json=[]", "home/Zurano/iPhone/Fotos/a.jpg=foto"}
            << QStringList{"home/Brezal/", "home/Brezal/actividad.json=[]", "home/Brezal/iPhone/",
                           "home/Brezal/iPhone/Fotos/", "home/Brezal/iPhone/Fotos/a.jpg=foto"};
        // With both names present the two are not merged; each keeps its own contents.
        QTest::newRow("las dos en el home: nada se mueve")
            << QStringList{"home/Zurano/vieja.txt=v", "home/Brezal/nueva.txt=n"}
            << QStringList{"home/Zurano/", "home/Zurano/vieja.txt=v", "home/Brezal/", "home/Brezal/nueva.txt=n"};
        QTest::newRow("ninguna: no se crea nada") << QStringList{} << QStringList{};
        // The move goes by name alone, so a plain file is renamed like a folder.
        QTest::newRow("un fichero con el nombre viejo")
            << QStringList{"home/Zurano=no soy carpeta"} << QStringList{"home/Brezal=no soy carpeta"};
        QTest::newRow("fichero con el nombre nuevo: nada se mueve")
            << QStringList{"home/Zurano/a=1", "home/Brezal=2"}
            << QStringList{"home/Zurano/", "home/Zurano/a=1", "home/Brezal=2"};
        QTest::newRow("solo la carpeta vieja de datos")
            << QStringList{"home/.local/share/Zurano/copia-automatica.sh=#!/bin/sh"}
            << QStringList{"home/.local/share/Brezal/", "home/.local/share/Brezal/copia-automatica.sh=#!/bin/sh"};
        QTest::newRow("las dos movibles")
            << QStringList{"home/Zurano/a=1", "home/.local/share/Zurano/b=2"}
            << QStringList{"home/Brezal/", "home/Brezal/a=1", "home/.local/share/Brezal/", "home/.local/share/Brezal/b=2"};
        // The home and the data folder are decided separately: one being blocked, even by an empty
        // folder, does not hold back the other.
        QTest::newRow("home bloqueado, datos se mueven")
            << QStringList{"home/Zurano/a=1", "home/Brezal/", "home/.local/share/Zurano/b=2"}
            << QStringList{"home/Zurano/", "home/Zurano/a=1", "home/Brezal/", "home/.local/share/Brezal/",
                           "home/.local/share/Brezal/b=2"};
        QTest::newRow("datos bloqueados, home se mueve")
            << QStringList{"home/Zurano/a=1", "home/.local/share/Zurano/b=2", "home/.local/share/Brezal/c=3"}
            << QStringList{"home/Brezal/", "home/Brezal/a=1", "home/.local/share/Zurano/",
                           "home/.local/share/Zurano/b=2", "home/.local/share/Brezal/", "home/.local/share/Brezal/c=3"};
        // A link is renamed as a link: what it leads to stays where it is.
        QTest::newRow("la vieja es un enlace")
            << QStringList{"fuera/datos/a=1", "home/Zurano@../fuera/datos"}
            << QStringList{"fuera/", "fuera/datos/", "fuera/datos/a=1", "home/Brezal@datos"};
        QTest::newRow("la vieja es un enlace roto")
            << QStringList{"home/Zurano@../fuera/nada"} << QStringList{"home/Brezal@nada"};
        // A check that followed the link would find nothing there and take the new name as free.
        QTest::newRow("la nueva es un enlace roto: cuenta como que existe")
            << QStringList{"home/Zurano/a=1", "home/Brezal@../fuera/nada"}
            << QStringList{"home/Zurano/", "home/Zurano/a=1", "home/Brezal@nada"};
    }

    void alArrancar()
    {
        QFETCH(QStringList, antes);
        QFETCH(QStringList, despues);
        Banco banco;
        // Taken before the row is built, so that rows need not list what Banco itself creates,
        // such as the home folder. A row that did list it would expect it twice.
        const QStringList delBanco = retratar(banco.raiz());
        construir(banco.raiz(), antes);

        Migracion::alArrancar();
        QStringList esperado = delBanco + despues;
        esperado.sort();
        QCOMPARE(retratar(banco.raiz()), esperado);

        // What was moved stays moved; what was left stays left.
        Migracion::alArrancar();
        QCOMPARE(retratar(banco.raiz()), esperado);
    }

    void carpetaDeDatosQueNoExiste()
    {
        Banco banco;
        // Takes away the parent of the data folder too: its absence must neither stop the move in
        // the home nor cause it to be created.
        QVERIFY(QDir(banco.home() + QStringLiteral("/.local")).removeRecursively());
        construir(banco.raiz(), {QStringLiteral("home/Zurano/a=1")});
        Migracion::alArrancar();
        QVERIFY(QFileInfo(banco.home() + QStringLiteral("/Brezal/a")).isFile());
        QVERIFY(!QFileInfo::exists(banco.home() + QStringLiteral("/.local")));
    }
};

QTEST_GUILESS_MAIN(PruebaMigracion)
#include "tst_migracion.moc"
