// Analyses 200 photos (dlib's example faces plus camera-size pictures, some
// with text, some real HEIC) with the real backends, as the index does, and prints photos per
// second for the whole run and per worker, face prints per second, and the
// longest gap of the GUI thread's event loop while the index ran. Then a
// phone's HEIC alone (distinct 12 MP files with grain and the thumbnail phones
// store, read cold), six workers against six vipsthumbnail at once making the
// same 800-pixel pictures, in turns, three rounds: photos per second of each.

#include "FotosDeCamara.h"
#include "Medidas.h"

#include "photoanalysis/AnalisisFotos.h"
#include "photoanalysis/IndiceFotos.h"
#include "platform/Entorno.h"
#include "platform/Imagenes.h"
#include "platform/Vision.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Entorno::ponerRecursos(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brezal"));
    // The backend the application loads, from its module.
    const std::shared_ptr<Vision> vision = Vision::actual();
    if (!vision->hayModelos()) {
        std::fprintf(stderr, "Faltan los modelos de caras: scripts/setup y scripts/build\n");
        return 1;
    }

    QTemporaryDir dir;
    int n = 0;
    QStringList caras;
    QDirIterator it(QStringLiteral("/usr/share/doc/libdlib19.1/examples/johns"), {QStringLiteral("*.jpg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && n < 55) {
        const QString origen = it.next();
        const QString destino = dir.filePath(QStringLiteral("cara%1.jpg").arg(n++));
        QFile::copy(origen, destino);
        caras << destino;
    }
    // Camera-size photos, one in four a receipt; and one in five a real
    // HEIC as phones store them (12 MP, thumbnail inside, made by heif-enc).
    const QStringList heics = FotosDeCamara::heic(dir.filePath(QStringLiteral("origen-heic")), 24, true, 200);
    if (heics.isEmpty()) {
        std::fprintf(stderr, "heif-enc no pudo hacer los HEIC (scripts/setup lo instala)\n");
        return 1;
    }
    for (; n < 200; ++n) {
        if (n % 5 == 1) {
            FotosDeCamara::enlazar(heics.at(n % heics.size()), dir.filePath(QStringLiteral("foto%1.HEIC").arg(n)));
            continue;
        }
        QImage img = FotosDeCamara::foto(n);
        if (n % 4 == 0) {
            QPainter p(&img);
            p.fillRect(500, 400, 3000, 2200, Qt::white);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(120);
            p.setFont(f);
            p.setPen(Qt::black);
            for (int l = 0; l < 6; ++l)
                p.drawText(650, 700 + l * 320, QStringLiteral("Línea %1 del recibo: 12,50 €").arg(l + 1));
        }
        img.save(dir.filePath(QStringLiteral("foto%1.jpg").arg(n)), "JPEG", 85);
    }
    // The index walks every folder below, this one included: the HEIC-only
    // runs below take them from beside it.
    QTemporaryDir soloHeic;
    for (const QString &h : heics) {
        const QString destino = soloHeic.filePath(QFileInfo(h).fileName());
        QFile::rename(h, destino);
    }
    const QStringList fotosHeic = QDir(soloHeic.path()).entryList({QStringLiteral("*.HEIC")}, QDir::Files);
    QDir(dir.filePath(QStringLiteral("origen-heic"))).removeRecursively();
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::fprintf(stderr, "Falta vipsthumbnail (scripts/setup lo instala)\n");
        return 1;
    }

    // Face prints alone, on the thumbnails of the face photos.
    QElapsedTimer reloj;
    int huellas = 0;
    reloj.start();
    for (const QString &c : std::as_const(caras)) {
        const QImage mini = Imagenes::miniatura(c, AnalisisFotos::ladoMiniatura);
        const auto cajas = vision->caras(mini);
        if (cajas.isEmpty())
            continue;
        const QRectF r = AnalisisFotos::recorteCara(cajas.first(), mini.width(), mini.height());
        const QImage recorte = mini.copy(r.toAlignedRect());
        const QRectF cara(cajas.first().x() * mini.width() - r.x(),
                          (1 - cajas.first().y() - cajas.first().height()) * mini.height() - r.y(),
                          cajas.first().width() * mini.width(), cajas.first().height() * mini.height());
        if (vision->huella(recorte, cara.toAlignedRect()))
            ++huellas;
    }
    const double segHuellas = reloj.nsecsElapsed() / 1e9;

    // The whole index run, with the GUI thread's loop watched every 5 ms.
    auto indice = IndiceFotos::crear(dir.path());
    qint64 mayorHueco = 0;
    QElapsedTimer latido;
    QTimer pulso;
    pulso.setInterval(5);
    QObject::connect(&pulso, &QTimer::timeout, [&] {
        mayorHueco = qMax(mayorHueco, latido.restart());
    });
    QObject::connect(indice.get(), &IndiceFotos::cambiado, [&] {
        if (indice->cargado() && !indice->indexando() && reloj.isValid() && indice->hechas() == 200)
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        reloj.restart();
        latido.start();
        pulso.start();
        indice->indexar();
    });
    app.exec();
    const double seg = reloj.nsecsElapsed() / 1e9;
    const int ancho = IndiceFotos::anchoPara(QThread::idealThreadCount());
    const double porSegundo = 200 / seg;
    std::printf("fotos: 200 en %.1f s con %d trabajadores; huellas: %d en %.2f s (%.1f/s en un hilo); "
                "hueco mayor del hilo de la ventana: %lld ms\n",
                seg, ancho, huellas, segHuellas, huellas / segHuellas, mayorHueco);
    std::printf("%d fotos/s, %.1f fotos/s por trabajador, %d huellas/s, %lld ms de hueco mayor\n", int(porSegundo + 0.5),
                porSegundo / ancho, int(huellas / segHuellas + 0.5), mayorHueco);
    std::fflush(stdout);

    // A phone's HEIC alone: six workers, and six vipsthumbnail at once.
    constexpr int kTrabajadores = 6;
    IndiceFotos::ponerAncho(kTrabajadores);
    QList<double> nuestras, suyas, razones;
    for (int ronda = 0; ronda < 3; ++ronda) {
        QTemporaryDir carpeta;
        for (const QString &f : fotosHeic) {
            FotosDeCamara::enlazar(soloHeic.filePath(f), carpeta.filePath(f));
            Medidas::enfriar(soloHeic.filePath(f));
        }
        auto corrida = IndiceFotos::crear(carpeta.path());
        QEventLoop bucle;
        QElapsedTimer r;
        QObject::connect(corrida.get(), &IndiceFotos::cambiado, &bucle, [&] {
            if (corrida->cargado() && !corrida->indexando() && r.isValid() && corrida->hechas() == fotosHeic.size())
                bucle.quit();
        });
        latido.start();
        r.start();
        corrida->indexar();
        bucle.exec();
        const double nuestra = fotosHeic.size() / (r.nsecsElapsed() / 1e9);
        corrida.reset();

        for (const QString &f : fotosHeic)
            Medidas::enfriar(soloHeic.filePath(f));
        QTemporaryDir salidas;
        int siguiente = 0, vivos = 0;
        QEventLoop otro;
        std::function<void()> lanzar = [&] {
            while (vivos < kTrabajadores && siguiente < fotosHeic.size()) {
                auto *p = new QProcess;
                const int k = siguiente++;
                ++vivos;
                QObject::connect(p, &QProcess::finished, p, [&, p] {
                    p->deleteLater();
                    --vivos;
                    if (siguiente >= fotosHeic.size() && vivos == 0)
                        otro.quit();
                    lanzar();
                });
                p->start(vips, {soloHeic.filePath(fotosHeic.at(k)), QStringLiteral("-s"),
                                QString::number(AnalisisFotos::ladoMiniatura), QStringLiteral("-o"),
                                salidas.filePath(QStringLiteral("%1.jpg").arg(k))});
            }
        };
        r.restart();
        QTimer::singleShot(0, lanzar);
        otro.exec();
        const double suya = fotosHeic.size() / (r.nsecsElapsed() / 1e9);
        nuestras << nuestra;
        suyas << suya;
        razones << nuestra / suya;
        std::printf("HEIC, ronda %d, %lld fotos: %.2f fotos/s nuestras con %d trabajadores, %.2f fotos/s de %d "
                    "vipsthumbnail a la vez\n",
                    ronda + 1, qint64(fotosHeic.size()), nuestra, kTrabajadores, suya, kTrabajadores);
        std::fflush(stdout);
    }
    const auto nu = Medidas::minMediana(nuestras), v = Medidas::minMediana(suyas), q = Medidas::minMediana(razones);
    std::printf("HEIC con %d trabajadores: %.2f/%.2f fotos/s contra %.2f/%.2f de vipsthumbnail (mín/mediana), "
                "%.2f/%.2f × el par; pico de memoria %lld MB; hueco mayor del hilo de la ventana %lld ms\n",
                kTrabajadores, nu.minimo, nu.mediana, v.minimo, v.mediana, q.minimo, q.mediana, Medidas::picoMB(),
                mayorHueco);
    return 0;
}
