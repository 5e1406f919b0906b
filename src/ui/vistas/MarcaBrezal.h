#pragma once

#include "ui/vistas/PintarLogo.h"

#include <QPixmap>
#include <QWidget>

// The product mark: the logo in a small rounded square, then "Bre" plain and
// "zal" in the brand gradient. Without a logo, the blue iPhone symbol stands in.
class MarcaBrezal : public QWidget
{
    Q_OBJECT
public:
    explicit MarcaBrezal(qreal tamano = 26, qreal texto = 15, QWidget *padre = nullptr);

    qreal tamano() const;
    qreal texto() const;
    // The square a MarcaBrezal of `tamano` draws the logo in.
    static PintarLogo::Medida medida(qreal tamano);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    qreal lado;
    qreal letra;
    QPixmap logoEscalado;
};
