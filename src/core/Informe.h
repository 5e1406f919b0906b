#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// A report for the report sheet: title, headline cards, blocks of bars, a note
// and, optionally, a file and a folder to open. Built in memory, never saved.
// Every part carries a fresh id of its own, so that a new report is a new
// sheet and a rebuilt card is a new card; everything else can be changed.
class Informe
{
public:
    class Tarjeta
    {
    public:
        Tarjeta(QString valor, QString etiqueta, QString icono, std::optional<int> color = std::nullopt);

        QUuid id() const { return identidad; }

        QString valor;                 // already written out: a count, a size, a percentage or "—"
        QString etiqueta;
        QString icono;                 // symbol name
        std::optional<int> color;      // palette position; none = ordinary text colour

    private:
        QUuid identidad;
    };

    class Barra
    {
    public:
        Barra(QString nombre, double proporcion, QString texto, std::optional<int> color = std::nullopt);

        QUuid id() const { return identidad; }

        QString nombre;
        double proporcion;             // filled fraction, 0 to 1
        QString texto;
        std::optional<int> color;      // palette position; none = position 0

    private:
        QUuid identidad;
    };

    class BloqueBarras
    {
    public:
        BloqueBarras(QString titulo, std::optional<QString> pie, QList<Barra> barras, bool porCategorias = false);

        QUuid id() const { return identidad; }

        QString titulo;
        std::optional<QString> pie;
        QList<Barra> barras;
        bool porCategorias;

    private:
        QUuid identidad;
    };

    // The title has a default only so that a report can travel in a QVariant.
    explicit Informe(QString titulo = {}, std::optional<QString> subtitulo = std::nullopt, QList<Tarjeta> tarjetas = {},
                     QList<BloqueBarras> bloques = {}, std::optional<QString> nota = std::nullopt,
                     std::optional<QString> fichero = std::nullopt, std::optional<QString> carpeta = std::nullopt);

    QUuid id() const { return identidad; }

    QString titulo;
    std::optional<QString> subtitulo;
    QList<Tarjeta> tarjetas;
    QList<BloqueBarras> bloques;
    std::optional<QString> nota;       // paragraphs may be parted by blank lines
    std::optional<QString> fichero;    // path of the full report file
    std::optional<QString> carpeta;    // path of a folder to open

private:
    QUuid identidad;
};

Q_DECLARE_METATYPE(Informe)
