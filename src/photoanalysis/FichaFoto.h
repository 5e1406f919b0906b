#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the analysis of one photo found. Its JSON form is the index file's
// record; readers of that file rely on exactly these keys.
struct FichaFoto
{
    QString ruta;
    QStringList etiquetas;
    QString texto;
    qint64 caras = 0;
    bool esDocumento = false;
    std::optional<QString> caraHuella;

    bool operator==(const FichaFoto &) const = default;

    // "caraHuella" is left out when there is none, never written as null.
    QJsonObject json() const;
    // Nothing when a required key is missing or of the wrong type.
    static std::optional<FichaFoto> desdeJson(const QJsonValue &valor);

    // The most of an index file that is ever read: a record with a face
    // print and a page of text takes a few kilobytes, and a file this large
    // holds hundreds of thousands of them.
    static constexpr qint64 kTopeIndice = qint64(1) << 30;
};
