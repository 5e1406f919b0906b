/*
 * Pins down the exact Spanish text that Formato gives for sizes, counts, measures, paths and
 * deletions by comparing whole strings. A slot whose name ends in _data fills a table, and Qt Test
 * then runs the slot of the same name once for each row, where QFETCH reads the columns by name. A
 * column's name and type must therefore match in both slots. The rows sit on both sides of each
 * rounding, unit or plural limit, so a small change in a rule shows up as one named row. Cases
 * that need no table, or that change the process-wide default locale, have a slot of their own.
 */
#include "core/Formato.h"

#include <QtTest>

#include <limits>

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared; the _data ones are called to fill tables and are not tests themselves.
class PruebaFormato : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sizes are decimal: 1 MB is 1'000'000 bytes and 1 GB is 1'000'000'000. Megabytes show at most
    // one decimal and gigabytes at most two, halves round away from zero and closing zeros are
    // dropped.
    void tamano_data()
    {
        QTest::addColumn<std::optional<qint64>>("bytes");
        QTest::addColumn<QString>("texto");
        // The parameter type turns a bare literal such as 3 into std::optional<qint64>. The row
        // must receive exactly the type of the column, since Qt Test compares the two when the
        // value is added.
        const auto fila = [](const char *nombre, std::optional<qint64> bytes, const char *texto) {
            QTest::newRow(nombre) << bytes << QString::fromUtf8(texto);
        };
        // An unknown size is a dash, which keeps it apart from a known size of zero in the next
        // row.
        fila("sin valor", std::nullopt, "—");

        fila("cero", 0, "0 MB");
        fila("unos bytes", 3, "0 MB");
        // 49'999 bytes are 0.049999 MB and round down to nothing, while 50'000 are exactly half a
        // tenth and go up to 0,1.
        fila("justo bajo la décima", 49'999, "0 MB");
        fila("media décima sube", 50'000, "0,1 MB");
        fila("medio mega", 500'000, "0,5 MB");
        fila("un mega", 1'000'000, "1 MB");
        // 1.049999 rounds to 1.0, whose zero is dropped, and one byte more gives 1,1.
        fila("décima que no llega", 1'049'999, "1 MB");
        fila("décima que sube", 1'050'000, "1,1 MB");
        fila("mega y medio", 1'500'000, "1,5 MB");
        fila("doce coma tres", 12'345'678, "12,3 MB");
        fila("cien megas", 100'000'000, "100 MB");
        fila("casi un giga", 999'900'000, "999,9 MB");
        // 999.949999 rounds to 999,9. One byte more is 999.95, so the unit has to be chosen from
        // the rounded figure and not from the raw bytes.
        fila("último que queda en megas", 999'949'999, "999,9 MB");

        // What would round to 1000 MB is shown as a gigabyte.
        fila("redondea a mil megas", 999'950'000, "1 GB");
        fila("un byte menos que un giga", 999'999'999, "1 GB");
        fila("un giga", 1'000'000'000, "1 GB");
        fila("centésima que no llega", 1'004'999'999, "1 GB");
        // As a double, 1.005 is stored slightly below its value and would print as 1.00. This row
        // fails if the rounding is done by formatting a plain division.
        fila("centésima que sube", 1'005'000'000, "1,01 GB");
        fila("giga y medio sin cero final", 1'500'000'000, "1,5 GB");
        fila("dos decimales", 1'234'567'890, "1,23 GB");
        // Only closing zeros go: 1,50 becomes 1,5, but the zero inside 2,05 has to stay or the
        // amount would change.
        fila("cero en medio de los decimales", 2'050'000'000, "2,05 GB");
        fila("sesenta y cuatro", 64'000'000'000, "64 GB");
        // The dot for thousands appears from five whole digits on, so 1234 goes without it and
        // 12.345 with it.
        fila("cuatro cifras sin punto", 1'234'000'000'000, "1234 GB");
        fila("cuatro cifras y decimales", 9'999'990'000'000, "9999,99 GB");
        // 9999.995 rounds up to 10000.00 and so gains its dot: the digits are counted after
        // rounding.
        fila("redondea a cinco cifras", 9'999'995'000'000, "10.000 GB");
        fila("cinco cifras con punto", 12'345'000'000'000, "12.345 GB");
        fila("seis cifras y decimales", 123'456'780'000'000, "123.456,78 GB");
        // Gigabytes are the largest unit, so even the top of the qint64 range is written in them.
        fila("el mayor", std::numeric_limits<qint64>::max(), "9.223.372.036,85 GB");

        // Negative amounts follow the same limits by magnitude: -999'999'999 rounds to -1 GB just
        // as its positive twin rounds to 1 GB.
        fila("negativo en megas", -1'500'000, "-1,5 MB");
        fila("negativo en gigas", -2'000'000'000, "-2 GB");
        fila("negativo al borde", -999'999'999, "-1 GB");
        // The sign is dropped when the figure rounds to zero, so "-0 MB" cannot appear.
        fila("negativo que se queda en nada", -3, "0 MB");
        // The magnitude of the smallest qint64 is one more than the largest value the type can
        // hold. Negating it as a qint64 would overflow, so this row guards how the sign is taken
        // off.
        fila("el menor", std::numeric_limits<qint64>::min(), "-9.223.372.036,85 GB");
    }

    void tamano()
    {
        QFETCH(std::optional<qint64>, bytes);
        QFETCH(QString, texto);
        QCOMPARE(Formato::tamano(bytes), texto);
    }

    // Differs from tamano() just for amounts from 1 to 49'999 bytes, which would round to "0 MB"
    // and read "menos de 0,1 MB" instead. Zero and negative amounts keep the plain text.
    void tamanoDeAlgo_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        // The cast is needed because the row takes the type of the value as written, and a bare 0
        // would be an int in a qint64 column. Qt Test stores a quoted literal as a QString.
        QTest::newRow("nada") << qint64(0) << "0 MB";
        QTest::newRow("un byte") << qint64(1) << "menos de 0,1 MB";
        QTest::newRow("cuarenta kilos") << qint64(40'000) << "menos de 0,1 MB";
        QTest::newRow("justo por debajo de la décima") << qint64(49'999) << "menos de 0,1 MB";
        QTest::newRow("ya es una décima") << qint64(50'000) << "0,1 MB";
        QTest::newRow("casi un mega") << qint64(940'000) << "0,9 MB";
        QTest::newRow("gigas como siempre") << qint64(1'234'567'890) << "1,23 GB";
        QTest::newRow("negativo, como tamano") << qint64(-3) << "0 MB";
    }

    // Something that is there never reads as nothing.
    void tamanoDeAlgo()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        QCOMPARE(Formato::tamanoDeAlgo(bytes), texto);
    }

    // Verb and noun agree together, and zero is plural. The number has no dots here, so 12000
    // stays as it is, unlike in cuenta().
    void seBorraran_data()
    {
        QTest::addColumn<qint64>("archivos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("uno") << qint64(1) << "Se borrará 1 archivo";
        QTest::newRow("ninguno") << qint64(0) << "Se borrarán 0 archivos";
        QTest::newRow("muchos, sin puntos") << qint64(12000) << "Se borrarán 12000 archivos";
    }

    void seBorraran()
    {
        QFETCH(qint64, archivos);
        QFETCH(QString, texto);
        QCOMPARE(Formato::seBorraran(archivos), texto);
    }

    // The home folder becomes "~" only at the start of the path and only when the match ends at a
    // whole folder name.
    void rutaCorta_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("casa");
        QTest::addColumn<QString>("corta");
        const auto fila = [](const char *nombre, const char *ruta, const char *casa, const char *corta) {
            QTest::newRow(nombre) << QString::fromUtf8(ruta) << QString::fromUtf8(casa) << QString::fromUtf8(corta);
        };
        fila("dentro de casa", "/home/ana/Brezal/Fotos", "/home/ana", "~/Brezal/Fotos");
        fila("la casa misma", "/home/ana", "/home/ana", "~");
        // The closing slash of the home folder must not swallow the separator, or the result would
        // be "~Fotos".
        fila("casa con barra final", "/home/ana/Fotos", "/home/ana/", "~/Fotos");
        fila("ruta con barra final", "/home/ana/", "/home/ana", "~/");
        // "/home/ana2" begins with the characters of "/home/ana", but the next one is not a slash,
        // so a bare startsWith() test would shorten it wrongly.
        fila("otra casa que empieza igual", "/home/ana2/x", "/home/ana", "/home/ana2/x");
        fila("nombre que sigue sin barra", "/home/anabel", "/home/ana", "/home/anabel");
        fila("otro disco", "/media/ana/USB/Fotos", "/home/ana", "/media/ana/USB/Fotos");
        fila("la casa en medio no cuenta", "/media/home/ana/Fotos", "/home/ana", "/media/home/ana/Fotos");
        fila("la casa repetida solo una vez", "/home/ana/home/ana/Fotos", "/home/ana", "~/home/ana/Fotos");
        fila("mayúsculas distintas", "/home/Ana/Fotos", "/home/ana", "/home/Ana/Fotos");
        fila("acentos", "/home/María/Fotos de Año Nuevo", "/home/María", "~/Fotos de Año Nuevo");
        // An empty home or "/" would match the start of any absolute path, so both leave the path
        // untouched.
        fila("casa vacía", "/home/ana/Fotos", "", "/home/ana/Fotos");
        fila("casa en la raíz", "/Fotos", "/", "/Fotos");
        fila("ruta vacía", "", "/home/ana", "");
    }

    void rutaCorta()
    {
        QFETCH(QString, ruta);
        QFETCH(QString, casa);
        QFETCH(QString, corta);
        QCOMPARE(Formato::rutaCorta(ruta, casa), corta);
    }

    // Counts take their dot from four digits on, giving 1.234 where tamano() would write 1234.
    // Only exactly 1 is singular; -1 is plural.
    void cuenta_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("ninguna") << qint64(0) << QStringLiteral("0 carpetas");
        QTest::newRow("una") << qint64(1) << QStringLiteral("1 carpeta");
        QTest::newRow("dos") << qint64(2) << QStringLiteral("2 carpetas");
        QTest::newRow("miles") << qint64(1234) << QStringLiteral("1.234 carpetas");
        QTest::newRow("menos una") << qint64(-1) << QStringLiteral("-1 carpetas");
    }

    // One is singular, every other count plural; never "carpeta(s)".
    void cuenta()
    {
        QFETCH(qint64, n);
        QFETCH(QString, texto);
        QCOMPARE(Formato::cuenta(n, QStringLiteral("carpeta"), QStringLiteral("carpetas")), texto);
    }

    // The unit may arrive in singular or plural, and the count decides which form is written. The
    // ending of the word tells how to convert it.
    void cuentaConUnidad_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("unidad");
        QTest::addColumn<QString>("texto");
        // "-ciones" becomes "-ción", so the accent has to be added as well as the ending removed.
        QTest::newRow("una de un plural") << qint64(1) << QStringLiteral("grabaciones") << QStringLiteral("1 grabación");
        QTest::newRow("varias de un plural") << qint64(3) << QStringLiteral("grabaciones") << QStringLiteral("3 grabaciones");
        QTest::newRow("varias de un singular") << qint64(2) << QStringLiteral("página") << QStringLiteral("2 páginas");
        QTest::newRow("ninguna es plural") << qint64(0) << QStringLiteral("chat") << QStringLiteral("0 chats");
        // Two plural endings that look alike: "marcadores" loses "es", but "mensajes" loses just
        // the "s".
        QTest::newRow("plural en -es") << qint64(1) << QStringLiteral("marcadores") << QStringLiteral("1 marcador");
        QTest::newRow("plural en -s tras vocal") << qint64(1) << QStringLiteral("mensajes") << QStringLiteral("1 mensaje");
        QTest::newRow("solo la primera palabra") << qint64(1) << QStringLiteral("tipos de medición")
                                                 << QStringLiteral("1 tipo de medición");
        QTest::newRow("-ción que no está en la lista") << qint64(1) << QStringLiteral("conversaciones")
                                                       << QStringLiteral("1 conversación");
        // A plural that no rule covers is returned as it came, even beside a 1, rather than cut by
        // guesswork.
        QTest::newRow("palabra desconocida tal cual") << qint64(1) << QStringLiteral("cosas") << QStringLiteral("1 cosas");
        // Without a unit the number stands alone, with no space after it.
        QTest::newRow("sin unidad") << qint64(4) << QString() << QStringLiteral("4");
    }

    void cuentaConUnidad()
    {
        QFETCH(qint64, n);
        QFETCH(QString, unidad);
        QFETCH(QString, texto);
        QCOMPARE(Formato::cuentaConUnidad(n, unidad), texto);
    }

    // 11 and 21 end in 1 yet take the plural, because the whole count is compared and not its last
    // digit. Its digits go without dots.
    void concuerda_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("una") << qint64(1) << QStringLiteral("Queda 1 foto en el carrete.");
        QTest::newRow("ninguna es plural") << qint64(0) << QStringLiteral("Quedan 0 fotos en el carrete.");
        QTest::newRow("dos") << qint64(2) << QStringLiteral("Quedan 2 fotos en el carrete.");
        QTest::newRow("once no es una") << qint64(11) << QStringLiteral("Quedan 11 fotos en el carrete.");
        QTest::newRow("veintiuna tampoco") << qint64(21) << QStringLiteral("Quedan 21 fotos en el carrete.");
        QTest::newRow("menos una") << qint64(-1) << QStringLiteral("Quedan -1 fotos en el carrete.");
        QTest::newRow("cifras sin puntos") << qint64(12000) << QStringLiteral("Quedan 12000 fotos en el carrete.");
    }

    // The form agrees with the count, and the count goes where "%n" stands.
    void concuerda()
    {
        QFETCH(qint64, n);
        QFETCH(QString, texto);
        // The same forms are passed as plain literals and as QString, so both ways of calling must
        // give one result.
        QCOMPARE(Formato::concuerda(n, "Queda %n foto en el carrete.", "Quedan %n fotos en el carrete."), texto);
        QCOMPARE(Formato::concuerda(n, QStringLiteral("Queda %n foto en el carrete."),
                                    QStringLiteral("Quedan %n fotos en el carrete.")),
                 texto);
    }

    // A form may leave the count out or name it twice; other "%" marks stay for .arg().
    void concuerdaSinCuentaONDosVeces()
    {
        QCOMPARE(Formato::concuerda(1, "¿Dónde guardo el archivo?", "¿Dónde guardo los %n archivos?"),
                 QStringLiteral("¿Dónde guardo el archivo?"));
        QCOMPARE(Formato::concuerda(3, "%n de %n", "%n de %n"), QStringLiteral("3 de 3"));
        // Only "%n" is filled in, which leaves "%1" for the caller's own arg() afterwards.
        QCOMPARE(Formato::concuerda(2, "%n al %1", "%n al %1").arg(QStringLiteral("50%")), QStringLiteral("2 al 50%"));
    }

    // The number of decimals is fixed by the caller, so 0.0 with one decimal keeps its zero as
    // "0,0", where a size would drop it.
    void conDecimales_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("decimales");
        QTest::addColumn<QString>("texto");
        QTest::newRow("temperatura") << 31.5 << 1 << QStringLiteral("31,5");
        QTest::newRow("cero con su decimal") << 0.0 << 1 << QStringLiteral("0,0");
        QTest::newRow("voltaje") << 3.87 << 2 << QStringLiteral("3,87");
        QTest::newRow("redondea arriba") << 3.876 << 2 << QStringLiteral("3,88");
        QTest::newRow("sin decimales") << 511.6 << 0 << QStringLiteral("512");
        QTest::newRow("bajo cero") << -3.26 << 1 << QStringLiteral("-3,3");
        // -0.04 rounds to zero with one decimal, and the sign must be judged after that rounding.
        QTest::newRow("casi nada bajo cero no es -0") << -0.04 << 1 << QStringLiteral("0,0");
        QTest::newRow("cuatro cifras sin punto") << 1234.5 << 1 << QStringLiteral("1234,5");
        QTest::newRow("cinco cifras con punto") << 12345.6 << 1 << QStringLiteral("12.345,6");
        QTest::newRow("millones") << 1234567.0 << 0 << QStringLiteral("1.234.567");
        QTest::newRow("millones bajo cero") << -1234567.25 << 2 << QStringLiteral("-1.234.567,25");
    }

    // A measure in a Spanish text: decimal comma, grouped as sizes are.
    void conDecimales()
    {
        QFETCH(double, x);
        QFETCH(int, decimales);
        QFETCH(QString, texto);
        QCOMPARE(Formato::conDecimales(x, decimales), texto);
    }

    // The figure must not move with the user's language: no narrow or
    // non-breaking spaces, no locale digits.
    void tamanoNoDependeDelIdioma()
    {
        // A default-constructed QLocale is a copy of the current default, kept so that it can be
        // put back after the loop.
        const QLocale antes;
        // en_US would write 12,345.25 and fr_FR groups with a space, so a figure that followed the
        // default locale would fail in at least one round.
        for (const char *nombre : {"en_US", "de_DE", "fr_FR", "es_ES"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(nombre)));
            QCOMPARE(Formato::tamano(12'345'678), QStringLiteral("12,3 MB"));
            QCOMPARE(Formato::tamano(12'345'000'000'000), QStringLiteral("12.345 GB"));
            QCOMPARE(Formato::conDecimales(12345.25, 2), QStringLiteral("12.345,25"));
        }
        QLocale::setDefault(antes);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(PruebaFormato)
#include "tst_formato.moc"
