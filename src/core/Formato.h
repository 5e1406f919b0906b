#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The one formatter of byte counts shown to the user, so that every size in
// the application reads alike.
namespace Formato {

// Decimal megabytes or gigabytes written the Spanish way ("12,3 MB",
// "1,23 GB", "12.345 GB"); "—" when the size is not known.
QString tamano(std::optional<qint64> bytes);
// The size of something that is there (a file, a part, an app): as `tamano`,
// save that a few bytes, which round to "0 MB", read "menos de 1 MB". Only
// nothing at all is "0 MB".
QString tamanoDeAlgo(qint64 bytes);

// A path as the person reads it: a leading home folder becomes "~" when it is
// the whole path or followed by "/" ("/home/ana/Fotos" is "~/Fotos", while
// "/home/ana2/Fotos" stays whole). Nothing else of the path changes.
QString rutaCorta(const QString &ruta, const QString &casa);
// The same with the user's home folder.
QString rutaCorta(const QString &ruta);

// A whole number with "." between every group of three digits, from four
// digits on as well: "999", "1.234", "1.234.567".
QString miles(qint64 n);

// A count and what it counts, in the singular for one and the plural for any
// other number: "1 carpeta", "0 carpetas", "1.234 carpetas".
QString cuenta(qint64 n, const QString &singular, const QString &plural);
// The start of a deletion's question: "Se borrará 1 archivo", "Se borrarán 30 archivos".
QString seBorraran(qint64 archivos);

}
