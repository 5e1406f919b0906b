// The photo search page on an analysed folder of 50,000 photos (the index as
// the analysis writes it, every record naming a file of the folder): the page
// opened offscreen, its index read and all the photos shown, then the first
// key typed in the search field (inserted as typing does) and, once its
// results are in, the second. Goal: no stall of the GUI thread over 50 ms,
// from opening to the second key's results. Several rounds, each a page
// opened afresh. Run with QT_QPA_PLATFORM=offscreen.

#include "Medidas.h"

#include "core/Modelo.h"
#include "photoanalysis/FichaFoto.h"
#include "photoanalysis/IndiceFotos.h"
#include "photoanalysis/vistas/VistaFotosInteligentes.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

constexpr int kFichas = 50000;
constexpr int kRondas = 3;

const char *const kEtiquetas[] = {"cielo", "playa", "perro", "gato", "comida", "coche", "montaña", "flor",
                                  "documento", "pantallazo", "recibo", "árbol", "ciudad", "mar", "niño", "fiesta"};

// Runs `accion`, turns the event loop until `hecho` holds (a minute at most),
// then `despues` ms more, and gives the longest time the GUI thread spent away
// from its event loop: the action itself, or a gap a 5 ms timer saw.
qint64 paronHasta(QApplication &app, const std::function<void()> &accion, const std::function<bool()> &hecho, int despues)
{
    Medidas::Vigia vigia;
    QElapsedTimer propia;
    propia.start();
    accion();
    const qint64 enLaAccion = propia.elapsed();
    QElapsedTimer total;
    total.start();
    while (!hecho() && total.elapsed() < 60000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    QElapsedTimer calma;
    calma.start();
    while (calma.elapsed() < despues)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    return std::max(enLaAccion, vigia.mayorHueco());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Tema::aplicar(app);
    QTemporaryDir raiz;
    const QString r = raiz.path();
    Medidas::aislar(r);

    Modelo m;
    const QString fotos = QFileInfo(m.carpetaFotos()).absoluteFilePath();
    QDir().mkpath(fotos);
    // One small JPEG under every name (hard links), in folders of a thousand,
    // as a camera roll copied to the computer lies.
    const QString muestra = r + QStringLiteral("/muestra.jpg");
    {
        QImage i(400, 300, QImage::Format_RGB32);
        i.fill(QColor(90, 140, 200));
        i.save(muestra, "JPEG", 85);
    }
    std::mt19937 azar(42);
    QJsonArray fichas;
    for (int i = 0; i < kFichas; ++i) {
        const QString sub = fotos + QStringLiteral("/%1APPLE").arg(100 + i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(sub);
        FichaFoto f;
        f.ruta = sub + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(muestra).constData(), QFile::encodeName(f.ruta).constData()) != 0)
            QFile::copy(muestra, f.ruta);
        const int n = sizeof kEtiquetas / sizeof *kEtiquetas;
        f.etiquetas = {QString::fromUtf8(kEtiquetas[azar() % n]), QString::fromUtf8(kEtiquetas[azar() % n])};
        if (i % 3 == 0)
            f.texto = QStringLiteral("TICKET SUPERMERCADO %1 pan leche huevos total 12,40 EUR gracias por su visita").arg(i);
        f.esDocumento = i % 3 == 0;
        if (i % 2 == 0)
            f.caraHuella = QString(172, QLatin1Char('A' + i % 26));
        f.caras = i % 2;
        fichas.append(f.json());
    }
    {
        QFile f(fotos + QLatin1Char('/') + IndiceFotos::nombreArchivo);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(fichas).toJson(QJsonDocument::Compact));
    }
    std::printf("%d fichas en %s\n", kFichas, qPrintable(IndiceFotos::nombreArchivo));

    Cerradura cerradura;
    QList<double> abrir, primera, segunda;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        std::unique_ptr<VistaFotosInteligentes> p;
        // Opened: the index read and every photo shown.
        const qint64 alAbrir = paronHasta(app, [&] {
            p = std::make_unique<VistaFotosInteligentes>(m, cerradura);
            p->resize(940, 700);
            p->show();
        }, [&] {
            return p->indice() && p->indice()->cargado() && p->busquedasPublicadas() > 0 && !p->buscando()
                   && p->indice()->fichas().size() == kFichas;
        }, 500);
        auto *campo = p->findChild<QLineEdit *>(QStringLiteral("busqueda"));
        campo->setFocus();
        const int antes = p->busquedasPublicadas();
        const qint64 tecla1 = paronHasta(app, [&] { campo->insert(QStringLiteral("c")); },
                                         [&] { return p->busquedasPublicadas() > antes && !p->buscando(); }, 300);
        const int tras1 = p->busquedasPublicadas();
        const qint64 tecla2 = paronHasta(app, [&] { campo->insert(QStringLiteral("i")); },
                                         [&] { return p->busquedasPublicadas() > tras1 && !p->buscando(); }, 300);
        std::printf("ronda %d: abrir %lld ms de parón; primera tecla %lld ms; segunda %lld ms\n", ronda + 1,
                    static_cast<long long>(alAbrir), static_cast<long long>(tecla1), static_cast<long long>(tecla2));
        abrir << double(alAbrir);
        primera << double(tecla1);
        segunda << double(tecla2);
        p.reset();
        app.processEvents();
    }
    const auto a = Medidas::minMediana(abrir), t1 = Medidas::minMediana(primera), t2 = Medidas::minMediana(segunda);
    const double peor = std::max({a.mediana, t1.mediana, t2.mediana});
    std::printf("%.2f × la meta (mediana del peor): parón más largo del hilo de la ventana, mín/mediana de %d rondas: "
                "primera tecla %.0f/%.0f ms, segunda %.0f/%.0f ms, abrir %.0f/%.0f ms (meta: 50) con %d fichas; "
                "pico de memoria %lld MB\n",
                peor / 50.0, kRondas, t1.minimo, t1.mediana, t2.minimo, t2.mediana, a.minimo, a.mediana, kFichas,
                static_cast<long long>(Medidas::picoMB()));
    return 0;
}
