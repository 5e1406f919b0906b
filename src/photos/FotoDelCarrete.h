#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One file of the iPhone's camera roll as the engine lists it. `ruta` is the
// engine's own path on the iPhone and names the file in every list handed
// back to it.
struct FotoDelCarrete
{
    QString ruta;
    QString carpeta;       // "" when the listing gives none
    QString nombre;        // with its extension
    qint64 bytes = 0;
    QString tipo = QStringLiteral("foto");       // "foto", "video" or "retoque"
    bool copiado = false;                        // already in the computer's photo folder
    QString estado = QStringLiteral("visible");  // "visible", "papelera" or "oculta"

    const QString &id() const { return ruta; }
    QString icono() const;

    // `nombre` without its last extension: "A.B.JPG" gives "A.B", "IMG" stays whole.
    QString base() const { return sinExtension(nombre); }
    static QString sinExtension(const QString &nombre);
    // How many characters of `nombre` that is.
    static qsizetype largoBase(QStringView nombre);

    // Whether `nombre` and `carpeta` can be joined under a folder of this
    // computer: each a single path component (the folder may be empty), with
    // no "/", no NUL and neither "." nor "..". The engine's names are outside
    // input: anything else gets no thumbnail, no local copy looked up and is
    // not handed to a copy.
    bool nombreSeguro() const;
    static bool componenteSegura(const QString &componente);

    // One entry of the listing's "lista"; none without a text "ruta" and "nombre".
    static std::optional<FotoDelCarrete> desdeJson(const QJsonValue &entrada);
    // The whole "lista": none when it is missing or is not an array of objects.
    static std::optional<QList<FotoDelCarrete>> desdeLista(const QJsonValue &lista);

    bool operator==(const FotoDelCarrete &) const = default;
};
