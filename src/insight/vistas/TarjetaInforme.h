#pragma once

#include "core/Informe.h"

#include <QColor>
#include <QWidget>

// A headline card of a report: a symbol and a label over one large figure,
// on a rounded block of the control background.
class TarjetaInforme : public QWidget
{
    Q_OBJECT
public:
    TarjetaInforme(Informe::Tarjeta tarjeta, bool oscuro, QWidget *padre = nullptr);

    const Informe::Tarjeta &tarjeta() const { return datos; }
    void ponerOscuro(bool oscuro);

    // The figure's colour: its palette position, or the ordinary text colour.
    QColor colorValor() const;

    static constexpr int anchoMinimo = 185;
    static constexpr qreal radio = 12;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    Informe::Tarjeta datos;
    bool esOscuro;
};
