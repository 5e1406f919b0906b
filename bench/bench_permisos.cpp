// The permissions sheet of an iPhone with 150 apps opening over the window,
// as the window opens it (a dialog sized by the sheet presenter), at 940×700
// and at 1400×1000: the longest stall of the GUI thread from the sheet's
// construction through its first paint and the arrival of the icons in view.
// Each app asks for up to a dozen permissions, a third track, some name
// advertising servers; every app has its icon. Goal: no stall over 50 ms.
// The last line starts with the least of the rounds' longest stalls.
// Run with QT_QPA_PLATFORM=offscreen.

#include "Medidas.h"

#include "core/Modelo.h"
#include "insight/InformePermisos.h"
#include "insight/ListaPermisos.h"
#include "insight/Permisos.h"
#include "insight/vistas/VistaPermisos.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <ctime>

namespace {

constexpr int kApps = 150;
constexpr int kRondas = 5;

double msDeCpuDelHilo()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A report as the engine gives it for a phone with many apps, always the same.
InformePermisos informe()
{
    QRandomGenerator azar(42);
    QStringList etiquetas = Permisos::iconos().keys();
    // The table's order changes from run to run.
    etiquetas.sort();
    static const QStringList nombres{"Banco", "Mensajería", "Fotos y vídeo", "Mapas", "Tienda", "Música", "Noticias",
                                     "Juego de palabras", "Correo", "Tiempo", "Salud y deporte", "Red social",
                                     "Viajes", "Comida a domicilio", "Traductor"};
    InformePermisos r;
    for (int i = 0; i < kApps; ++i) {
        AppConPermisos a;
        a.id = QStringLiteral("com.empresa%1.app%2").arg(i % 40).arg(i);
        a.nombre = nombres.at(i % nombres.size()) + QStringLiteral(" ") + QString::number(i);
        if (i % 7 == 0)
            a.nombre += QStringLiteral(": la aplicación oficial con un nombre largo");
        const int cuantos = int(azar.bounded(13));
        QStringList todas = etiquetas;
        for (int k = 0; k < cuantos && !todas.isEmpty(); ++k)
            a.permisos << todas.takeAt(int(azar.bounded(int(todas.size()))));
        for (const QString &p : std::as_const(a.permisos)) {
            if (Permisos::esDelicado(p))
                a.delicados << p;
            r.reparto[p] += 1;
        }
        a.rastrea = i % 3 == 0;
        if (a.rastrea) {
            a.dominios = azar.bounded(25);
            for (int k = 0; k < a.dominios; ++k)
                a.listaDominios << QStringLiteral("anuncios%1.servidor%2.example").arg(k).arg(i);
            ++r.rastreadoras;
        }
        if (!a.permisos.isEmpty())
            ++r.conPermisos;
        r.apps << a;
    }
    return r;
}

void escribirIconos(const QString &carpeta, const InformePermisos &inf)
{
    QDir().mkpath(carpeta);
    for (int i = 0; i < inf.apps.size(); ++i) {
        QImage icono(180, 180, QImage::Format_ARGB32);
        icono.fill(QColor::fromHsv(i * 37 % 360, 160, 220));
        QPainter p(&icono);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(30 + i % 40, 40, 100, 90));
        p.end();
        icono.save(carpeta + QLatin1Char('/') + inf.apps.at(i).id + QStringLiteral(".png"));
    }
}

struct Ronda
{
    qint64 paron = 0;     // the longest stall, ms
    double cpu = 0;       // the GUI thread's processor time until the icons in view have arrived, ms
    qint64 hastaIconos = 0;  // until every icon in view has arrived, ms
    qint64 construir = 0;    // the sheet built, sized and opened, ms
};

// Opens the sheet over `ventana` and turns the event loop until the icons in
// view have arrived and half a second more has passed.
Ronda abrir(QWidget &ventana, Modelo &m, const InformePermisos &inf)
{
    Ronda r;
    const double cpu0 = msDeCpuDelHilo();
    QElapsedTimer total;
    total.start();
    QElapsedTimer vuelta;
    vuelta.start();
    auto *hoja = new QDialog(&ventana);
    auto *caja = new QVBoxLayout(hoja);
    caja->setContentsMargins(0, 0, 0, 0);
    auto *vista = new VistaPermisos(inf, m, [hoja] { hoja->reject(); });
    caja->addWidget(vista);
    PresentadorHojas::medir(*hoja, ventana);
    hoja->open();
    r.paron = vuelta.restart();
    r.construir = r.paron;
    auto iconosEnVista = [vista] {
        QListView *l = vista->listaDeTarjetas();
        const QModelIndex primera = l->indexAt(QPoint(1, 1));
        if (!primera.isValid())
            return false;
        for (int f = primera.row(); f < l->model()->rowCount(); ++f) {
            const QModelIndex i = l->model()->index(f, 0);
            if (l->visualRect(i).top() > l->viewport()->height())
                break;
            if (i.data(ListaPermisos::RolIcono).value<QImage>().isNull())
                return false;
        }
        return true;
    };
    bool llegaron = false;
    QElapsedTimer despues;
    while (total.elapsed() < 60000 && (!llegaron || despues.elapsed() < 500)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        r.paron = std::max(r.paron, vuelta.restart());
        if (!llegaron && iconosEnVista()) {
            llegaron = true;
            r.hastaIconos = total.elapsed();
            r.cpu = msDeCpuDelHilo() - cpu0;
            despues.start();
        }
    }
    if (!llegaron)
        r.hastaIconos = -1;
    hoja->reject();
    delete hoja;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return r;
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
    QTextStream salida(stdout);

    Modelo m;
    const InformePermisos inf = informe();
    escribirIconos(m.carpetaIconos(), inf);

    double peorMinimo = 0;
    double peorMediana = 0;
    for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
        QWidget ventana;
        ventana.resize(tamano);
        ventana.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QList<double> parones;
        QList<double> cpus;
        for (int k = 0; k < kRondas; ++k) {
            const Ronda ronda = abrir(ventana, m, inf);
            salida << tamano.width() << "×" << tamano.height() << " ronda " << k + 1 << ": parón más largo " << ronda.paron
                   << " ms (construir y abrir " << ronda.construir << " ms), " << qRound(ronda.cpu) << " ms de procesador del hilo de la ventana, iconos a la vista en "
                   << ronda.hastaIconos << " ms\n";
            salida.flush();
            parones << double(ronda.paron);
            cpus << ronda.cpu;
        }
        const Medidas::MinMediana p = Medidas::minMediana(parones);
        const Medidas::MinMediana c = Medidas::minMediana(cpus);
        salida << tamano.width() << "×" << tamano.height() << ": parón más largo " << p.minimo << "/" << p.mediana
               << " ms (mínimo/mediana), procesador " << qRound(c.minimo) << "/" << qRound(c.mediana) << " ms\n";
        peorMinimo = std::max(peorMinimo, p.minimo);
        peorMediana = std::max(peorMediana, p.mediana);
    }
    salida << QString::number(peorMediana, 'f', 1) << " ms de parón más largo al abrir la hoja de permisos de " << kApps
           << " apps (mediana del tamaño peor; mínimo " << peorMinimo << " ms; meta: menos de 50), " << Medidas::picoMB()
           << " MB de memoria como mucho; sin herramienta con que comparar\n";
    return 0;
}
