#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Texto {

// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> utf8Estricto(const QByteArray &bytes);

// The text as one shell word that bash and sh read back unchanged: inside
// single quotes nothing expands, and a quote of its own is closed, escaped
// and reopened. For scripts we write that are run later, never for argv.
QString citarShell(const QString &texto);

// The characters of the text as a person counts them (grapheme clusters):
// "é" written as e plus an accent is one.
int caracteres(const QString &texto);

// One field of a CSV file separated by ";", as spreadsheets read it back
// exactly: quoted, with its quotes doubled, when it holds ";", a quote or a
// line break; as it is otherwise.
QString campoCSV(const QString &valor);

}
