#include "Banco.h"

#include "core/RutaSegura.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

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
        banco->escribirFichero(r + QStringLiteral("/carpetaX/vecino.html"), "x");
        banco->escribirFichero(r + QStringLiteral("/fuera.desktop"), "x");
        QVERIFY(QFile::link(r + QStringLiteral("/fuera.desktop"), r + QStringLiteral("/carpeta/enlace-fuera.html")));
        QVERIFY(QFile::link(r + QStringLiteral("/carpeta/sub/hondo.txt"), r + QStringLiteral("/carpeta/enlace-dentro.txt")));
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
        QTest::newRow("la carpeta misma") << "/carpeta" << "" << false;
        QTest::newRow("vecina con el mismo principio") << "/carpetaX/vecino.html" << "" << false;
        QTest::newRow("subiendo con ..") << "/carpeta/../fuera.desktop" << "" << false;
        QTest::newRow("enlace que sale") << "/carpeta/enlace-fuera.html" << "" << false;
        QTest::newRow("enlace que se queda") << "/carpeta/enlace-dentro.txt" << "/carpeta/sub/hondo.txt" << true;
        QTest::newRow("por un enlace a lo de arriba") << "/carpeta/arriba/fuera.desktop" << "" << false;
        QTest::newRow("no existe") << "/carpeta/no-existe.html" << "" << false;
    }

    void dentroDe()
    {
        QFETCH(QString, ruta);
        QFETCH(QString, canonica);
        QFETCH(bool, esFichero);
        const QString r = QFileInfo(banco->raiz()).canonicalFilePath();
        const QString carpeta = banco->raiz() + QStringLiteral("/carpeta");
        const auto esperada = canonica.isEmpty() ? std::nullopt : std::optional<QString>(r + canonica);
        QCOMPARE(RutaSegura::dentroDe(banco->raiz() + ruta, carpeta), esperada);
        QCOMPARE(RutaSegura::ficheroDentroDe(banco->raiz() + ruta, carpeta), esFichero ? esperada : std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PruebaRutaSegura)
#include "tst_rutasegura.moc"
