#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The "Mis datos" folder that an extraction leaves: the names of its files
// and folders, and the line formats that its writers produce and its readers
// read back. Every text file is UTF-8 without a byte-order mark, with lines
// ended by a line feed alone; CSV files have one header line and ";" between
// fields, a field quoted (its quotes doubled) when it holds ";", a quote or a
// line break, so that every value reads back as it was.
namespace CarpetaDatos {

// The most of one file of the folder (a chat, a table, a text) that is read
// whole to show or search it: the extraction writes none near this, and a
// file of gigabytes or a device put in its place is not read into memory.
inline constexpr qint64 kTopeFichero = qint64(1) << 30;

inline const QString kMensajes = QStringLiteral("Mensajes");
inline const QString kWhatsApp = QStringLiteral("WhatsApp");
inline const QString kWhatsAppBusiness = QStringLiteral("WhatsApp Business");
inline const QString kChats = QStringLiteral("Chats");
inline const QString kFotosYAudios = QStringLiteral("Fotos y audios");
inline const QString kGrabadora = QStringLiteral("Grabadora");
inline const QString kBuzonDeVoz = QStringLiteral("Buzón de voz");
inline const QString kQuienLlamo = QStringLiteral("Quién llamó.txt");
inline const QString kContactos = QStringLiteral("Contactos.csv");
inline const QString kLlamadas = QStringLiteral("Llamadas.csv");
inline const QString kNotas = QStringLiteral("Notas.txt");
inline const QString kCalendario = QStringLiteral("Calendario.csv");
inline const QString kRecordatorios = QStringLiteral("Recordatorios.txt");
inline const QString kHistorial = QStringLiteral("Safari - historial.csv");
inline const QString kMarcadores = QStringLiteral("Safari - marcadores.txt");
inline const QString kSalud = QStringLiteral("Salud.csv");
inline const QString kPagina = QStringLiteral("Mis conversaciones.html");

// The sender of a message sent from the iPhone.
inline const QString kYo = QStringLiteral("YO");
// Where a note's block starts in "Notas.txt".
inline const QString kInicioDeNota = QStringLiteral("── ");

// Folders of the chat files inside the data folder `datos`.
QString carpetaMensajes(const QString &datos);
QString carpetaChatsWhatsApp(const QString &datos);
QString carpetaFotosWhatsApp(const QString &datos);
QString carpetaChatsWhatsAppBusiness(const QString &datos);
QString carpetaFotosWhatsAppBusiness(const QString &datos);

// The longest file name, in bytes, that the usual Linux file systems take.
constexpr qsizetype kMaximoNombre = 255;

// How the file system of a folder takes names. FAT32 and exFAT, the disks
// people carry, hold names whose letters differ only in case as one, and
// refuse `: ? * < > | " \`, control characters and a name's trailing dots
// and blanks.
struct ComoNombra
{
    bool pliega = false;    // "Ana.txt" and "ANA.txt" are one name
    bool comoFat = false;   // it refuses what FAT refuses
    bool operator==(const ComoNombra &) const = default;
};
// A name from a backup (a chat's, a file's) as a name such a folder takes:
// every "/" and NUL, and where it refuses them FAT's characters and the
// trailing dots and blanks, made "-". Nothing else changes.
QString nombreAdmitido(const QString &nombre, ComoNombra como = {});
// What two names of that folder share when it holds them as one name.
QString nombreComparable(const QString &nombre, ComoNombra como);
// A name with " (numero)" put before its extension: "luis (2).txt".
QString nombreNumerado(const QString &nombre, int numero);

// The chat file's name for a chat key: the key as nombreAdmitido makes it,
// then " (numero)" from 2 on, then ".txt". A key too long for a file name is
// cut at a character's end so that the whole name fits. Always one path
// component that stays inside its folder.
QString ficheroDeChat(const QString &clave, int numero = 1, ComoNombra como = {});
// The chat name of a chat file: its name without the ".txt".
QString nombreDeChat(QStringView fichero);

// "[date] sender: text"; the text is written as stored, so a text with line
// breaks goes on over the following lines.
QString lineaDeChat(const QString &fecha, const QString &remitente, const QString &texto);

// One line of a chat file read back: the time between the first character
// and the first "]", and what follows that "]" with the blanks and tabs at
// both ends removed ("YO: hola", "Ana: hola"). A line without "]" (a
// continuation) has no time and keeps the whole line. `mia`: the line holds
// "] YO:" anywhere. Both parts are views into the line given.
struct LineaLeida
{
    QStringView cuando;
    QStringView texto;
    bool mia = false;
};
LineaLeida leerLinea(QStringView linea);

// One CSV record: the fields as Texto::campoCSV writes them (kept from
// running as formulas, quoted where needed), joined by ";", and a line feed.
QString lineaCsv(const QStringList &campos);

// What names a person in "Contactos.csv": name, family name and company, the
// first kCamposDePersona fields of a record. The file holds one record for each
// phone or e-mail of a person (one for a person with neither), the records of
// one person one after another: a person is a run of records with one head.
inline constexpr int kCamposDePersona = 3;
QString personaDeContacto(const QStringList &campos);
// The people in "Contactos.csv", given as its text in UTF-8 (any byte order
// mark ahead left out): its records past the header, each run of records of
// one person counted once.
qsizetype personasEnContactos(QByteArrayView utf8);

// A note's block after its "── ": a line of it, past the first, that would
// start like a block is moved one blank to the right, so that the notes can
// still be counted by their first lines.
QString sinInicioDeNota(const QString &texto);

// The order of files by name: by the last path component, compared code point
// by code point after canonical composition; no locale, no case folding.
bool antesPorNombre(const QString &a, const QString &b);
void ordenarPorNombre(QStringList &rutas);
// The positions of `rutas` in that order (stable: equal names keep theirs).
QList<int> ordenPorNombre(const QStringList &rutas);

}
