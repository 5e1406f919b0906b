#pragma once

#include "ui/TopContacto.h"

#include <QList>
#include <QWidget>

class QGridLayout;

// The statistics page's ranking of chat partners: name, a bar as long as the
// partner's share of the first one's messages, and the count.
class ConQuienHablas : public QWidget
{
    Q_OBJECT
public:
    explicit ConQuienHablas(QWidget *padre = nullptr);

    void ponerTop(const QList<TopContacto> &top);

    // The bar of `mensajes` in an area `disponible` wide when the first
    // partner has `maximo`: never under 6 pixels.
    static qreal anchoBarra(qreal disponible, int mensajes, int maximo);
    static constexpr qreal anchoMinimo = 6;
    static constexpr qreal radio = 14;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QGridLayout *filas;
    QList<QWidget *> celdas;
};
