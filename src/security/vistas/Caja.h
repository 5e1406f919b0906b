#pragma once

#include <QColor>
#include <QWidget>

// A rounded block that the security, sale and family views lay their rows and
// cards on: a fill, a corner radius and an optional one-pixel outline drawn
// just inside its edge. Its layout is the caller's.
class Caja : public QWidget
{
    Q_OBJECT
public:
    // An invalid fill means the control background.
    explicit Caja(qreal radio, const QColor &relleno = {}, QWidget *padre = nullptr);

    qreal radio() const { return radioEsquina; }
    QColor relleno() const { return colorRelleno; }
    // An invalid or transparent colour draws no outline.
    QColor borde() const { return colorBorde; }
    void setBorde(const QColor &color);

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    qreal radioEsquina;
    QColor colorRelleno;
    QColor colorBorde;
};
