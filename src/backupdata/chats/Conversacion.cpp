/*
 * Finds the chat text files of a folder and turns their lines back into messages. Listing gives
 * only names and paths; the messages come from a separate reading, which opens the file, decodes
 * it strictly and hands the whole text to the line splitter. The clipboard text is built from
 * those messages, not from the file.
 */
#include "backupdata/chats/Conversacion.h"

#include "backupdata/CarpetaDatos.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// White space as the chat lines are trimmed of it: blanks, tabs and the
// other separators.
QStringView sinBlancos(QStringView t)
{
    qsizetype a = 0, b = t.size();
    while (a < b && t.at(a).isSpace())
        ++a;
    while (b > a && t.at(b - 1).isSpace())
        --b;
    // The result is a view into the caller's text, so it must not outlive it. Text that is all
    // blanks gives an empty view.
    return t.mid(a, b - a);
}

}

std::optional<QList<Conversacion>> Conversacion::listar(const QString &carpeta)
{
    const QFileInfo info(carpeta);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    QDir dir(carpeta);
    // Hidden files are asked for because a file called just ".txt" starts with a dot. Order is
    // left to ordenarPorNombre below.
    const QStringList nombres = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList rutas;
    for (const QString &n : nombres) {
        // ".txt" alone counts: the chat of an unnamed WhatsApp partner. A
        // link out of the folder or a pipe under that name is no chat.
        if (n.endsWith(QLatin1String(".txt")) && RutaSegura::ficheroDentroDe(dir.filePath(n), carpeta))
            rutas << dir.filePath(n);
    }
    CarpetaDatos::ordenarPorNombre(rutas);
    QList<Conversacion> r;
    r.reserve(rutas.size());
    for (const QString &ruta : std::as_const(rutas)) {
        const QString n = QFileInfo(ruta).fileName();
        // Only the last four characters go: "Ana.b.txt" gives "Ana.b", and ".txt" an empty name.
        r.append({n.left(n.size() - 4), ruta, {}, false});
    }
    return r;
}

QList<Mensaje> Conversacion::leerMensajes(const QString &texto)
{
    QList<Mensaje> r;
    const QStringView todo(texto);
    qsizetype desde = 0;
    // With `<=`, empty text or text after a final line break yields one last empty line, which is
    // dropped; `desde` then passes the end and the loop stops.
    while (desde <= todo.size()) {
        qsizetype fin = todo.indexOf(QLatin1Char('\n'), desde);
        if (fin < 0)
            fin = todo.size();
        QStringView linea = todo.mid(desde, fin - desde);
        desde = fin + 1;
        // A line ended by CR LF loses its CR with the LF.
        if (linea.endsWith(QLatin1Char('\r')))
            linea.chop(1);
        if (linea.isEmpty())
            continue;
        const qsizetype cierre = linea.startsWith(QLatin1Char('[')) ? linea.indexOf(QLatin1Char(']')) : -1;
        if (cierre < 0) {
            // The line break taken off by the split is put back, so a message of several lines
            // keeps them, save the empty ones.
            if (!r.isEmpty())
                r.last().texto += QLatin1Char('\n') + linea.toString();
            continue;
        }
        Mensaje m;
        m.cuando = linea.mid(1, cierre - 1).toString();
        const QStringView resto = sinBlancos(linea.mid(cierre + 1));
        m.mio = resto.startsWith(QLatin1String("YO:"));
        // The first colon after the bracket ends the sender: "[10:05] Ana: hola: ya" gives
        // "10:05", "Ana" and "hola: ya". Without a colon the sender stays empty and the whole rest
        // is text.
        const qsizetype dosPuntos = resto.indexOf(QLatin1Char(':'));
        if (dosPuntos >= 0) {
            m.quien = resto.left(dosPuntos).toString();
            m.texto = sinBlancos(resto.mid(dosPuntos + 1)).toString();
        } else {
            m.texto = resto.toString();
        }
        r.append(std::move(m));
    }
    return r;
}

std::optional<QList<Mensaje>> Conversacion::leerFichero(const QString &fichero)
{
    QFile f;
    if (!RutaSegura::abrirDentroDe(f, fichero, QFileInfo(fichero).absolutePath()))
        return std::nullopt;
    const auto bytes = RutaSegura::leerEntero(f, CarpetaDatos::kTopeFichero);
    // A failed read skips the decoding, so both failures leave `texto` empty and end in the same
    // return.
    const auto texto = bytes ? Texto::utf8Estricto(*bytes) : std::nullopt;
    if (!texto)
        return std::nullopt;
    return leerMensajes(*texto);
}

QString Conversacion::comoTexto(const QList<Mensaje> &mensajes)
{
    QStringList lineas;
    lineas.reserve(mensajes.size());
    for (const Mensaje &m : mensajes)
        lineas << m.cuando + QLatin1Char(' ') + (m.mio ? QStringLiteral("Yo") : m.quien) + QStringLiteral(": ") + m.texto;
    return lineas.join(QLatin1Char('\n'));
}
