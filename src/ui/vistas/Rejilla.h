#pragma once

#include <QWidget>

class DisposicionRejilla;

// A titled grid of cells (usually tiles): the heading, when there is one, then
// as many columns as fit at 250 pixels each, sharing the width equally.
class Rejilla : public QWidget
{
    Q_OBJECT
public:
    explicit Rejilla(const QString &titulo = {}, QWidget *padre = nullptr);

    QString titulo() const;
    // The grid takes the cell as its child.
    void anadir(QWidget *celda);
    int columnas() const;

private:
    QString textoTitulo;
    DisposicionRejilla *rejilla;
};
