#include "Capturas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdio>

namespace {

const char *const kModo = "BREZAL_CAPTURAS_HIJO";

}

// The kit's folder for pictures: a test run's own, gone after a run that
// passes, kept (and named) after one that fails.
class PruebaCapturas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the child run does: one picture, then it passes or fails as told.
    void hijo()
    {
        const QByteArray modo = qgetenv(kModo);
        if (modo.isEmpty())
            QSKIP("solo como proceso hijo");
        QFile f(Capturas::ruta(QStringLiteral("una.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
        f.close();
        std::printf("carpeta=%s\n", qPrintable(Capturas::carpeta()));
        std::fflush(stdout);
        QCOMPARE(modo, QByteArray("pasa"));
    }

    void carpetaDeCadaCorrida_data()
    {
        QTest::addColumn<bool>("pasa");
        QTest::newRow("pasa: se va") << true;
        QTest::newRow("falla: se queda y dice dónde") << false;
    }

    void carpetaDeCadaCorrida()
    {
        QFETCH(bool, pasa);
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove(QStringLiteral("BREZAL_CAPTURAS"));
        entorno.insert(QString::fromLatin1(kModo), pasa ? QStringLiteral("pasa") : QStringLiteral("falla"));
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hijo")});
        QVERIFY(hijo.waitForFinished(kEsperaMaxima));
        const QString salida = QString::fromLocal8Bit(hijo.readAllStandardOutput());
        const QString errores = QString::fromLocal8Bit(hijo.readAllStandardError());
        const qsizetype donde = salida.indexOf(QStringLiteral("carpeta="));
        QVERIFY2(donde >= 0, qPrintable(salida));
        const QString carpeta = salida.mid(donde + 8).section(QLatin1Char('\n'), 0, 0);
        // Never a fixed name: a folder of this run's own in the temporary folder.
        QVERIFY(carpeta.startsWith(QDir::tempPath() + QStringLiteral("/tst_capturas-capturas-")));
        QCOMPARE(hijo.exitCode() == 0, pasa);
        if (pasa) {
            QVERIFY(!QFileInfo::exists(carpeta));
            QVERIFY(!errores.contains(carpeta));
            return;
        }
        const bool quedo = QFileInfo::exists(carpeta + QStringLiteral("/una.png"));
        QDir(carpeta).removeRecursively();
        QVERIFY(quedo);
        QVERIFY2(errores.contains(QStringLiteral("Las capturas de esta prueba quedan en ") + carpeta), qPrintable(errores));
    }
};

QTEST_GUILESS_MAIN(PruebaCapturas)
#include "tst_capturas.moc"
