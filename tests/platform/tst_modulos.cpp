#include "Esperas.h"
#include "GrupoComunOcupado.h"
#include "PaginasDeBiblioteca.h"

#include "core/Red.h"
#include "core/SegundoPlano.h"
#include "platform/AgendaEscritorio.h"
#include "platform/Modulos.h"
#include "platform/Vision.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <dlfcn.h>

namespace {

// Whether a library whose file name holds `nombre` is mapped into this process.
bool cargada(const char *nombre)
{
    QFile mapas(QStringLiteral("/proc/self/maps"));
    if (!mapas.open(QIODevice::ReadOnly))
        return false;
    return mapas.readAll().contains(nombre);
}

}

// The large libraries come with their modules, when first used, and not
// before: the program links none of them.
class PruebaModulos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nadaAntesDeUsarlo()
    {
        for (const char *l : {"libdlib", "libtesseract", "liblapack", "libebook-1.2", "libedataserver", "/modulos/red.so"})
            QVERIFY2(!cargada(l), l);
    }

    // The first request loads the network module (Qt Network, the TLS
    // library and its set-up) on a worker, never on the window's thread:
    // the thread that loads modules is held while it is asked for. One stopped meanwhile
    // ends then, and is never sent.
    void laPrimeraPeticionCargaAparte()
    {
        Red::Peticion peticion;
        peticion.direccion = QUrl(QStringLiteral("http://127.0.0.1:1/"));
        GrupoComunOcupado ocupado(&Modulos::cargador());
        QVERIFY(ocupado.lleno());
        std::unique_ptr<RespuestaDeRed> parada(Red::enviar(peticion));
        std::unique_ptr<RespuestaDeRed> respuesta(Red::enviar(peticion));
        QVERIFY(!cargada("/modulos/red.so"));
        QSignalSpy finParada(parada.get(), &RespuestaDeRed::terminada);
        parada->abortar();
        QCOMPARE(finParada.count(), 1);
        QCOMPARE(parada->error(), QNetworkReply::OperationCanceledError);
        QSignalSpy fin(respuesta.get(), &RespuestaDeRed::terminada);
        ocupado.soltar();
        QVERIFY(esperar(fin));
        QVERIFY(cargada("/modulos/red.so"));
        QCOMPARE(respuesta->error(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!respuesta->codigoHttp());
        QCOMPARE(finParada.count(), 1);
        QCOMPARE(parada->error(), QNetworkReply::OperationCanceledError);
    }

    void laRedLlegaConSuModulo()
    {
        // Whether an address is this machine's own is the network library's
        // answer: asking it loads the module.
        QVERIFY(Red::direccionSegura(QUrl(QStringLiteral("http://127.0.0.1:8080/"))));
        QVERIFY(cargada("/modulos/red.so"));
        QVERIFY(Red::direccionSegura(QUrl(QStringLiteral("http://[::1]:8080/"))));
        QVERIFY(!Red::direccionSegura(QUrl(QStringLiteral("http://192.168.1.2/"))));
        QVERIFY(!Red::direccionSegura(QUrl(QStringLiteral("http://ejemplo.es/"))));
        QVERIFY(Red::direccionSegura(QUrl(QStringLiteral("https://ejemplo.es/"))));
        QVERIFY(!Red::direccionSegura(QUrl(QStringLiteral("https://yo:clave@ejemplo.es/"))));
    }

    void laRedSueltaSusPaginasAlAcabar()
    {
        // A server that takes the connection and never answers: its secure
        // request stays on its way, the TLS libraries loaded for it.
        QTcpServer callado;
        QVERIFY(callado.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> entradas;
        connect(&callado, &QTcpServer::newConnection, this, [&] { entradas << callado.nextPendingConnection(); });
        // What the end of an earlier test's requests let go is gone before
        // this one's pages are counted: their replies first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(SegundoPlano::liberador().waitForDone(kEsperaMaxima));
        const int antes = Red::paginasSoltadas();
        Red::Peticion enCamino;
        enCamino.direccion = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(callado.serverPort()));
        QPointer<RespuestaDeRed> larga = Red::enviar(enCamino);
        QVERIFY(esperar([&] { return !entradas.isEmpty(); }));
        // Another that ends at once, refused, while the first goes on.
        QTcpServer cerrado;
        QVERIFY(cerrado.listen(QHostAddress::LocalHost));
        Red::Peticion rechazada;
        rechazada.direccion = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(cerrado.serverPort()));
        cerrado.close();
        QPointer<RespuestaDeRed> corta = Red::enviar(rechazada);
        QSignalSpy acabada(corta.data(), &RespuestaDeRed::terminada);
        QVERIFY(esperar(acabada));
        corta->deleteLater();
        QVERIFY(esperar([&] { return corta.isNull(); }));
        // The module's own reply goes a turn later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(Red::paginasSoltadas(), antes);
        const qint64 enMemoria = paginasLimpiasKB("/libcrypto.so");
        QVERIFY2(enMemoria > 0, "la biblioteca de TLS no está en memoria");
        // The last one stopped: what came with the module leaves memory.
        QVERIFY(larga);
        delete larga.data();
        QVERIFY2(esperar([&] { return paginasLimpiasKB("/libcrypto.so") <= enMemoria / 8; }),
                 qPrintable(QStringLiteral("%1 KB de %2").arg(paginasLimpiasKB("/libcrypto.so")).arg(enMemoria)));
        QCOMPARE(Red::paginasSoltadas(), antes + 1);
        qDeleteAll(entradas);
    }

    void laVisionLlegaConSuModulo()
    {
        const std::shared_ptr<Vision> vision = Vision::actual();
        QVERIFY(vision);
        QVERIFY(cargada("libdlib"));
        QVERIFY(cargada("libtesseract"));
        QVERIFY(vision->caras(QImage(200, 200, QImage::Format_RGB32)).isEmpty());
        QVERIFY(Modulos::funcion(QStringLiteral("vision"), "brezal_crear_vision"));
        QVERIFY(!cargada("libebook-1.2"));
        // dlib's matrices, and the LAPACK it calls, multiply with the serial
        // OpenBLAS, whatever BLAS the machine's libblas.so.3 is: the program's
        // global scope, where dlib looks first, finds these functions there.
        for (const char *funcion : {"cblas_sgemm", "cblas_dgemm", "dgesvd_"}) {
            Dl_info donde{};
            QVERIFY2(dladdr(dlsym(RTLD_DEFAULT, funcion), &donde) && donde.dli_fname, funcion);
            QVERIFY2(QByteArray(donde.dli_fname).contains("/openblas-serial/"),
                     qPrintable(QStringLiteral("%1 en %2").arg(QLatin1String(funcion), QLatin1String(donde.dli_fname))));
        }
    }

    void laAgendaLlegaConSuModulo()
    {
        AgendaEscritorio::ponerServicio({});
        QVERIFY(cargada("libebook-1.2"));
    }

    // The network module comes first (the update check); the recognition
    // and address book modules later. Its release, when a request ends, lets
    // go of what came with it, never of what came with those: an analysis
    // under way would fault its libraries back in. Theirs go with their own.
    void cadaModuloSueltaLoSuyo()
    {
        QVERIFY(Modulos::funcion(QStringLiteral("red"), "brezal_red"));
        QVERIFY(Modulos::funcion(QStringLiteral("agenda"), "brezal_agenda"));
        QVERIFY(Modulos::funcion(QStringLiteral("vision"), "brezal_crear_vision"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(SegundoPlano::liberador().waitForDone(kEsperaMaxima));
        AgendaEscritorio::ponerServicio({});
        const qint64 agenda = paginasLimpiasKB("/libebook-1.2.so");
        const qint64 vision = paginasLimpiasKB("/libdlib.so");
        QVERIFY2(agenda > 0 && vision > 0, qPrintable(QStringLiteral("%1 KB, %2 KB").arg(agenda).arg(vision)));
        QVERIFY(Modulos::soltarPaginas(QStringLiteral("red")) >= 0);
        QCOMPARE(paginasLimpiasKB("/libebook-1.2.so"), agenda);
        QCOMPARE(paginasLimpiasKB("/libdlib.so"), vision);
        QVERIFY(Modulos::soltarPaginas(QStringLiteral("agenda")) > 0);
        QVERIFY2(paginasLimpiasKB("/libebook-1.2.so") <= agenda / 8,
                 qPrintable(QStringLiteral("%1 KB de %2").arg(paginasLimpiasKB("/libebook-1.2.so")).arg(agenda)));
    }

    void unModuloQueNoEstaLoDice()
    {
        QString error;
        QVERIFY(!Modulos::funcion(QStringLiteral("no-existe"), "algo", &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!Modulos::funcion(QStringLiteral("vision"), "no_existe", &error));
        QVERIFY(!error.isEmpty());
    }

    void soloElPuntoDeEntradaSeVe()
    {
        // Nothing else of a module can be taken for, or take the place of, a
        // symbol of the program.
        QVERIFY(!Modulos::funcion(QStringLiteral("vision"), "_ZN11VisionLocal10hayModelosEv"));
        QVERIFY(Modulos::funcion(QStringLiteral("agenda"), "brezal_agenda"));
        QVERIFY(Modulos::funcion(QStringLiteral("medios"), "brezal_crear_reproductor"));
        QVERIFY(Modulos::funcion(QStringLiteral("medios"), "brezal_crear_captura"));
        QVERIFY(Modulos::funcion(QStringLiteral("red"), "brezal_red"));
        QVERIFY(!Modulos::funcion(QStringLiteral("medios"), "_ZNK16ReproductorMedio8problemaEv"));
    }

    void bibliotecasDelSistema_data()
    {
        QTest::addColumn<QString>("biblioteca");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("funcion");
        QTest::addColumn<bool>("hallada");
        QTest::newRow("libheif") << QStringLiteral("heif") << 1 << QByteArray("heif_decode_image") << true;
        QTest::newRow("libsecret") << QStringLiteral("secret-1") << 0 << QByteArray("secret_value_new") << true;
        QTest::newRow("libarchive") << QStringLiteral("archive") << 13 << QByteArray("archive_read_new") << true;
        QTest::newRow("otra versión") << QStringLiteral("heif") << 999 << QByteArray("heif_decode_image") << false;
        QTest::newRow("no existe") << QStringLiteral("brezal-no-existe") << 1 << QByteArray("algo") << false;
        QTest::newRow("función que no tiene") << QStringLiteral("heif") << 1 << QByteArray("heif_no_existe") << false;
    }

    void bibliotecasDelSistema()
    {
        QFETCH(QString, biblioteca);
        QFETCH(int, version);
        QFETCH(QByteArray, funcion);
        QFETCH(bool, hallada);
        QString error;
        QCOMPARE(bool(Modulos::delSistema(biblioteca, version, funcion.constData(), &error)), hallada);
        QCOMPARE(error.isEmpty(), hallada);
    }

    // The program itself does not link the libraries that only a later
    // feature needs: the loader lists what it would load, without running it.
    void elProgramaNoLasEnlaza()
    {
        QProcess cargador;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        cargador.setProcessEnvironment(entorno);
        cargador.start(QStringLiteral(BREZAL_PROGRAMA), QStringList());
        QVERIFY(cargador.waitForFinished(kEsperaMaxima));
        const QByteArray lista = cargador.readAllStandardOutput();
        QVERIFY2(lista.contains("libQt6Widgets"), lista.constData());
        for (const char *l : {"libheif", "libde265", "libx265", "libsecret-1", "libarchive", "libQt6Multimedia",
                              "libQt6MultimediaWidgets", "libpulse", "libQt6Network", "libgssapi_krb5", "libkrb5",
                              "libproxy", "libpam", "libaudit", "libdeflate"})
            QVERIFY2(!lista.contains(l), l);
    }
};

QTEST_GUILESS_MAIN(PruebaModulos)
#include "tst_modulos.moc"
