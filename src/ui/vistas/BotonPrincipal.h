#pragma once

#include <QPushButton>

// The button of a screen's one main action, drawn as the platform draws a
// default button: filled with the accent colour, white text. The style's own
// button washes the accent out, so it paints itself.
class BotonPrincipal : public QPushButton
{
    Q_OBJECT
public:
    explicit BotonPrincipal(const QString &texto, QWidget *padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
};
