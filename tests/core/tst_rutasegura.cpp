/*
 * Checks which paths RutaSegura accepts as lying inside a folder, and how it reads or opens a file
 * that may be a link, a pipe or too large. Each test has a _data function whose rows it fetches by
 * column name, so names and types must agree on both sides. QtTest runs init and cleanup around
 * every row, so each starts on a freshly built tree and nothing a row writes reaches the next.
 */
#include "Banco.h"
#include "NoFichero.h"

#include "core/RutaSegura.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

// Lets Enlace be a column type for addColumn and QFETCH; the macro must stand at global scope,
// ahead of that use.
Q_DECLARE_METATYPE(RutaSegura::Enlace)

class PruebaRutaSegura : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        const QString r = banco->raiz();
        banco->escribirFichero(r + QStringLiteral("/carpeta/dentro.html"), "x");
        banco->escribirFichero(r + QStringLiteral("/carpeta/sub/hondo.txt"), "x");
        // Shares the prefix "/carpeta" with the folder, so a bare comparison of string beginnings
        // would take it for a path inside.
        banco->escribirFichero(r + QStringLiteral("/carpetaX/vecino.html"), "x");
        banco->escribirFichero(r + QStringLiteral("/fuera.desktop"), "x");
        QVERIFY(QFile::link(r + QStringLiteral("/fuera.desktop"), r + QStringLiteral("/carpeta/enlace-fuera.html")));
        QVERIFY(QFile::link(r + QStringLiteral("/carpeta/sub/hondo.txt"), r + QStringLiteral("/carpeta/enlace-dentro.txt")));
        // Leads back to the root, so "/carpeta/arriba/fuera.desktop" reads as inside the folder
        // but resolves to "/fuera.desktop".
        QVERIFY(QFile::link(r, r + QStringLiteral("/carpeta/arriba")));
    }

    void cleanup() { banco.reset(); }

    void dentroDe_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("canonica");        // empty: none
        QTest::addColumn<bool>("esFichero");
        QTest::newRow("fichero dentro") << "/carpeta/dentro.html" << "/carpeta/dentro.html" << true;
        QTest::newRow("más hondo") << "/carpeta/sub/hondo.txt" << "/carpeta/sub/hondo.txt" << true;
        QTest::newRow("subcarpeta") << "/carpeta/sub" << "/carpeta/sub" << false;
        // The folder does not count as being inside itself.
        QTest::newRow("la carpeta misma") << "/carpeta" << "" << false;
        QTest::newRow("vecina con el mismo principio") << "/carpetaX/vecino.html" << "" << false;
        // The target exists, so the refusal has to come from where it lies and not from its
        // absence.
        QTest::newRow("subiendo con ..") << "/carpeta/../fuera.desktop" << "" << false;
        QTest::newRow("enlace que sale") << "/carpeta/enlace-fuera.html" << "" << false;
        // The answer is the path of the link's target, not of the link.
        QTest::newRow("enlace que se queda") << "/carpeta/enlace-dentro.txt" << "/carpeta/sub/hondo.txt" << true;
        QTest::newRow("por un enlace a lo de arriba") << "/carpeta/arriba/fuera.desktop" << "" << false;
        QTest::newRow("no existe") << "/carpeta/no-existe.html" << "" << false;
    }

    void dentroDe()
    {
        QFETCH(QString, ruta);
        QFETCH(QString, canonica);
        QFETCH(bool, esFichero);
        // Expected paths start from the canonical root, since the root itself may be reached
        // through a link; the paths passed in keep the root as given.
        const QString r = QFileInfo(banco->raiz()).canonicalFilePath();
        const QString carpeta = banco->raiz() + QStringLiteral("/carpeta");
        const auto esperada = canonica.isEmpty() ? std::nullopt : std::optional<QString>(r + canonica);
        QCOMPARE(RutaSegura::dentroDe(banco->raiz() + ruta, carpeta), esperada);
        // For "/carpeta/sub" the two calls differ: dentroDe gives its path, ficheroDentroDe gives
        // nothing because it is a folder.
        QCOMPARE(RutaSegura::ficheroDentroDe(banco->raiz() + ruta, carpeta), esFichero ? esperada : std::nullopt);
    }

    void leerRegular_data()
    {
        using F = RutaSegura::Fallo;
        using E = RutaSegura::Enlace;
        QTest::addColumn<QString>("que");   // "fichero", "enlace", "nada" or a NoFichero::Clase's name
        QTest::addColumn<int>("tamano");    // of the file, for "fichero" and "enlace"
        QTest::addColumn<E>("enlace");
        QTest::addColumn<int>("fallo");     // -1: read whole
        // The cap passed in leerRegular is 10, so 9, 10 and 11 bytes fall below, on and above it.
        QTest::newRow("fichero bajo el tope") << "fichero" << 9 << E::rechazar << -1;
        QTest::newRow("fichero justo del tope") << "fichero" << 10 << E::rechazar << -1;
        QTest::newRow("fichero mayor que el tope") << "fichero" << 11 << E::rechazar << int(F::demasiado);
        QTest::newRow("nada con ese nombre") << "nada" << 0 << E::rechazar << int(F::noEsta);
        QTest::newRow("enlace a un fichero, no seguido") << "enlace" << 5 << E::rechazar << int(F::noEsFichero);
        QTest::newRow("enlace a un fichero, seguido") << "enlace" << 5 << E::seguir << -1;
        // Six rows: these are refused as not being files whether or not links are followed.
        for (const auto clase : {NoFichero::tuberia, NoFichero::enlaceACeros, NoFichero::enlaceATuberia})
            for (const auto enlace : {E::rechazar, E::seguir})
                QTest::addRow("%s%s", NoFichero::nombre(clase), enlace == E::seguir ? ", seguido" : "")
                    << QString::fromUtf8(NoFichero::nombre(clase)) << 0 << enlace << int(F::noEsFichero);
        // Refused for its size, not its kind, unlike the classes above.
        QTest::newRow(NoFichero::nombre(NoFichero::disperso))
            << QString::fromUtf8(NoFichero::nombre(NoFichero::disperso)) << 0 << E::rechazar << int(F::demasiado);
    }

    // The one read of a file from outside: a regular file of at most the cap,
    // whole, or none and why; never a wait on a pipe or a read without end.
    void leerRegular()
    {
        QFETCH(QString, que);
        QFETCH(int, tamano);
        QFETCH(RutaSegura::Enlace, enlace);
        QFETCH(int, fallo);
        const QString ruta = banco->raiz() + QStringLiteral("/leido");
        const QByteArray contenido(tamano, 'a');
        if (que == QLatin1String("fichero")) {
            banco->escribirFichero(ruta, contenido);
        } else if (que == QLatin1String("enlace")) {
            banco->escribirFichero(ruta + QStringLiteral(".real"), contenido);
            QVERIFY(QFile::link(ruta + QStringLiteral(".real"), ruta));
        } else if (que != QLatin1String("nada")) {
            // Stays false when no class has the row's name or poner fails, so a mistyped row stops
            // here.
            bool puesto = false;
            for (const auto clase : {NoFichero::tuberia, NoFichero::enlaceACeros, NoFichero::enlaceATuberia, NoFichero::disperso})
                if (que == QString::fromUtf8(NoFichero::nombre(clase)))
                    puesto = NoFichero::poner(ruta, clase);
            QVERIFY(puesto);
        }
        // No row expects ilegible, so a failed read that leaves the reason unset shows up in the
        // comparison below.
        RutaSegura::Fallo porQue = RutaSegura::Fallo::ilegible;
        const auto leido = RutaSegura::leerRegular(ruta, 10, &porQue, enlace);
        QCOMPARE(leido.has_value(), fallo < 0);
        if (leido)
            QCOMPARE(*leido, contenido);
        else
            QCOMPARE(int(porQue), fallo);
        // The same file held open for a library that opens by name.
        const RutaSegura::Abierto abierto(ruta, enlace);
        // Opening takes no cap: the 11-byte file that leerRegular refuses as demasiado still
        // opens, while rows refused for other reasons do not.
        QCOMPARE(abierto.abierto(), fallo < 0 || fallo == int(RutaSegura::Fallo::demasiado));
    }
};

QTEST_GUILESS_MAIN(PruebaRutaSegura)
#include "tst_rutasegura.moc"
