#pragma once

#include <QWidget>

class QVBoxLayout;

// The one box of the settings: a column of items, leading-aligned, on a
// rounded rectangle of the control background, across the full width. The
// switches, the Telegram box and the notes of the settings page all sit in one.
class CajaAjustes : public QWidget
{
    Q_OBJECT
public:
    explicit CajaAjustes(int separacion, QWidget *padre = nullptr);

    // Adds an item under the others, aligned to the leading edge.
    void anadir(QWidget *item);
    void anadir(QLayout *fila);
    QVBoxLayout *columna() const { return pila; }

    static constexpr int margenVertical = 12;
    static constexpr int margenLateral = 16;
    static constexpr qreal radio = 11;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    QVBoxLayout *pila;
};
