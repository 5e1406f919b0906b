#pragma once

#include <QWidget>

class CapturaPantalla;

// The live picture of the capture session, fitted inside the view with its
// proportions kept, on black, in a rounded frame.
class VistaEspejo : public QWidget
{
    Q_OBJECT
public:
    explicit VistaEspejo(CapturaPantalla &captura, QWidget *padre = nullptr);

    static constexpr qreal radio = 14;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    CapturaPantalla &captura;
};
