#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"

#include "core/Formato.h"
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <functional>

// Contacts, calls, notes, calendar, reminders, Safari and Health: each one
// database and one query turned into one file of "Mis datos".

namespace {

using Extraccion::Fila;

// What one query gave once written: its rows, or none when the database is
// missing or unreadable, the query gave nothing or the file was not written.
// The query is worked out once the database is open, so that it can read a
// column some iOS versions lack as empty (Extraccion::columnaOpcional).
using Consulta = std::function<QString(const BaseDeDatos &)>;

Consulta fija(const QString &consulta)
{
    return [consulta](const BaseDeDatos &) { return consulta; };
}

std::optional<qint64> volcar(const QString &desde, const QString &baseDeDatos, const QStringList &dondeIOS,
                             const Consulta &consulta, const QString &cabecera,
                             const std::function<QString(const Fila &)> &linea, const QString &fichero,
                             const std::function<void(const Fila &)> &ademas = {})
{
    const auto ruta = Extraccion::buscarBase(baseDeDatos, desde, dondeIOS);
    if (!ruta)
        return std::nullopt;
    const BaseDeDatos base = Extraccion::abrirPublico(*ruta);
    if (!base) {
        Extraccion::noPudeLeer(*ruta, Extraccion::porQueNoSeLee(base));
        return std::nullopt;
    }
    QString texto = cabecera;
    QString fallo;
    const qint64 filas = Extraccion::recorrerFilas(
        base, consulta(base), {},
        [&](const Fila &f) {
            texto += linea(f);
            if (ademas)
                ademas(f);
            return true;
        },
        &fallo);
    if (!fallo.isEmpty())
        Extraccion::noPudeLeer(*ruta, fallo);
    // A cancelled query ends early: half a list is not written over a whole one.
    if (filas == 0 || !Extraccion::seguir())
        return std::nullopt;
    QString porque;
    if (!Extraccion::escribirBytes(texto.toUtf8(), fichero, &porque)) {
        Extraccion::avisar(QStringLiteral("No pude guardar ") + QFileInfo(fichero).fileName() + QStringLiteral(": ")
                           + porque);
        return std::nullopt;
    }
    return filas;
}

const QStringList kCalendarioDeIOS = {QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")};

// Which rows of CalendarItem are reminders: iOS marks them by their entity
// type (3); a row with a due date, or without a start, is one whatever its
// type says, since an appointment always has a start and never a due date.
QString esRecordatorio(const BaseDeDatos &base)
{
    auto columna = [&base](const char *nombre) {
        return QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", nombre));
    };
    return QStringLiteral("IFNULL(%1, 0) = 3 OR %2 IS NOT NULL OR %3 IS NULL")
        .arg(columna("entity_type"), columna("due_date"), columna("start_date"));
}

// One reminder: whether it is done, its title and due date on one line (the
// day alone for an all-day one), and its notes, when it has any, on the lines
// below it, set in.
// An all-day event is kept as floating days: its start at midnight UTC and
// its end one second before the midnight that follows its last day. Some
// calendars keep that following midnight itself; it names no day of the event.
QString ultimoDiaApple(QStringView empieza, QStringView termina)
{
    bool bien = false;
    const double fin = termina.toDouble(&bien);
    const double inicio = empieza.toDouble();
    if (bien && fin > inicio && std::fmod(fin, 86400.0) == 0.0)
        return Extraccion::diaApplePublico(QString::number(fin - (fin > 1e12 ? 1e9 : 1.0), 'f', 0));
    return Extraccion::diaApplePublico(termina);
}

QString lineaDeRecordatorio(const Fila &f)
{
    const QString fecha = f.value(4) == QLatin1String("1") ? Extraccion::diaApplePublico(f.value(2))
                                                           : Extraccion::fechaApplePublica(f.value(2));
    QString linea = (f.value(1) == QLatin1String("1") ? QStringLiteral("[hecho]") : QStringLiteral("[    ]"))
                    + QLatin1Char(' ') + f.value(0) + (fecha.isEmpty() ? QString() : QStringLiteral("   ") + fecha)
                    + QLatin1Char('\n');
    const QString notas = f.value(3).trimmed();
    if (!notas.isEmpty()) {
        for (const QString &renglon : notas.split(QLatin1Char('\n')))
            linea += QStringLiteral("    ") + renglon + QLatin1Char('\n');
    }
    return linea;
}

QString en(const QString &a, const QString &nombre)
{
    return a + QLatin1Char('/') + nombre;
}

// Whole seconds of a stored duration, the fraction cut off; 0 for what is not
// a plain decimal number or does not fit.
qint64 segundosEnteros(const QString &texto)
{
    const QByteArray ascii = texto.toLatin1();
    if (ascii.isEmpty() || texto.size() != ascii.size())
        return 0;
    double valor = 0.0;
    const char *fin = ascii.constData() + ascii.size();
    const auto [donde, error] = std::from_chars(ascii.constData(), fin, valor);
    if (error != std::errc() || donde != fin || !std::isfinite(valor))
        return 0;
    const double entero = std::trunc(valor);
    if (entero < -9.2e18 || entero > 9.2e18)
        return 0;
    return qint64(entero);
}

} // namespace

namespace Extraccion {

std::optional<QString> contactos(const QString &desde, const QString &a)
{
    // Counted as every reader of the table counts them: a run of rows of one
    // person is one, and the order keeps each person's rows together.
    qsizetype personas = 0;
    QString anterior;
    const auto filas = volcar(
        desde, QStringLiteral("AddressBook.sqlitedb"), {QStringLiteral("HomeDomain/Library/AddressBook/AddressBook.sqlitedb")},
        fija(QStringLiteral("SELECT IFNULL(p.First,''), IFNULL(p.Last,''), IFNULL(p.Organization,''), IFNULL(v.value,'') "
                       "FROM ABPerson p LEFT JOIN ABMultiValue v ON v.record_id = p.ROWID ORDER BY p.Last, p.First, p.ROWID")),
        QStringLiteral("Nombre;Apellidos;Empresa;Teléfono o correo\n"),
        [](const Fila &f) {
            return CarpetaDatos::lineaCsv({f.value(0), f.value(1), f.value(2), f.value(3)});
        },
        en(a, CarpetaDatos::kContactos),
        [&](const Fila &f) {
            const QString persona = CarpetaDatos::personaDeContacto(f);
            if (personas == 0 || persona != anterior)
                ++personas;
            anterior = persona;
        });
    if (!filas)
        return std::nullopt;
    return Formato::concuerda(personas, "Contactos: %n persona (Contactos.csv)", "Contactos: %n personas (Contactos.csv)");
}

std::optional<QString> llamadas(const QString &desde, const QString &a)
{
    const auto filas = volcar(
        desde, QStringLiteral("CallHistory.storedata"), {QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata")},
        fija(QStringLiteral("SELECT IFNULL(ZADDRESS,''), ZDATE, ZORIGINATED, ZDURATION FROM ZCALLRECORD ORDER BY ZDATE DESC")),
        QStringLiteral("Número;Fecha;Sentido;Duración (segundos)\n"),
        [](const Fila &f) {
            return CarpetaDatos::lineaCsv({f.value(0), fechaApplePublica(f.value(1)),
                                           f.value(2) == QLatin1String("1") ? QStringLiteral("Saliente")
                                                                            : QStringLiteral("Entrante"),
                                           QString::number(segundosEnteros(f.value(3)))});
        },
        en(a, CarpetaDatos::kLlamadas));
    if (!filas)
        return std::nullopt;
    return Formato::concuerda(*filas, "Llamadas: %n registrada (Llamadas.csv)",
                              "Llamadas: %n registradas (Llamadas.csv)");
}

std::optional<QString> notas(const QString &desde, const QString &a)
{
    const auto filas = volcar(
        desde, QStringLiteral("NoteStore.sqlite"), {QStringLiteral("AppDomainGroup-group.com.apple.notes/NoteStore.sqlite")},
        fija(QStringLiteral("SELECT IFNULL(ZTITLE1,''), ZMODIFICATIONDATE1, IFNULL(ZSNIPPET,'') FROM ZICCLOUDSYNCINGOBJECT "
                       "WHERE ZTITLE1 IS NOT NULL ORDER BY ZMODIFICATIONDATE1 DESC")),
        QStringLiteral("TUS NOTAS\n\n"),
        [](const Fila &f) {
            return CarpetaDatos::kInicioDeNota
                   + CarpetaDatos::sinInicioDeNota(f.value(0) + QStringLiteral("  (") + fechaApplePublica(f.value(1))
                                                   + QStringLiteral(")\n") + f.value(2))
                   + QStringLiteral("\n\n");
        },
        en(a, CarpetaDatos::kNotas));
    if (!filas)
        return std::nullopt;
    return QStringLiteral("Notas: %1 (Notas.txt)").arg(*filas);
}

std::optional<QString> calendario(const QString &desde, const QString &a)
{
    const auto filas = volcar(
        desde, QStringLiteral("Calendar.sqlitedb"), kCalendarioDeIOS,
        [](const BaseDeDatos &base) {
            // Reminders are listed apart, in their own file, not as appointments without a date.
            return QStringLiteral("SELECT IFNULL(summary,''), start_date, end_date, '', %2 = 1 FROM CalendarItem "
                                  "WHERE summary IS NOT NULL AND NOT (%1) ORDER BY start_date DESC")
                .arg(esRecordatorio(base),
                     QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "all_day")));
        },
        QStringLiteral("Título;Empieza;Termina;Dónde\n"),
        [](const Fila &f) {
            if (f.value(4) == QLatin1String("1"))
                return CarpetaDatos::lineaCsv({f.value(0), Extraccion::diaApplePublico(f.value(1)),
                                               ultimoDiaApple(f.value(1), f.value(2)), f.value(3)});
            return CarpetaDatos::lineaCsv({f.value(0), fechaApplePublica(f.value(1)),
                                           fechaApplePublica(f.value(2)), f.value(3)});
        },
        en(a, CarpetaDatos::kCalendario));
    if (!filas)
        return std::nullopt;
    return Formato::concuerda(*filas, "Calendario: %n cita (Calendario.csv)", "Calendario: %n citas (Calendario.csv)");
}

std::optional<QString> recordatorios(const QString &desde, const QString &a)
{
    // Since iOS 13 the Reminders app keeps its own stores; what Calendar.sqlitedb
    // still holds of reminders there is what iOS left behind when it moved
    // them, so the calendar is read only when no store gives a reminder: a
    // store can be there and empty while an account's reminders were never
    // moved out of the calendar.
    const auto filas = recordatoriosDeIOS13(desde);
    if (filas && !filas->isEmpty()) {
        QString texto = QStringLiteral("TUS RECORDATORIOS\n\n");
        for (const Fila &f : *filas)
            texto += lineaDeRecordatorio(f);
        QString porque;
        if (!Extraccion::escribirBytes(texto.toUtf8(), en(a, CarpetaDatos::kRecordatorios), &porque)) {
            Extraccion::avisar(QStringLiteral("No pude guardar ") + CarpetaDatos::kRecordatorios + QStringLiteral(": ")
                               + porque);
            return std::nullopt;
        }
        return QStringLiteral("Recordatorios: %1 (Recordatorios.txt)").arg(filas->size());
    }
    const auto delCalendario = volcar(
        desde, QStringLiteral("Calendar.sqlitedb"), kCalendarioDeIOS,
        // A reminder is done when it has a completion date. Those with a due
        // date come first, the latest first; those without one after them.
        [](const BaseDeDatos &base) {
            const QString vence = QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "due_date"));
            // The due date's own all-day flag; a calendar without it has
            // only the item's.
            return QStringLiteral("SELECT IFNULL(summary,''), %1 IS NOT NULL, %2, IFNULL(%4,''), IFNULL(%5, %6) = 1 "
                                  "FROM CalendarItem WHERE (%3) AND (summary IS NOT NULL OR %2 IS NOT NULL) "
                                  "ORDER BY %2 IS NULL, %2 DESC, summary")
                .arg(QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "completion_date")),
                     vence, esRecordatorio(base),
                     QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "description")),
                     QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "due_all_day")),
                     QString::fromLatin1(Extraccion::columnaOpcional(base, "CalendarItem", "CalendarItem", "all_day")));
        },
        QStringLiteral("TUS RECORDATORIOS\n\n"), lineaDeRecordatorio, en(a, CarpetaDatos::kRecordatorios));
    if (!delCalendario)
        return std::nullopt;
    return QStringLiteral("Recordatorios: %1 (Recordatorios.txt)").arg(*delCalendario);
}

