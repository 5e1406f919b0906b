#pragma once

#include "insight/AppConPermisos.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

class QPainter;

// The card of one app of the permissions report, laid out and drawn by the
// sheet's list (no widget per card: a report can hold hundreds of apps). Its
// header (icon, name, tracking warning, count of the strongest permissions,
// chevron) opens and closes it; under it stand the app's permissions as chips
// (six at most while closed); open, it adds the advertising servers and the
// bundle identifier.
namespace FilaApp {

constexpr int chipsCerrada = 6;
constexpr qreal radio = 11;

// Where each part of one card goes, from the card's top left corner.
struct Disposicion
{
    int alto = 0;
    QRect cabecera;                 // the part that opens and closes it
    QRect icono;
    QRect nombre;
    QString textoRastreo;           // empty: no tracking line
    QRect rastreo;                  // the eye and the line
    QString insignia;               // empty: no badge
    QRect caja;                     // the badge
    QString chevron;                // the symbol's name
    QRect flecha;
    QList<std::pair<QString, QRect>> chips;
    QString mas;                    // "y n más…", or empty
    QRect lineaMas;
    QRect tituloServidores;         // empty when the servers are not shown
    QList<std::pair<QString, QRect>> servidores;
    QString identificador;          // empty while closed
    QRect lineaIdentificador;
};

// The tracking line, or empty when the app does not track.
QString textoRastreo(const AppConPermisos &app);
// Orange outline: four or more of the engine's sensitive permissions.
bool conBorde(const AppConPermisos &app);
// The badge's tooltip.
QString ayudaInsignia(const AppConPermisos &app);

Disposicion disponer(const AppConPermisos &app, bool abierta, int ancho);
// Draws the card in `zona` (as wide as it was laid out for); outside text is
// drawn as it is, never read as markup.
void pintar(QPainter &p, const QRect &zona, const AppConPermisos &app, const Disposicion &d, const QImage &icono,
            bool foco);

}
