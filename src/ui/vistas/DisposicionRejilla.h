#pragma once

#include <QLayout>
#include <QList>

// Lays cells out in as many equal columns as fit at a minimum width each, row
// after row; the height follows from the width, so that cells whose text wraps
// get the room they need.
class DisposicionRejilla : public QLayout
{
public:
    static constexpr int anchoMinimo = 250;
    static constexpr int espacio = 14;

    // Columns that fit side by side in `ancho` pixels; never fewer than one.
    static int columnasPara(int ancho);

    explicit DisposicionRejilla(QWidget *padre = nullptr);
    // Cells of another minimum width, `entre` pixels apart.
    DisposicionRejilla(int anchoMinimoCelda, int entre, QWidget *padre = nullptr);
    ~DisposicionRejilla() override;

    int columnas() const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int indice) const override;
    QLayoutItem *takeAt(int indice) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &zona) override;

private:
    // Places the cells in `zona` (or only measures, when `aplicar` is false)
    // and returns the height used.
    int colocar(const QRect &zona, bool aplicar) const;
    int columnasEn(int ancho) const;

    QList<QLayoutItem *> celdas;
    int minimo = anchoMinimo;
    int separacion = espacio;
};
