#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "Capturas.h"

#include "backupdata/vistas/VistaMedioGrande.h"
#include "core/Llavero.h"
#include "core/Red.h"
#include "insight/CapturaPantalla.h"
#include "tasks/Telegram.h"
#include "platform/Modulos.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool hayModuloDeMedios()
{
    return QFileInfo::exists(Modulos::carpeta() + QStringLiteral("/medios.so"))
           || QFileInfo::exists(Modulos::carpeta() + QStringLiteral("/red.so"));
}

}

// An install that lacks the media module still opens every page: in place of
// the player and of the screen's picture, a Spanish sentence says what is
// missing. Each case runs in a copy of this program placed where no module
// is beside it; here it only starts that copy and reads its verdict.
class PruebaSinModulos : public QObject
{
    Q_OBJECT

private:
    // Runs `caso` in the copy and passes when it passed there.
    void enUnaCopia(const char *caso)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString copia = dir.filePath(QStringLiteral("bin/tst_sinmodulos"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copia));
        const QByteArray fila = QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(copia, {QString::fromLatin1(fila.isEmpty() ? QByteArray(caso) : caso + (':' + fila))});
        QVERIFY(p.waitForFinished(kEsperaMaxima));
        const QByteArray salida = p.readAll();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, salida.constData());
        const QByteArray pasada = QByteArray("PASS   : PruebaSinModulos::") + caso + '(' + fila + ')';
        QVERIFY2(salida.contains(pasada), salida.constData());
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void elReproductorLoDice_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("texto");
        QTest::newRow("video") << QStringLiteral("IMG_0001.MOV")
                               << QStringLiteral("No se puede reproducir este vídeo: falta el módulo de reproducción "
                                                 "de Brezal; vuelve a instalar Brezal.");
        QTest::newRow("audio") << QStringLiteral("Nota de voz.m4a")
                               << QStringLiteral("No se puede reproducir este audio: falta el módulo de reproducción "
                                                 "de Brezal; vuelve a instalar Brezal.");
    }

    void elReproductorLoDice()
    {
        if (hayModuloDeMedios())
            return enUnaCopia("elReproductorLoDice");
        QFETCH(QString, nombre);
        QFETCH(QString, texto);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(nombre);
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no importa");
        f.close();
        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        QVERIFY(!v.reproductor());
        QCOMPARE(v.problemaDeReproduccion(), texto);
        auto *aviso = v.findChild<QLabel *>("medio");
        QVERIFY(aviso);
        // Put in the page once the module's loading has failed: the layout
        // shows it at the event loop's next turn.
        QTRY_VERIFY(aviso->isVisible());
        QCOMPARE(aviso->textFormat(), Qt::PlainText);
        QCOMPARE(aviso->text(), texto);
        for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tamano);
            QApplication::processEvents();
            const QString foto = Capturas::ruta(QStringLiteral("sin-reproductor-%1-%2x%3.png")
                                                    .arg(QString::fromLatin1(QTest::currentDataTag()))
                                                    .arg(tamano.width())
                                                    .arg(tamano.height()));
            QVERIFY2(v.grab().save(foto), qPrintable(foto));
        }
    }

    void laPantallaLoDice()
    {
        if (hayModuloDeMedios())
            return enUnaCopia("laPantallaLoDice");
        CapturaPantalla c;
        c.buscarIPhone(QStringLiteral("iPhone de Ana"));
        QTRY_VERIFY(!c.buscando());
        QVERIFY(!c.disponible());
        QCOMPARE(c.mensaje(), std::optional<QString>(CapturaPantalla::kNoPudeConectar
                                                      + QStringLiteral("falta el módulo de vídeo de Brezal; vuelve a "
                                                                       "instalar Brezal.")));
    }

    // Without the network module nothing is sent, no plain http counts as
    // safe, and a Telegram notice says what is missing.
    void laRedLoDice()
    {
        if (hayModuloDeMedios())
            return enUnaCopia("laRedLoDice");
        Banco banco;
        QVERIFY(!Red::direccionSegura(QUrl(QStringLiteral("http://127.0.0.1:8080/"))));
        QVERIFY(Red::direccionSegura(QUrl(QStringLiteral("https://ejemplo.es/"))));
        Red::Peticion peticion;
        peticion.direccion = QUrl(QStringLiteral("https://ejemplo.es/"));
        std::unique_ptr<RespuestaDeRed> respuesta(Red::enviar(peticion));
        QSignalSpy fin(respuesta.get(), &RespuestaDeRed::terminada);
        QVERIFY(esperar(fin));
        QCOMPARE(respuesta->error(), QNetworkReply::ProtocolUnknownError);
        QVERIFY(!respuesta->codigoHttp());

        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        const auto sinAlmacen = qScopeGuard([] { Llavero::ponerAlmacen(nullptr); });
        QVERIFY(Telegram::guardar(QStringLiteral("123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0"),
                                  QStringLiteral("-100200300")));
        std::optional<std::optional<QString>> dicho;
        Telegram::enviar(QStringLiteral("hola"), [&dicho](const std::optional<QString> &e) { dicho = e; });
        QTRY_VERIFY(dicho.has_value());
        QCOMPARE(*dicho, std::optional<QString>(QStringLiteral(
                             "No se ha podido enviar el mensaje a Telegram: falta el módulo de red de Brezal; "
                             "vuelve a instalar Brezal.")));
    }
};

QTEST_MAIN(PruebaSinModulos)
#include "tst_sinmodulos.moc"