std::optional<QString> safari(const QString &desde, const QString &a)
{
    QStringList partes;
    const auto visitas = volcar(
        desde, QStringLiteral("History.db"),
        {QStringLiteral("AppDomain-com.apple.mobilesafari/Library/Safari/History.db"),
         QStringLiteral("HomeDomain/Library/Safari/History.db")},
        fija(QStringLiteral("SELECT i.url, IFNULL(v.title,''), v.visit_time FROM history_visits v JOIN history_items i "
                       "ON i.id = v.history_item ORDER BY v.visit_time DESC LIMIT 5000")),
        QStringLiteral("Fecha;Título;Dirección\n"),
        [](const Fila &f) {
            return CarpetaDatos::lineaCsv({fechaApplePublica(f.value(2)), f.value(1), f.value(0)});
        },
        en(a, CarpetaDatos::kHistorial));
    if (visitas)
        partes << Formato::concuerda(*visitas, "historial (%n visita)", "historial (%n visitas)");
    const auto marcadores = volcar(
        desde, QStringLiteral("Bookmarks.db"), {QStringLiteral("HomeDomain/Library/Safari/Bookmarks.db")},
        fija(QStringLiteral("SELECT IFNULL(title,''), IFNULL(url,'') FROM bookmarks WHERE url IS NOT NULL AND url <> '' "
                       "ORDER BY title")),
        QStringLiteral("TUS MARCADORES DE SAFARI\n\n"),
        [](const Fila &f) { return f.value(0) + QStringLiteral("\n    ") + f.value(1) + QStringLiteral("\n\n"); },
        en(a, CarpetaDatos::kMarcadores));
    if (marcadores)
        partes << Formato::concuerda(*marcadores, "%n marcador", "%n marcadores");
    if (partes.isEmpty())
        return std::nullopt;
    return QStringLiteral("Safari: ") + partes.join(QStringLiteral(" y "));
}

