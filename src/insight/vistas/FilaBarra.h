#pragma once

#include "core/Informe.h"

#include <QColor>
#include <QWidget>

// One bar of a report block: its name on the left, a filled track in the
// middle and its figure on the right. The whole row is one accessible element.
class FilaBarra : public QWidget
{
    Q_OBJECT
public:
    FilaBarra(Informe::Barra barra, bool oscuro, QWidget *padre = nullptr);

    const Informe::Barra &barra() const { return datos; }
    bool oscuro() const { return esOscuro; }
    void ponerOscuro(bool oscuro);

    // The fill's colour: the bar's palette position, 0 when it has none.
    QColor colorRelleno() const;
    // The track's span in the row's coordinates, laid out at its current width.
    QRectF pista() const;
    // How wide the fill is drawn in a track `ancho` wide: the share clamped to
    // 0…1, and never thinner than a sliver, so that an empty bar still shows.
    static qreal anchoRelleno(qreal ancho, double proporcion);

    static constexpr int anchoNombre = 150;
    static constexpr int anchoTexto = 140;
    static constexpr int espacio = 12;
    static constexpr int altoBarra = 20;
    static constexpr int altoPista = 16;
    static constexpr qreal radio = 4;
    static constexpr qreal rellenoMinimo = 4;

    // Some of the name or the figure does not fit its column.
    bool recortado() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    int alto() const;

    Informe::Barra datos;
    bool esOscuro;
};
