#pragma once

#include <QMargins>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// A footer of a column of texts on the left and buttons on the right, in one
// row while the width holds both at their whole size. Narrower, the buttons
// go to a line of their own under the texts, at the right: no text and no
// button is ever squeezed into a cut.
class PieConBotones : public QWidget
{
    Q_OBJECT
public:
    PieConBotones(const QMargins &margenes, int espacio, QWidget *padre = nullptr);

    void anadirTexto(QWidget *texto);
    void anadirBoton(QWidget *boton);
    bool enDosLineas() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *evento) override;

private:
    void repartir();

    QBoxLayout *caja;
    QVBoxLayout *textos;
    QHBoxLayout *botones;
};
