#pragma once

#include "ui/vistas/PintarLogo.h"

#include <QPixmap>
#include <QWidget>

class QGraphicsDropShadowEffect;

// The large logo with a soft blue glow, for screens that show the product
// alone. Without a logo, a thin blue shield with a lock stands in, unlit.
class LogoGrande : public QWidget
{
    Q_OBJECT
public:
    explicit LogoGrande(qreal lado = 96, QWidget *padre = nullptr);

    qreal lado() const;
    // The square a LogoGrande of `lado` draws the logo in.
    static PintarLogo::Medida medida(qreal lado);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    qreal ladoLogo;
    QPixmap logoEscalado;
};
