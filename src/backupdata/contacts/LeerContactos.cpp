#include "backupdata/contacts/Contactos.h"

#include "backupdata/Extraccion.h"

#include <QCollator>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The first character of a number as the person would type it: a digit of
// any script, a fraction or any other numeric character.
bool empiezaPorCifra(const QString &texto)
{
    if (texto.isEmpty())
        return false;
    char32_t c = texto.at(0).unicode();
    if (texto.at(0).isHighSurrogate() && texto.size() > 1 && texto.at(1).isLowSurrogate())
        c = QChar::surrogateToUcs4(texto.at(0), texto.at(1));
    return QChar::isNumber(c);
}

void anadirUnaVez(QStringList &lista, const QString &valor)
{
    if (!lista.contains(valor))
        lista.append(valor);
}

} // namespace

QList<Contacto> Extraccion::leerContactos(const QString &desde, QString *porQueNo)
{
    const QStringList encontrados = buscar(QStringLiteral("AddressBook.sqlitedb"), desde);
    if (encontrados.isEmpty())
        return {};
    BaseDeDatos base = abrirPublico(encontrados.first());
    if (!base) {
        if (porQueNo)
            *porQueNo = porQueNoSeLee(base);
        return {};
    }

    // A person without phone numbers or addresses still gives one row; the
    // last two keys only make the order of one person's values repeatable.
    QList<Fila> filas;
    QString fallo;
    recorrerFilas(
        base, QStringLiteral("SELECT p.ROWID, IFNULL(p.First, ''), IFNULL(p.Last, ''), IFNULL(p.Organization, ''), "
                             "IFNULL(v.value, ''), IFNULL(v.property, 0), IFNULL(p.Note, '') "
                             "FROM ABPerson p LEFT JOIN ABMultiValue v ON v.record_id = p.ROWID "
                             "ORDER BY p.Last, p.First, p.ROWID, v.ROWID"),
        {},
        [&filas](const Fila &f) {
            filas.append(f);
            return true;
        },
        &fallo);
    base.cerrar();
    // One that cannot be read says why: it is not the same as an empty one.
    if (!fallo.isEmpty()) {
        if (porQueNo)
            *porQueNo = fallo;
        return {};
    }

    QHash<qint64, Contacto> porId;
    QList<qint64> orden;
    for (const Fila &fila : filas) {
        if (fila.size() < 7)
            continue;
        bool esNumero = false;
        const qint64 id = fila.at(0).toLongLong(&esNumero);
        if (!esNumero)
            continue;
        auto it = porId.find(id);
        if (it == porId.end()) {
            it = porId.insert(id, Contacto(id, fila.at(1), fila.at(2), fila.at(3), {}, {}, {}));
            orden.append(id);
        }
        it->nota = fila.at(6);

        const QString valor = sinEspaciosAlBorde(fila.at(4));
        if (valor.isEmpty())
            continue;
        const QString propiedad = fila.at(5);
        if (valor.contains(QLatin1Char('@')))
            anadirUnaVez(it->correos, valor);
        else if (propiedad == QLatin1String("3") || propiedad == QLatin1String("4") || empiezaPorCifra(valor)
                 || valor.startsWith(QLatin1Char('+')))
            anadirUnaVez(it->telefonos, valor);
    }

    // Each display name is worked out once, not on every comparison.
    struct Puesto
    {
        QString nombre;
        qint64 id;
    };
    QList<Puesto> puestos;
    puestos.reserve(orden.size());
    for (qint64 id : std::as_const(orden))
        puestos.append({porId.value(id).comoSeLlama(), id});
    QCollator colador;
    colador.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(puestos.begin(), puestos.end(), [&colador](const Puesto &a, const Puesto &b) {
        return colador.compare(a.nombre, b.nombre) < 0;
    });

    QList<Contacto> contactos;
    contactos.reserve(puestos.size());
    for (const Puesto &puesto : std::as_const(puestos))
        contactos.append(porId.take(puesto.id));
    return contactos;
}

QMap<qint64, QByteArray> Extraccion::fotosDeContactos(const QString &desde)
{
    const QStringList encontrados = buscar(QStringLiteral("AddressBookImages.sqlitedb"), desde);
    if (encontrados.isEmpty())
        return {};
    BaseDeDatos base = abrirPublico(encontrados.first());
    if (!base)
        return {};

    // Every full-size image comes before every thumbnail, so a person with
    // both keeps the full-size one.
    static const char consulta[] = "SELECT record_id, data, 1 AS prioridad FROM ABFullSizeImage "
                                   "UNION ALL SELECT record_id, data, 0 FROM ABThumbnailImage "
                                   "ORDER BY prioridad DESC";
    sqlite3_stmt *sentencia = nullptr;
    if (sqlite3_prepare_v2(base.nativa(), consulta, -1, &sentencia, nullptr) != SQLITE_OK) {
        sqlite3_finalize(sentencia);
        return {};
    }
    QMap<qint64, QByteArray> fotos;
    while (sqlite3_step(sentencia) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(sentencia, 0);
        if (fotos.contains(id))
            continue;
        const void *datos = sqlite3_column_blob(sentencia, 1);
        const int largo = sqlite3_column_bytes(sentencia, 1);
        // An empty full-size image leaves room for the thumbnail.
        if (datos == nullptr || largo <= 0)
            continue;
        fotos.insert(id, QByteArray(static_cast<const char *>(datos), largo));
    }
    sqlite3_finalize(sentencia);
    return fotos;
}
