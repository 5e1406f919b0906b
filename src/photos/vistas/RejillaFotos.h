#pragma once

#include <QListView>

#include <functional>

// The picker's grid: as many columns of at least the thumbnail side as the
// width allows, sharing what is left, 10 apart and rows 12 apart. Only the
// cells on screen are drawn. A click marks, a double click opens; from the
// keyboard, the arrows move, Space marks and Return opens.
class RejillaFotos : public QListView
{
    Q_OBJECT
public:
    explicit RejillaFotos(std::function<double()> lado, QWidget *padre = nullptr);

    // Lays the columns out again, after the side or the width changed.
    void recolocar();
    int columnas() const { return cuantas; }

Q_SIGNALS:
    void marcarPedido(const QModelIndex &indice);
    void abrirPedido(const QModelIndex &indice);

protected:
    void resizeEvent(QResizeEvent *evento) override;
    void keyPressEvent(QKeyEvent *evento) override;

private:
    std::function<double()> lado;
    int cuantas = 1;
};
