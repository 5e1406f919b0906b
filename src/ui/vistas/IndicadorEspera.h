#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The spinning sign that something is under way with no measure of how long
// it will take: twelve spokes round a circle, the brightest one turning. It
// turns only while it is on screen.
class IndicadorEspera : public QWidget
{
    Q_OBJECT
public:
    explicit IndicadorEspera(qreal lado = 32, QWidget *padre = nullptr);

    qreal lado() const;
    // The spoke that is brightest now, 0 to 11.
    int paso() const;
    bool girando() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
    void showEvent(QShowEvent *evento) override;
    void hideEvent(QHideEvent *evento) override;

private:
    void avanzar();

    qreal ladoIndicador;
    int pasoActual = 0;
    QTimer *reloj;
};
