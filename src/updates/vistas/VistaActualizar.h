#pragma once

#include <QPointer>
#include <QWidget>

#include <tuple>

class Actualizador;
class QLabel;
class BarraFina;
class QVBoxLayout;

// The page of the "Actualizar" section: the running version, the result of
// the last check with the action that fits it and, when a newer version is
// offered, its notes, the install button and the install's progress.
class VistaActualizar : public QWidget
{
    Q_OBJECT
public:
    explicit VistaActualizar(Actualizador &a, QWidget *padre = nullptr);

    // "Descargando… 42%"; the install step reads as a sentence of its own.
    static QString textoProgreso(const QString &fase, double progreso);

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void repasar();
    QWidget *estadoVista();
    QWidget *oferta();
    QWidget *bloqueProgreso();
    // Brings what an install attempt shows (its progress, its failure) into
    // view in the scrolling column that holds the page.
    void mostrarResultado();

    Actualizador &a;
    QVBoxLayout *lugarEstado;
    QWidget *estadoActual = nullptr;
    QLabel *textoBarra = nullptr;
    BarraFina *barra = nullptr;
    QPointer<QWidget> resultado;
    // What decides the block's shape; progress alone only moves the bar.
    std::tuple<int, QString, QString, bool, bool, QString, bool> forma;
};
