#pragma once

#include "insight/DatosBateria.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The sheet of one battery reading: the drawn battery with its charge and
// power state, the health with its two bars, a warning when the battery is
// due for a change, the detail cells, the health history and what cycles
// mean. It only shows what it was given.
class VistaBateria : public QWidget
{
    Q_OBJECT
public:
    // `historial` none: its file is there and could not be read.
    VistaBateria(DatosBateria d, std::optional<DatosBateria::Historial> historial, std::function<void()> alCerrar,
                 QWidget *padre = nullptr);

    struct Celda
    {
        QString titulo;
        QString simbolo;
        QString valor;
        QString nota;

        bool operator==(const Celda &otra) const = default;
    };

    // What each part shows for a reading.
    static QString estadoCarga(const DatosBateria &d);
    static QColor colorGlifo(const DatosBateria &d);
    static QColor colorCiclos(const DatosBateria &d);
    static QList<Celda> celdas(const DatosBateria &d);
    // Empty when the battery is not due for a change.
    static QString textoAviso(const DatosBateria &d);
    // The last 12 points, in the file's order.
    static DatosBateria::Historial ultimos(const DatosBateria::Historial &historial);
    // The fill of a labelled bar `ancho` wide: the value clamped to 0…1,
    // never thinner than a stub.
    static qreal anchoBarra(qreal ancho, double valor);
    // The fill of a history row: its percent of the track, kept inside it.
    static qreal anchoHistorial(qreal ancho, qint64 salud);

    static constexpr int anchoMinimo = 780;
    static constexpr int altoMinimo = 640;

private:
    QWidget *cabecera();
    QWidget *resumen();
    QWidget *detalles();
    QWidget *historia();

    DatosBateria d;
    bool historialLeido;
    DatosBateria::Historial historial;
    std::function<void()> alCerrar;
};
