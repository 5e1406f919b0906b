#pragma once

#include "backupdata/contacts/Contacto.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// The contacts page's store: the backup's contacts, their photos, whether a
// read is under way and why the list is empty. GUI thread only; `cambiado`
// follows every change of a field.
class Contactos : public QObject
{
    Q_OBJECT
public:
    explicit Contactos(QObject *padre = nullptr);

    const QList<Contacto> &lista() const { return contactos; }
    const QMap<qint64, QImage> &fotos() const { return imagenes; }
    bool cargando() const { return leyendo; }
    const std::optional<QString> &motivo() const { return porQue; }

    void ponerLista(QList<Contacto> lista);
    void ponerFotos(QMap<qint64, QImage> fotos);
    void ponerCargando(bool cargando);
    void ponerMotivo(const QString &motivo);

    // What one read finds, built on a worker thread.
    struct Lectura
    {
        QList<Contacto> lista;
        QMap<qint64, QImage> fotos;
        // Why the backup was not unpacked, when that is worth saying (no
        // room, an engine that unpacked nothing), or why its address book
        // could not be read.
        std::optional<QString> motivo;
    };
    // Said when the address book is there and cannot be read: no word that
    // the backup holds no contacts. `porque` is the reader's reason.
    static QString agendaIlegible(const QString &porque)
    {
        return QStringLiteral("No he podido leer la agenda de la copia: ") + porque + QLatin1Char('.');
    }
    // Said when the engine left nothing unpacked: no word that the backup
    // holds no contacts.
    static inline const QString kSinRespuesta = QStringLiteral(
        "El motor del iPhone no ha sacado nada de la copia, así que no sé si tiene contactos. Prueba otra vez.");

    // The largest disc a contact's photo is drawn in (the card's), in logical
    // pixels. Photos are decoded at twice it at most.
    static constexpr int ladoMayor = 96;

    // The contacts and photos of the backup. An address book already unpacked
    // under `datos` ("Mis datos") is read where it lies; otherwise the engine
    // unpacks the backup into a private folder on disk, which is removed as
    // soon as the two databases are read, so no unpacked copy stays on disk.
    // What an unpacking found is remembered while the application runs and
    // given again, without unpacking, as long as the backup has not changed.
    // Blocks for up to 900 s: worker thread only.
    static Lectura leer(const QString &datos, const QString &udid, const QString &copia);

    // The contacts the list shows for a search typed as it stands: those whose
    // display name, a phone number (as a plain substring), an e-mail address
    // or the company holds it, ignoring case but not accents; all of them
    // for an empty search, in the list's order.
    QList<Contacto> filtrados(const QString &busqueda) const;

    // The letters on a contact's disc when it has no photo: the first
    // user-perceived character of the first name and of the last name,
    // upper-cased; else of the display name; "?" when there is nothing.
    static QString iniciales(const Contacto &c);

Q_SIGNALS:
    void cambiado();

private:
    QList<Contacto> contactos;
    QMap<qint64, QImage> imagenes;
    bool leyendo = false;
    std::optional<QString> porQue;
};
