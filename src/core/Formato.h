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
// save that a few bytes, which round to "0 MB", read "menos de 0,1 MB", the
// smallest step `tamano` shows, so that 40 KB never reads vaguer than 50 KB
// ("0,1 MB") beside it. Only nothing at all is "0 MB".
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
// The form of a text that agrees with a count: `uno` when n is exactly one,
// `varios` for any other number (none included), with every "%n" in it
// replaced by n in plain decimal digits:
// concuerda(1, "Queda %n foto", "Quedan %n fotos") is "Queda 1 foto".
QString concuerda(qint64 n, const QString &uno, const QString &varios);
// The same with the two forms written in UTF-8.
QString concuerda(qint64 n, const char *uno, const char *varios);
// A count in plain digits and the unit another program named for it, the
// unit agreed with the count whichever number it came in: "1 grabación" for
// (1, "grabaciones"), "3 páginas" for (3, "página"). Only the first word of
// the unit agrees ("1 tipo de medición"); a word this does not know stays as
// given.
QString cuentaConUnidad(qint64 n, const QString &unidad);
// The start of a deletion's question: "Se borrará 1 archivo", "Se borrarán 30 archivos".
QString seBorraran(qint64 archivos);

// A measure with a fixed count of decimals, written the Spanish way as
// sizes are: a decimal comma, and a point between groups of three digits
// from five whole digits on ("31,5", "3,87", "12.345,6"). Rounded to the nearest
// (Qt's own formatting); never "-0,0".
QString conDecimales(double x, int decimales);

}
