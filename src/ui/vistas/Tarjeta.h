#pragma once

#include <QColor>
#include <QWidget>

// A card of the window's header: a rounded block on the control background,
// with an optional thin border drawn just inside its edge.
class Tarjeta : public QWidget
{
    Q_OBJECT
public:
    explicit Tarjeta(QWidget *padre = nullptr);

    // An invalid or fully transparent colour draws no border.
    QColor borde() const;
    void setBorde(const QColor &color);

    static constexpr qreal radio = 16;
    static constexpr qreal grosorBorde = 1.5;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QColor colorBorde;
};
