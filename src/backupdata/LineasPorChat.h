#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3_stmt;

// The lines of every chat of a database, taken in whatever order the rows
// come and handed back chat by chat, as an ORDER BY on the chat and the date
// would give them: chats in SQLite's order of their keys, each chat's lines
// by date, rows of one date in the order they came.
//
// Read in the table's own order, a large Messages database costs one plain
// scan; sorted by SQLite, every row (texts and archived strings included)
// went through its sorter and its temporary files. Here only the finished
// lines are kept, packed one after another, and sorted by small entries.
//
// Past the piece being filled, the lines' bytes go, a piece at a time, to a
// file with no name that vanishes with the reading (or with the process,
// killed or not), each piece laid out chat by chat so that a chat's lines
// come back in a few long reads: a million long messages would otherwise
// hold hundreds of megabytes until the last row.
class LineasPorChat
{
public:
    // `desborde`: the folder of that file (on disk, as the unpacked backup
    // it reads from); none, or one that takes no file, keeps every line in
    // memory. `enMemoria`: how many bytes of full pieces may stay in memory
    // before.
    explicit LineasPorChat(const QString &desborde = {}, qsizetype enMemoria = kEnMemoria);
    ~LineasPorChat();
    static constexpr qsizetype kEnMemoria = 0;
    LineasPorChat(const LineasPorChat &) = delete;
    LineasPorChat &operator=(const LineasPorChat &) = delete;

    // A value as SQLite orders it: NULL, then numbers, then texts, then
    // blobs. Kept small: a million lines carry one each.
    struct Valor
    {
        union {
            std::int64_t entero;
            double real;
            const char *bytes;
        };
        std::uint32_t largo = 0;
        int tipo = 0;   // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    };

    // The chat of the current row, by its key in `columnaClave`; a chat seen
    // for the first time takes its name from `columnaNombre`.
    int chat(sqlite3_stmt *s, int columnaClave, int columnaNombre);
    // The current row's value in `columna`, to date a line by. Read before
    // anything reads that column as text: SQLite may then change its class.
    Valor fecha(sqlite3_stmt *s, int columna);
    // One line of `chat`.
    void anadir(int chat, const Valor &fecha, const QByteArray &linea);
    // Each chat with lines, in order: its name, its lines joined by "\n"
    // and how many. Stops when `entregar` returns false. False when lines
    // set aside on disk could not be read back (the chats from there on are
    // not handed over).
    bool entregar(const std::function<bool(const QByteArray &nombre, const QByteArray &texto, qint64 lineas)> &entregar);
    // The same, each chat with its key first (a number in decimal, NULL
    // as nothing).
    bool entregarConClave(
        const std::function<bool(const QByteArray &clave, const QByteArray &nombre, const QByteArray &texto, qint64 lineas)>
            &entregar);

    // The names of every chat with lines, as entregar() will give them.
    QList<QByteArray> nombres() const;

private:
    // A line: its bytes at `donde` in the piece `texto` of `textos`.
    struct Linea
    {
        std::uint32_t texto;
        std::uint32_t donde;
        std::uint32_t largo;
        std::uint32_t chat;
        Valor fecha;
    };
    // Where one chat's lines of a piece set aside lie, one after another.
    struct Tramo
    {
        std::uint32_t chat;
        std::uint32_t inicio;
        std::uint32_t largo;
    };
    struct Chat
    {
        Valor clave;
        QByteArray nombre;
    };

    static int comparar(const Valor &a, const Valor &b);
    const char *guardar(const char *bytes, qsizetype n);
    const Linea &linea(qint64 i) const;
    Linea &linea(qint64 i);
    void nuevoTexto(qsizetype minimo);
    bool apartar(std::uint32_t indice);

    struct Liberar
    {
        void operator()(char *p) const;
        std::size_t tam;
    };
    using Pieza = std::unique_ptr<char[], Liberar>;
    static Pieza pieza(qsizetype bytes);

    std::vector<Chat> chats;
    QHash<QByteArray, int> porClave;
    // The lines' entries and bytes (and the keys' bytes), in large pieces
    // that never move: no growing array copied over and over, and few
    // pages for the system to hand over.
    std::vector<Pieza> bloques;
    Linea *siguiente = nullptr;
    qsizetype enBloque = 0;
    qint64 cuantas = 0;
    std::vector<Pieza> piezas;
    char *libre = nullptr;
    qsizetype queda = 0;
    QByteArray buscada;

    // The lines' own bytes, in pieces of their own: in memory, or set aside
    // in the file at `enFichero`.
    struct Texto
    {
        Pieza memoria;
        qsizetype tam = 0;
        qsizetype usado = 0;
        qint64 primera = 0;   // its first line's number
        qint64 lineas = 0;
        qint64 enFichero = -1;
        std::vector<Tramo> tramos;   // by chat
    };
    std::vector<Texto> textos;
    qsizetype enMemoria;
    qsizetype textosEnMemoria = 0;
    QString desborde;
    int fichero = -1;   // opened on the first piece set aside
    bool sinFichero = false;
    qint64 finFichero = 0;
    Pieza sobrante;   // a piece set aside, for the next one to use
    Pieza apartado;   // where a piece is laid out chat by chat
};
