#pragma once

#include <QAbstractButton>

// An on/off switch: a pill whose knob sits right and fills with the accent
// while it is on. Clicking or Space flips it; `toggled` tells every change,
// also one made by the program.
class Interruptor : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Interruptor(QWidget *padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
    bool hitButton(const QPoint &punto) const override;
};
