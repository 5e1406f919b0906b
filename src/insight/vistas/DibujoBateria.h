#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

// A battery drawn to scale from one width: the outline, a bar filled in
// proportion to the charge, a bolt while it charges and the terminal.
class DibujoBateria : public QWidget
{
    Q_OBJECT
public:
    DibujoBateria(qint64 porcentaje, bool cargando, QColor color, qreal ancho = 190, QWidget *padre = nullptr);

    qint64 porcentaje() const { return carga; }
    bool cargando() const { return enCarga; }
    QColor color() const { return tinta; }
    qreal ancho() const { return a; }

    // Every length follows from the body's width `a`.
    static qreal alto(qreal a) { return 0.46 * a; }
    static qreal grosorContorno(qreal a);
    // The charge bar, not capped: more than 100 draws past the outline.
    static qreal anchoCarga(qreal a, qint64 porcentaje);
    // The parts in the glyph's own coordinates.
    QRectF cuerpo() const;
    QRectF barra() const;
    QRectF terminal() const;

    static QString etiqueta(qint64 porcentaje, bool cargando);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    qint64 carga;
    bool enCarga;
    QColor tinta;
    qreal a;
};
