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
// empty.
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
    void ponerBusqueda(const QString &busqueda);
    QTableView *tabla() const { return vista; }

    void guardar();

Q_SIGNALS:
    void cambiado();

private:
    void cargar();
    void contar();

    QString fichero;
    bool leida = false;
    ModeloTabla *modelo;
    FiltroTabla *filtro;
    QTableView *vista;
    QLineEdit *campo;
    QLabel *total;
    QLabel *cuenta;
};