QString nombreDeMedicion(const QString &codigo)
{
    static const QHash<QString, QString> nombres = {
        {QStringLiteral("7"), QStringLiteral("Pasos")},
        {QStringLiteral("8"), QStringLiteral("Distancia caminando")},
        {QStringLiteral("12"), QStringLiteral("Calorías")},
        {QStringLiteral("3"), QStringLiteral("Peso")},
        {QStringLiteral("5"), QStringLiteral("Frecuencia cardiaca")},
        {QStringLiteral("63"), QStringLiteral("Sueño")},
        {QStringLiteral("9"), QStringLiteral("Pisos subidos")},
    };
    return nombres.value(codigo, QStringLiteral("Tipo ") + codigo);
}

std::optional<QString> salud(const QString &desde, const QString &a)
{
    const auto filas = volcar(
        desde, QStringLiteral("healthdb_secure.sqlite"), {QStringLiteral("HealthDomain/Health/healthdb_secure.sqlite")},
        fija(QStringLiteral("SELECT data_type, COUNT(*), MIN(start_date), MAX(start_date) FROM samples GROUP BY data_type "
                       "ORDER BY COUNT(*) DESC")),
        QStringLiteral("Qué;Cuántas mediciones;Desde;Hasta\n"),
        [](const Fila &f) {
            return CarpetaDatos::lineaCsv({nombreDeMedicion(f.value(0)), f.value(1),
                                           fechaApplePublica(f.value(2)), fechaApplePublica(f.value(3))});
        },
        en(a, CarpetaDatos::kSalud));
    if (!filas)
        return std::nullopt;
    return Formato::concuerda(*filas, "Salud: %n tipo de medición (Salud.csv)",
                              "Salud: %n tipos de medición (Salud.csv)");
}

}
