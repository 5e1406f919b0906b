#pragma once

#include <QWidget>

#include <functional>

class FiltroTabla;
class ModeloTabla;
class QLabel;
class QLineEdit;
class QTableView;

// The sheet's content in which the person reads one CSV file of "Mis datos"
// as a table, narrows its rows by a text and saves a copy of the file. The
// file is read off the GUI thread; a file that is not UTF-8 leaves the table
// empty. Long fields wrap: every row is as tall as the longest field needs,
// up to three lines, the last cut with "…".
class VistaTabla : public QWidget
{
    Q_OBJECT
public:
    VistaTabla(const QString &fichero, const QString &titulo, std::function<void()> alCerrar, QWidget *padre = nullptr);

    bool cargada() const { return leida; }
    int filas() const;
    int visibles() const;
    // The rows for the text typed last are still being looked for.
    bool filtrando() const;
    int columnas() const;
    // How many lines of text each row holds: those the longest field shown
    // needs, up to kLineasPorCelda.
    int lineas() const { return lineasPorFila; }
    static constexpr int kLineasPorCelda = 3;
    void ponerBusqueda(const QString &busqueda);
    QTableView *tabla() const { return vista; }

    void guardar();

Q_SIGNALS:
    void cambiado();

private:
    void cargar();
    void contar();
    void ponerAltoDeFila(int lineas);

    QString fichero;
    bool leida = false;
    int lineasPorFila = 1;
    ModeloTabla *modelo;
    FiltroTabla *filtro;
    QTableView *vista;
    QLineEdit *campo;
    QLabel *total;
    QLabel *cuenta;
};
