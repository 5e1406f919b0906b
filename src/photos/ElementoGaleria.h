#pragma once

#include "photos/FotoDelCarrete.h"

#include <QList>
#include <QString>
#include <QStringList>

// One photo or video of the camera roll as the person sees it: every file
// listed with the same folder and base name (the still and the video of a
// Live Photo, an edited version beside the original), with the one that
// stands for them all.
struct ElementoGaleria
{
    QString id;                       // carpeta + "/" + base name
    FotoDelCarrete principal;
    QList<FotoDelCarrete> ficheros;   // in listing order; `principal` is one of them

    const QString &nombre() const { return principal.nombre; }
    const QString &carpeta() const { return principal.carpeta; }
    bool esVivo() const;
    bool esVideo() const { return principal.tipo == QLatin1String("video"); }
    bool retocada() const;
    bool enPapelera() const { return principal.estado == QLatin1String("papelera"); }
    bool oculta() const { return principal.estado == QLatin1String("oculta"); }
    qint64 bytes() const;
    bool copiado() const;
    QStringList rutas() const;
    QString descripcion() const;
    QString icono() const;

    // The listing grouped into items, sorted by `id` in code-point order.
    static QList<ElementoGaleria> agrupar(const QList<FotoDelCarrete> &fotos);
    static QString clave(const FotoDelCarrete &foto);
    // Code-point order of the canonical (NFC) forms: upper case before lower.
    static bool antes(const QString &a, const QString &b);
    // The canonical (NFC) form of a text.
    static QString canonica(const QString &texto);
    // The same on texts already in canonical form, for sorts that keep the keys.
    static int compararPuntos(const QString &a, const QString &b);

    bool operator==(const ElementoGaleria &otro) const
    {
        return id == otro.id && principal == otro.principal && ficheros == otro.ficheros;
    }
};
