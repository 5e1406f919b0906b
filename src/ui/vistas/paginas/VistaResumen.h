#pragma once

#include "ui/Cifra.h"
#include "ui/ResumenDatos.h"

#include <QList>
#include <QWidget>

class ConQuienHablas;
class IndicadorEspera;
class Modelo;
class QGridLayout;

// The "En números" page: how much of the iPhone is already copied to the
// computer, in eight cards and the ranking of chat partners. Each time it
// comes on screen it counts the iPhone's folders again in the background;
// figures already shown stay until the new count replaces them.
class VistaResumen : public QWidget
{
    Q_OBJECT
public:
    explicit VistaResumen(Modelo &m, QWidget *padre = nullptr);

    enum class Estado { contando, nadaCopiado, cifras };

    const ResumenDatos &r() const { return resumen; }
    bool calculando() const { return esperando; }
    Estado estado() const;

    // Starts one count of the current folders; returns at once.
    void calcular();

    // The count itself; blocks, so never on the GUI thread.
    static ResumenDatos contar(const QString &datos, const QString &fotos, const QString &base);
    static QString fmt(qint64 n);
    // The eight cards, in their order, from a count.
    static QList<Cifra> cifras(const ResumenDatos &r);

    // Columns of at least 150 pixels, 14 apart, that fit in `ancho`.
    static int columnasPara(int ancho);
    static constexpr int anchoColumna = 150;
    static constexpr int espacio = 14;

Q_SIGNALS:
    void cambiado();

protected:
    void showEvent(QShowEvent *evento) override;
    void resizeEvent(QResizeEvent *evento) override;

private:
    void publicar(const ResumenDatos &nuevo);
    void repasar();
    void colocarTarjetas();

    Modelo &m;
    ResumenDatos resumen;
    bool esperando = true;

    QWidget *contando;
    IndicadorEspera *indicador;
    QWidget *vacio;
    QWidget *cifrasVista;
    QGridLayout *rejilla;
    QList<QWidget *> tarjetas;
    ConQuienHablas *ranking;
    int columnasPuestas = 0;
};
