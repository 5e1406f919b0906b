#pragma once

#include "photos/ElementoGaleria.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class Preferencia;

// What the camera-roll picker shows and what the person has chosen in it:
// the roll grouped into items, the marks, the filter, the order, the search
// and the thumbnail side, with the lists and totals drawn from them. The
// marks run over every item, whether the filter shows it or not. GUI thread only.
class SeleccionFotos : public QObject
{
    Q_OBJECT
public:
    explicit SeleccionFotos(QObject *padre = nullptr);
    ~SeleccionFotos() override;

    const QList<ElementoGaleria> &elementos() const { return todos; }
    const QSet<QString> &marcados() const { return marcas; }
    QString filtro() const { return campos.filtro; }
    QString orden() const { return campos.orden; }
    QString busqueda() const { return campos.busqueda; }
    bool cargando() const { return campos.cargando; }
    // The thumbnail side in logical pixels, kept across showings and runs.
    double lado() const;

    void ponerElementos(QList<ElementoGaleria> elementos);
    void ponerCargando(bool cargando);
    void ponerFiltro(const QString &filtro);
    void ponerOrden(const QString &orden);
    void ponerBusqueda(const QString &busqueda);
    void ponerLado(double lado);

    void alternar(const QString &id);
    bool marcado(const QString &id) const { return marcas.contains(id); }
    // Adds what the current filter and search show; other marks stay.
    void marcarTodas();
    void ninguna();

    // Positions in `elementos` of the items the grid shows, in their order.
    const QList<qsizetype> &visibles() const { return aLaVista; }
    qint64 pesoMarcado() const { return totalMarcado.peso; }
    qint64 sinCopiarMarcados() const { return totalMarcado.sinCopiar; }
    // Every file of every marked item, in the order of `elementos`.
    QStringList rutasMarcadas() const;
    // The same without the files whose names cannot be a file of this
    // computer: a copy would put them outside the photo folder.
    QStringList rutasParaCopiar() const;

    // The header's line under the title.
    QString resumen(bool preparando, qint64 preparadas, qint64 porPreparar) const;
    // The footer's first line, and its second when some marked item is not copied.
    QString textoPie() const;
    QString textoSinCopiar() const;
    // The question before deleting: its message.
    QString mensajeBorrar() const;
    QString motivoBorrar() const;

    static bool pasaFiltro(const ElementoGaleria &e, const QString &filtro);

    static constexpr double kLadoMinimo = 70;
    static constexpr double kLadoMaximo = 320;
    static constexpr double kLadoPorDefecto = 130;

    // The filters and orders as the menus show them: tag and label.
    static const QList<QPair<QString, QString>> &filtros();
    static const QList<QPair<QString, QString>> &ordenes();

Q_SIGNALS:
    void cambiado();
    // The items shown, or their order, changed.
    void visiblesCambiados();
    void marcasCambiadas();

private:
    void recalcular();
    void contarMarca(const QString &id, int signo);
    void recontarMarcas();

    struct Campos
    {
        QString filtro = QStringLiteral("todo");
        QString orden = QStringLiteral("nombre");
        QString busqueda;
        bool cargando = true;
    } campos;

    // The header's and footer's figures, kept as the roll and the marks
    // change: thumbnails arrive by the thousand and each would otherwise
    // have them counted over the whole roll again.
    struct Cuentas
    {
        qint64 fotos = 0;
        qint64 videos = 0;
        qint64 vivas = 0;
        qint64 papelera = 0;
    } cuentas;
    struct Total
    {
        qint64 peso = 0;
        qint64 sinCopiar = 0;
    } totalMarcado;
    struct Medida
    {
        qint64 bytes = 0;
        bool copiado = false;
    };

    QList<ElementoGaleria> todos;
    QList<QString> claves;      // canonical ids, for the sorts
    QList<QString> tipos;       // descriptions (already canonical)
    QList<Medida> medidas;      // per item, what the marks add up
    QHash<QString, qsizetype> posicion;   // id → index in `todos`
    QSet<QString> marcas;
    QList<qsizetype> aLaVista;
    Preferencia *preferenciaLado;
};
