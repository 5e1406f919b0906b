#pragma once

#include "core/Informe.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A headline card of a report: a symbol and a label over one large figure,
// on a rounded block of the control background.
class TarjetaInforme : public QWidget
{
    Q_OBJECT
public:
    // The sizes of a card; the defaults are the report's.
    struct Medidas
    {
        qreal tamanoValor = 27;
        qreal encogeValor = 0.6;      // the value shrinks down to this share before it is cut
        qreal encogeEtiqueta = 0.75;
        int arriba = 14;
        int lado = 16;
        int entreLineas = 5;
        qreal radio = 12;
        int anchoMinimo = 185;
    };

    TarjetaInforme(Informe::Tarjeta tarjeta, bool oscuro, QWidget *padre = nullptr);
    // A card of other sizes whose value, when `tinta` is given, takes that
    // colour instead of its palette position.
    TarjetaInforme(Informe::Tarjeta tarjeta, Medidas medidas, std::optional<QColor> tinta, QWidget *padre = nullptr);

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
    Medidas medidas;
    std::optional<QColor> tinta;
};
