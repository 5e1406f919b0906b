#pragma once

#include "ui/Seccion.h"

#include <QColor>
#include <QWidget>

class ListaSecciones;
class QListView;

// The window's left column: the product mark at the top and the list of
// sections by group. Choosing a row tells `elegida`; the window decides.
class BarraLateral : public QWidget
{
    Q_OBJECT
public:
    explicit BarraLateral(QWidget *padre = nullptr);

    ListaSecciones &lista() const { return *secciones; }
    QListView &vista() const { return *filas; }

    // Shows `seccion` as the chosen row, without telling `elegida`.
    void ponerSeccion(Seccion seccion);

    static constexpr int anchoMinimo = 205;
    static constexpr int anchoIdeal = 218;
    static constexpr int anchoMaximo = 250;
    // The width at which every row shows its title and its shortcut whole;
    // the column never gets narrower, and starts no narrower than that.
    static int anchoNecesario();
    static int anchoInicial();
    // The column's own background, under the rows.
    static QColor fondo();

Q_SIGNALS:
    void elegida(Seccion seccion);

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    ListaSecciones *secciones;
    QListView *filas;
    Seccion actual = Seccion::resumen;
    bool callando = false;
};
