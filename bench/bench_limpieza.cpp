// The clean-up page with what 20,000 parts kept on the computer look like:
// the longest stall of the GUI thread while the page opens and the inventory
// arrives, on "marcar todas" and on marking one part. Goal: no stall over
// 50 ms. The engine is a small script that prints the inventory, so what is
// measured is the page. Run with QT_QPA_PLATFORM=offscreen.

#include "Medidas.h"

#include "core/Modelo.h"
#include "photos/vistas/PanelLimpieza.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int kPartes = 20000;

// Runs `accion`, then keeps the event loop turning for `despues` ms (and
// while `esperar` holds), and gives the longest time the GUI thread spent
// without coming back to the loop: the action itself, or one turn after it.
qint64 paronMasLargo(QApplication &app, const std::function<void()> &accion, int despues,
                     const std::function<bool()> &esperar = {})
{
    QElapsedTimer t;
    t.start();
    accion();
    qint64 peor = t.elapsed();
    QElapsedTimer total;
    total.start();
    QElapsedTimer vuelta;
    vuelta.start();
    while (total.elapsed() < despues || (esperar && esperar() && total.elapsed() < 120000)) {
        app.processEvents(QEventLoop::AllEvents, 5);
        peor = std::max(peor, vuelta.restart());
    }
    return peor;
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
    const QString base = m.carpetaBase();
    QJsonArray partes;
    for (int k = 0; k < kPartes; ++k) {
        const QString ruta = base + QStringLiteral("/Parte %1").arg(k, 5, 10, QLatin1Char('0'));
        QDir().mkpath(ruta);
        partes.append(QJsonObject{{"nombre", QStringLiteral("Parte %1").arg(k)},
                                  {"explicacion", QStringLiteral("Lo que la app guardó en la vuelta %1").arg(k)},
                                  {"ruta", ruta},
                                  {"bytes", double(1000 + 37 * k)},
                                  {"ficheros", k % 300}});
    }
    const QString inventario = r + QStringLiteral("/inventario.json");
    {
        QFile f(inventario);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"tipo", "inventario_mac"}, {"partes", partes}}).toJson(QJsonDocument::Compact));
        f.write("\n");
    }
    const QString motor = r + QStringLiteral("/recursos/motor/motor");
    QDir().mkpath(QFileInfo(motor).path());
    {
        QFile f(motor);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = inventario-mac ] && exec cat '%1'\nexit 0\n").arg(inventario).toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Cerradura cerradura;
    std::unique_ptr<PanelLimpieza> p;
    // Opening: the page built and shown (its tiles, its first paint), then
    // the inventory's arrival, each with its own longest stall.
    QElapsedTimer t;
    t.start();
    p = std::make_unique<PanelLimpieza>(m, cerradura, [](const QString &) {});
    p->resize(940, 700);
    p->show();
    qint64 construir = t.elapsed();
    qint64 llegada = 0;
    QElapsedTimer total;
    total.start();
    QElapsedTimer vuelta;
    vuelta.start();
    QElapsedTimer despues;
    bool llego = false;
    while (total.elapsed() < 120000 && (!llego || despues.elapsed() < 300)) {
        app.processEvents(QEventLoop::AllEvents, 5);
        const qint64 v = vuelta.restart();
        if (!llego && !p->mirando() && p->partes().size() == kPartes) {
            // The turn that took the inventory in.
            llegada = std::max(llegada, v);
            llego = true;
            despues.start();
        } else if (llego) {
            llegada = std::max(llegada, v);
        } else {
            construir = std::max(construir, v);
        }
    }
    const qint64 abrir = std::max(construir, llegada);
    salida << "abrir: construir la página " << construir << " ms de parón; llegan " << p->partes().size() << " partes: "
           << llegada << " ms de parón\n";

    const qint64 todas = paronMasLargo(app, [&] { p->marcarTodasONinguna(); }, 300);
    salida << "marcar todas (" << p->marcadas().size() << "): " << todas << " ms de parón\n";
    const qint64 ninguna = paronMasLargo(app, [&] { p->marcarTodasONinguna(); }, 300);
    salida << "ninguna: " << ninguna << " ms de parón\n";
    const QString una = p->partes().at(kPartes / 2).ruta;
    const qint64 marcarUna = paronMasLargo(app, [&] { p->marcar(una, true); }, 300);
    salida << "marcar una (" << p->marcadas().size() << "): " << marcarUna << " ms de parón\n";

    const qint64 peor = std::max({abrir, todas, ninguna, marcarUna});
    salida << peor << " ms de parón más largo del hilo de la ventana con " << kPartes << " partes (objetivo: 50; abrir " << abrir
           << " (construir " << construir << ", partes " << llegada << "), marcar todas " << todas << ", ninguna " << ninguna << ", marcar una " << marcarUna << ")\n";
    salida.flush();
    return 0;
}
