/*
 * Checks the way of an address book from SQLite files, laid out as in a device backup, to a list
 * of contacts and on to vCard and CSV files. Each test and each table row gets a fresh folder from
 * `init`, builds the databases it needs there and hands the backup's root to the reading
 * functions. The exports are compared byte by byte, and the vCard is also read back with a small
 * parser written here. The last part covers the shared CSV helpers in both directions, and then
 * writes that fail or replace a file.
 */
#include "Banco.h"
#include "CopiaDePrueba.h"

#include "backupdata/Extraccion.h"
#include "backupdata/contacts/Contactos.h"
#include "core/Texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtTest>

#include <memory>

// Some table columns hold lists of contacts, and Qt handles a QList in a QVariant once its element
// type is declared.
Q_DECLARE_METATYPE(Contacto)

namespace {

using Contactos = QList<Contacto>;

QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    // The marker keeps a missing file apart from an empty one. The export of no contacts is
    // expected to be an empty file, so returning no bytes here would let a file that was never
    // written pass.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<no está>");
}

// A vCard 3.0 reader of the tests' own, as strict as the programs that
// import the file: lines unfolded, values split on unescaped ";" and
// unescaped. Each card is its content lines as (name, values).
using Linea = std::pair<QString, QStringList>;

QStringList valores(const QString &texto)
{
    // Starts with one empty value, so an empty text gives one value and each separator adds one
    // more: ";;;;" gives five.
    QStringList partes{QString()};
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        // A backslash takes the next character with it, so an escaped semicolon never reaches the
        // branch that splits. With nothing after it, it is kept as a plain character.
        if (c == QLatin1Char('\\') && i + 1 < texto.size()) {
            const QChar s = texto.at(++i);
            // "\n" and "\N" stand for a line break; after another backslash, a comma or a
            // semicolon the character itself remains. The text Ana\;Mar;x gives the two values
            // "Ana;Mar" and "x".
            partes.last() += (s == QLatin1Char('n') || s == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : s;
        } else if (c == QLatin1Char(';')) {
            partes.append(QString());
        } else {
            partes.last() += c;
        }
    }
    return partes;
}

QList<QList<Linea>> leerVCard(const QByteArray &bytes)
{
    QByteArray desplegado = bytes;
    // Folded lines are joined while still bytes, before UTF-8 is decoded, because a line break
    // followed by a blank belongs to the folding and not to the value.
    desplegado.replace("\r\n ", "").replace("\r\n\t", "");
    QList<QList<Linea>> tarjetas;
    for (const QByteArray &fisica : desplegado.split('\n')) {
        if (fisica.isEmpty())
            continue;
        const QString linea = QString::fromUtf8(fisica.chopped(fisica.endsWith('\r') ? 1 : 0));
        // The first colon ends the name, parameters included, as in "TEL;TYPE=CELL"; later ones
        // belong to the value.
        const qsizetype dos = linea.indexOf(QLatin1Char(':'));
        // A line without a colon spoils the whole reading. The empty result then fails the
        // comparison of card counts, which is how an unescaped line break would show.
        if (dos < 0)
            return {};
        const QString nombre = linea.left(dos);
        const QString valor = linea.mid(dos + 1);
        if (nombre == QLatin1String("BEGIN")) {
            tarjetas.append(QList<Linea>());
            continue;
        }
        // Lines that carry no contact data are skipped, and so is anything before the first BEGIN,
        // where there is no card to add it to.
        if (tarjetas.isEmpty() || nombre == QLatin1String("END") || nombre == QLatin1String("VERSION"))
            continue;
        tarjetas.last().append(Linea(nombre, valores(valor)));
    }
    return tarjetas;
}

// A vCard has one kind of line break: CR LF and a lone CR come back as LF.
QString conSaltosLF(QString t)
{
    // CR LF has to be replaced first. The other way round its CR would become a line feed of its
    // own and "Pe\r\nña" would come back with two breaks.
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QList<Linea> esperadas(const Contacto &c)
{
    // The order is the writer's: N, FN, ORG, phones, mails, since cards are compared as lists. N
    // has five parts with the last name first, and the last three stay empty.
    QList<Linea> r{{"N", {conSaltosLF(c.apellidos), conSaltosLF(c.nombre), "", "", ""}},
                   {"FN", {conSaltosLF(c.comoSeLlama())}}};
    // An empty company gives no ORG line at all, while N and FN are expected even without a name.
    // The note is not expected anywhere, because the export leaves it out.
    if (!c.empresa.isEmpty())
        r.append({"ORG", {conSaltosLF(c.empresa)}});
    for (const QString &t : c.telefonos)
        r.append({"TEL;TYPE=CELL", {conSaltosLF(t)}});
    for (const QString &e : c.correos)
        r.append({"EMAIL", {conSaltosLF(e)}});
    return r;
}

Contacto contacto(const QString &nombre, const QString &apellidos, const QString &empresa = {},
                  const QStringList &telefonos = {}, const QStringList &correos = {}, const QString &nota = {})
{
    // The id is the same for each contact built here: the exports do not write it, so it cannot
    // affect the bytes compared.
    return Contacto(1, nombre, apellidos, empresa, telefonos, correos, nota);
}

// Names that try to break out of their field or line.
Contactos hostiles()
{
    // The company "Bar\nTEL:666" would turn into a phone line if its break were written raw. The
    // fourth name is 160 bytes long in UTF-8 and has to be folded, and the last contact has
    // nothing in it. The CSV table uses the same list, so a change here also changes the bytes
    // expected there.
    return {
        contacto("Ana;Mar", "Gil,Ruiz", "Taller\\Sur"),
        contacto("Luis", "Pe\r\nña", "Bar\nTEL:666", {"+34 600 111 222", "91;555"}, {"a@b.es"}),
        contacto("Zoë", "Ørsted-Ñúñez 李", "", {}, {"zoë@ejemplo.es"}),
        contacto(QString(80, QChar(0x00E9)), "", QString(200, QLatin1Char('x')), {}, {},
                 QString(200, QLatin1Char('n'))),
        contacto("Eva \"la Roja\"", "", "", {"600"}, {}, QString(200, QLatin1Char('z'))),
        contacto("", "", ""),
    };
}

} // namespace

// `banco` lives from `init` to `cleanup`, which Qt Test calls around each test and each row of a
// table, so no row sees the files of another. The path helpers go through it and are valid just
// between those two calls.
class PruebaContactos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QString copia() const { return banco->raiz() + QStringLiteral("/copia"); }
    // The reading functions are given `copia()` alone, so the databases must stand at exactly this
    // place below it to be found.
    QString agenda() const { return copia() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"); }
    QString imagenes() const
    {
        return copia() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb");
    }

private Q_SLOTS:
    // Runs once, before the first test. The sorting row depends on it: in Spanish Ñ is a letter of
    // its own after N, so "Nuria" goes before "Ñandú".
    void initTestCase()
    {
        // The order of names is the person's language's, not the code points'.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    }

    void init()
    {
        banco = std::make_unique<Banco>();
        QVERIFY(QDir().mkpath(copia()));
    }

    // Hidden files count too, so a copy with a leading dot would be noticed. The check is made
    // after tests that failed as well.
    void cleanup()
    {
        // No reading leaves a copy of the person's address book behind.
        QCOMPARE(QDir(Extraccion::carpetaDeCopias()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // When the comparison above fails it returns before this line, and the next `init`
        // replaces the old folder instead.
        banco.reset();
    }

    // --- Reading ------------------------------------------------------------

    void leerContactos_data()
    {
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<Contactos>("esperados");

        // The expected order shows what stands in for a missing name: the company, then a phone,
        // and at the end a fixed text. Contact 4 sorts as "600 111 222" before "Bar Sol", and
        // contact 1, with nothing, comes after "Sanz". A first name made of blanks counts as
        // missing for this, but the field itself is kept as it was read.
        QTest::newRow("nombres que faltan")
            << QStringList{"INSERT INTO ABPerson VALUES (1, NULL, NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (2, NULL, NULL, 'Fontanería Paco', NULL)",
                           "INSERT INTO ABPerson VALUES (3, '  ', char(9), 'Bar Sol', 'cliente')",
                           "INSERT INTO ABPerson VALUES (4, NULL, NULL, NULL, NULL)",
                           "INSERT INTO ABMultiValue VALUES (1, 4, 3, 0, '600 111 222')",
                           "INSERT INTO ABPerson VALUES (5, 'Eva', NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (6, NULL, 'Sanz', NULL, NULL)"}
            << Contactos{Contacto(4, "", "", "", {"600 111 222"}, {}, ""),
                         Contacto(3, "  ", "\t", "Bar Sol", {}, {}, "cliente"),
                         Contacto(5, "Eva", "", "", {}, {}, ""),
                         Contacto(2, "", "", "Fontanería Paco", {}, {}, ""),
                         Contacto(6, "", "Sanz", "", {}, {}, ""),
                         Contacto(1, "", "", "", {}, {}, "")};
        // What a value looks like decides its kind, not the number in the third column: "+34 600"
        // and the web address both carry 22, yet one becomes a phone and the other is dropped.
        // Values are trimmed, so the two "911 22 33" are one phone, and the repeated mail is kept
        // once. Blank and NULL values go, as does "999", whose person does not exist.
        QTest::newRow("teléfonos y correos")
            << QStringList{"INSERT INTO ABPerson VALUES (1, 'Ana', 'Gil', NULL, 'nota' || char(10) || 'larga')",
                           "INSERT INTO ABMultiValue VALUES (1, 1, 3, 0, 'ana@gil.es')",
                           "INSERT INTO ABMultiValue VALUES (2, 1, 22, 0, '+34 600')",
                           "INSERT INTO ABMultiValue VALUES (3, 1, 5, 0, '  911 22 33 ')",
                           "INSERT INTO ABMultiValue VALUES (4, 1, 3, 0, '911 22 33')",
                           "INSERT INTO ABMultiValue VALUES (5, 1, 4, 0, 'casa')",
                           "INSERT INTO ABMultiValue VALUES (6, 1, 22, 0, 'https://gil.es')",
                           "INSERT INTO ABMultiValue VALUES (7, 1, NULL, 0, '٣٤٥')",
                           "INSERT INTO ABMultiValue VALUES (8, 1, 4, 0, '   ')",
                           "INSERT INTO ABMultiValue VALUES (9, 1, 4, 0, NULL)",
                           "INSERT INTO ABMultiValue VALUES (10, 1, 4, 0, 'ana@gil.es')",
                           "INSERT INTO ABMultiValue VALUES (11, 2, 3, 0, '999')"}
            << Contactos{Contacto(1, "Ana", "Gil", "", {"+34 600", "911 22 33", "casa", "٣٤٥"}, {"ana@gil.es"},
                                  "nota\nlarga")};
        // Inserted in the opposite order of the query's (last name, then first
        // name): display names that differ only in case keep the query's order.
        QTest::newRow("orden del idioma, sin mayúsculas")
            << QStringList{"INSERT INTO ABPerson VALUES (1, 'ana', 'ruiz', NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (2, 'Ana', 'Ruiz', NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (3, 'Beatriz', NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (4, 'Álvaro', NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (5, 'zoe', NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (6, 'Ñandú', NULL, NULL, NULL)",
                           "INSERT INTO ABPerson VALUES (7, 'Nuria', NULL, NULL, NULL)"}
            << Contactos{Contacto(4, "Álvaro", "", "", {}, {}, ""), Contacto(2, "Ana", "Ruiz", "", {}, {}, ""),
                         Contacto(1, "ana", "ruiz", "", {}, {}, ""), Contacto(3, "Beatriz", "", "", {}, {}, ""),
                         Contacto(7, "Nuria", "", "", {}, {}, ""), Contacto(6, "Ñandú", "", "", {}, {}, ""),
                         Contacto(5, "zoe", "", "", {}, {}, "")};
    }

    void leerContactos()
    {
        QFETCH(QStringList, filas);
        QFETCH(Contactos, esperados);
        // The statements in `kAgenda` run before the row's own, so the tables exist when the
        // inserts come.
        QVERIFY(CopiaDePrueba::crear(agenda(), CopiaDePrueba::kAgenda + filas));
        const Contactos leidos = Extraccion::leerContactos(copia());
        // The sizes are compared first because the loop indexes both lists with the same i.
        QCOMPARE(leidos.size(), esperados.size());
        for (qsizetype i = 0; i < leidos.size(); ++i) {
            // The single fields are compared first because their failure prints both values. The
            // comparison of whole contacts at the end can tell no more than the index.
            QCOMPARE(leidos.at(i).comoSeLlama(), esperados.at(i).comoSeLlama());
            QCOMPARE(leidos.at(i).telefonos, esperados.at(i).telefonos);
            QCOMPARE(leidos.at(i).correos, esperados.at(i).correos);
            QVERIFY2(leidos.at(i) == esperados.at(i), qPrintable(QString::number(i)));
        }
    }

    void nadaQueLeer_data()
    {
        QTest::addColumn<QByteArray>("agenda");   // empty: no file

        QTest::newRow("sin agenda") << QByteArray();
        // The file is there but is no database. Reading must then give an empty list, the same as
        // when there is no file, and not break off the extraction.
        QTest::newRow("agenda dañada") << QByteArray("esto no es una base de datos SQLite");
    }

    void nadaQueLeer()
    {
        QFETCH(QByteArray, agenda);
        if (!agenda.isEmpty()) {
            // The column's variable hides the method of the same name, hence `this->`.
            QVERIFY(CopiaDePrueba::fichero(this->agenda(), agenda));
            QVERIFY(CopiaDePrueba::fichero(imagenes(), agenda));
        }
        QVERIFY(Extraccion::leerContactos(copia()).isEmpty());
        QVERIFY(Extraccion::fotosDeContactos(copia()).isEmpty());
    }

    void fotos()
    {
        // Contact 1 gets its full picture although the thumbnail was inserted first. Contact 2 has
        // an empty and a NULL full picture, which do not count, so the first of its two thumbnails
        // is used. Contact 3 has nothing but a NULL and must be absent from the map, not present
        // with empty bytes.
        QVERIFY(CopiaDePrueba::crear(
            imagenes(), CopiaDePrueba::kFotosAgenda
                            + QStringList{"INSERT INTO ABThumbnailImage VALUES (1, 0, X'0101')",
                                          "INSERT INTO ABFullSizeImage VALUES (1, 0, X'FFD8FF01')",
                                          "INSERT INTO ABFullSizeImage VALUES (2, 0, X'')",
                                          "INSERT INTO ABFullSizeImage VALUES (2, 0, NULL)",
                                          "INSERT INTO ABThumbnailImage VALUES (2, 0, X'0202')",
                                          "INSERT INTO ABThumbnailImage VALUES (2, 0, X'0303')",
                                          "INSERT INTO ABThumbnailImage VALUES (3, 0, NULL)"}));
        const QMap<qint64, QByteArray> fotos = Extraccion::fotosDeContactos(copia());
        QCOMPARE(fotos.keys(), (QList<qint64>{1, 2}));
        // This constructor stops at a zero byte, so the sample pictures avoid zeros; one that had
        // them would need its length given.
        QCOMPARE(fotos.value(1), QByteArray("\xFF\xD8\xFF\x01"));
        QCOMPARE(fotos.value(2), QByteArray("\x02\x02"));
    }

    void fotosSinTablaDeMiniaturas()
    {
        // Just the first statement is used, which leaves the database without the thumbnail table.
        // The result is then empty even though a full picture is stored.
        QVERIFY(CopiaDePrueba::crear(imagenes(), {CopiaDePrueba::kFotosAgenda.first(),
                                                  "INSERT INTO ABFullSizeImage VALUES (1, 0, X'01')"}));
        QVERIFY(Extraccion::fotosDeContactos(copia()).isEmpty());
    }

    // --- Export -------------------------------------------------------------

    void vcard_data()
    {
        QTest::addColumn<Contactos>("contactos");
        QTest::addColumn<QByteArray>("bytes");

        // No contacts give no bytes, not an empty card.
        QTest::newRow("vacía") << Contactos{} << QByteArray();
        // The name line is written even when empty, with its four separators, and the display name
        // falls back to "Sin nombre", so the card still has both lines.
        QTest::newRow("sin nombre") << Contactos{contacto("", "")}
                                    << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Sin nombre\r\n"
                                                  "END:VCARD\r\n");
        // Semicolon, comma and backslash each get a backslash before them, in phones and mails
        // too. The semicolons between the parts of N stay bare, which is what tells them apart
        // from one in a name.
        QTest::newRow("separadores y barra")
            << Contactos{contacto("Ana;Mar", "Gil,Ruiz", "Taller\\Sur", {"1;2", "3"}, {"a,b@c.es"}, "no se escribe")}
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gil\\,Ruiz;Ana\\;Mar;;;\r\nFN:Ana\\;Mar Gil\\,Ruiz\r\n"
                          "ORG:Taller\\\\Sur\r\nTEL;TYPE=CELL:1\\;2\r\nTEL;TYPE=CELL:3\r\nEMAIL:a\\,b@c.es\r\n"
                          "END:VCARD\r\n");
        // CR LF, a lone LF and a lone CR are each written as the two characters \n, so no field
        // can start a line of its own.
        QTest::newRow("saltos de línea")
            << Contactos{contacto("Luis", "Pe\r\nña", "Bar\nTEL:666\rX")}
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Pe\\nña;Luis;;;\r\nFN:Luis Pe\\nña\r\n"
                          "ORG:Bar\\nTEL:666\\nX\r\nEND:VCARD\r\n");
        // "N:" and 80 two-byte letters: 75 bytes would end inside the 37th
        // letter, so the first line stops at 74; each continuation holds at
        // most 74 bytes after its space.
        const QByteArray e36 = QString(36, QChar(0x00E9)).toUtf8();
        // The sums: "N:" and 36 letters are 2 + 72 = 74 bytes, a blank and 37 letters are 1 + 74 =
        // 75, and 36 + 37 + 7 = 80. "FN:" is one byte longer, so its 36 letters fill the 75
        // exactly and both lines break at the same letters.
        const QByteArray e37 = QString(37, QChar(0x00E9)).toUtf8();
        const QByteArray e7 = QString(7, QChar(0x00E9)).toUtf8();
        QTest::newRow("línea larga, sin partir una letra")
            << Contactos{contacto("", QString(80, QChar(0x00E9)))}
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + e36 + "\r\n " + e37 + "\r\n " + e7 + ";;;;\r\nFN:" + e36
                          + "\r\n " + e37 + "\r\n " + e7 + "\r\nEND:VCARD\r\n");
        QTest::newRow("nota larga, que no se escribe")
            << Contactos{contacto("Eva", "", "", {}, {}, QString(200, QLatin1Char('n')))}
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Eva;;;\r\nFN:Eva\r\nEND:VCARD\r\n");
    }

    void vcard()
    {
        QFETCH(Contactos, contactos);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Extraccion::textoVCard(contactos), bytes);
        // Neither folder exists yet, so the write has to create the whole path before the file.
        const QString ruta = banco->raiz() + QStringLiteral("/nueva/carpeta/Mis contactos.vcf");
        QVERIFY(Extraccion::guardarVCard(contactos, ruta));
        // What lands on disk must be the same bytes as the text function returns, with no line
        // ends translated on the way.
        QCOMPARE(leer(ruta), bytes);
    }

    void vcardDeIdaYVuelta()
    {
        const Contactos contactos = hostiles();
        const QByteArray bytes = Extraccion::textoVCard(contactos);
        // Splitting at the line feed leaves the CR on each line, hence 76 and not 75. The limit is
        // in bytes, so accented letters count twice.
        for (const QByteArray &linea : bytes.split('\n'))
            QVERIFY2(linea.size() <= 76, linea.constData());   // 75 and the CR
        const QList<QList<Linea>> tarjetas = leerVCard(bytes);
        // Also catches a reader that gave up, which returns no cards; the loop below can then
        // index both lists.
        QCOMPARE(tarjetas.size(), contactos.size());
        for (qsizetype i = 0; i < contactos.size(); ++i)
            QCOMPARE(tarjetas.at(i), esperadas(contactos.at(i)));
    }

    void csv_data()
    {
        QTest::addColumn<Contactos>("contactos");
        QTest::addColumn<QByteArray>("bytes");

        // The literal is cut in two because a hex escape takes in as many hex digits as follow,
        // and the "f" of "fonos" is one.
        const QByteArray cabecera("Nombre;Apellidos;Empresa;Tel\xc3\xa9" "fonos;Correos\n");
        QTest::newRow("vacía") << Contactos{} << cabecera;
        // Several phones or mails share a cell, joined by " / ". An empty company still leaves its
        // place between two separators, and the note is not written.
        QTest::newRow("dos teléfonos, sin empresa")
            << Contactos{contacto("Ana", "Gil", "", {"600", "+34 911"}, {"a@b.es", "c@d.es"}, "nota")}
            << cabecera + "Ana;Gil;;600 / +34 911;a@b.es / c@d.es\n";
        // A semicolon, a quote or a line break puts a cell in quotes; a comma or a backslash does
        // not. The phones cell starts with a plus sign and also holds a semicolon, which no number
        // has, so it gets the apostrophe as well as the quotes.
        QTest::newRow("separador, comillas, saltos")
            << hostiles()
            << cabecera + "\"Ana;Mar\";Gil,Ruiz;Taller\\Sur;;\n"
                          "Luis;\"Pe\r\nña\";\"Bar\nTEL:666\";\"'+34 600 111 222 / 91;555\";a@b.es\n"
                          "Zoë;Ørsted-Ñúñez 李;;;zoë@ejemplo.es\n"
                   + QString(80, QChar(0x00E9)).toUtf8() + ";;" + QByteArray(200, 'x') + ";;\n"
                   + "\"Eva \"\"la Roja\"\"\";;;600;\n"
                     ";;;;\n";
        // A cell a spreadsheet would run as a formula is made text; a number
        // with a sign, and an @ or a sign inside a cell, are left as they are.
        QTest::newRow("fórmulas")
            << Contactos{contacto("=HYPERLINK(\"http://x\")", "@SUM(1)", "-2+3", {"+34 600"}, {"a@b.es"}, ""),
                         contacto("\tTab", "\rRet", "Gil-Ruiz", {"600 +1"}, {"@raro"}, ""),
                         contacto("+Ana", "-cmd", "", {"+34 600 111 222", "(91) 555-12.34"}, {}, "")}
            << cabecera + "\"'=HYPERLINK(\"\"http://x\"\")\";'@SUM(1);-2+3;+34 600;a@b.es\n"
                          "'\tTab;\"'\rRet\";Gil-Ruiz;600 +1;'@raro\n"
                          "'+Ana;'-cmd;;+34 600 111 222 / (91) 555-12.34;\n";
    }

    void csv()
    {
        QFETCH(Contactos, contactos);
        QFETCH(QByteArray, bytes);
        // The apostrophe is put in before the cell is quoted, so it ends up inside the quotes, as
        // in "'=HYPERLINK(…)". A leading tab gets the apostrophe but no quotes, while a leading CR
        // gets both.
        QCOMPARE(Extraccion::textoContactosCSV(contactos), bytes);
        const QString ruta = banco->raiz() + QStringLiteral("/otra/Mis contactos.csv");
        QVERIFY(Extraccion::guardarContactosCSV(contactos, ruta));
        QCOMPARE(leer(ruta), bytes);
    }

    // The one guard every CSV file but the passwords one goes through.
    void celdaSinFormula_data()
    {
        QTest::addColumn<QString>("celda");
        QTest::addColumn<QString>("escrita");
        QTest::newRow("vacía") << "" << "";
        QTest::newRow("texto") << "Ana" << "Ana";
        // A leading equals sign or at sign is marked even when the rest would be harmless. A
        // leading plus, minus or tab is looked at more closely in the rows below.
        QTest::newRow("igual") << "=1+1" << "'=1+1";
        QTest::newRow("arroba") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("teléfono con prefijo") << "+34 600 111 222" << "+34 600 111 222";
        QTest::newRow("teléfono con paréntesis") << "+1 (555) 010-9999" << "+1 (555) 010-9999";
        QTest::newRow("número negativo") << "-12.5" << "-12.5";
        // After a sign, digits with blanks, brackets, dots, hyphens or slashes still count as a
        // number and stay as they are, which keeps phones usable.
        QTest::newRow("fecha con barras") << "-01/02/2024" << "-01/02/2024";
        // A sign with nothing after it cannot be computed and is left alone.
        QTest::newRow("solo un signo") << "-" << "-";
        QTest::newRow("más con fórmula") << "+SUM(A1)" << "'+SUM(A1)";
        // It begins like the number in the rows above, but letters and a bar follow, so the check
        // has to go through the cell to its end.
        QTest::newRow("menos con orden") << "-2+3+cmd|' /C calc'!A0" << "'-2+3+cmd|' /C calc'!A0";
        QTest::newRow("tabulador y número") << "\t600" << "\t600";
        QTest::newRow("tabulador y texto") << "\t=1" << "'\t=1";
        // A carriage return gets no such exception: it is marked even before plain digits, where a
        // tab is not.
        QTest::newRow("retorno") << "\r600" << "'\r600";
        // The first character decides whether a cell is looked at; an equals sign further on does
        // no harm.
        QTest::newRow("igual en medio") << "a=b" << "a=b";
        QTest::newRow("número sin signo") << "600 111 222" << "600 111 222";
    }

    // With `true`, `campoCSV` adds no apostrophe but still quotes. In this table the CR is the one
    // character that calls for quotes, so that row alone changes.
    void celdaSinFormula()
    {
        QFETCH(QString, celda);
        QFETCH(QString, escrita);
        QCOMPARE(Texto::celdaSinFormula(celda), escrita);
        // The passwords file's form leaves every cell as it is.
        QCOMPARE(Texto::campoCSV(celda, true), celda.contains(QLatin1Char('\r')) ? QLatin1Char('"') + celda + QLatin1Char('"') : celda);
    }

    // What the extraction's CSV files hold, read back field by field: quoted
    // fields whole, and the unquoted lines of files written before fields
    // were quoted as they always read.
    void registrosCSV_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("separador");
        QTest::addColumn<QList<QStringList>>("registros");
        using R = QList<QStringList>;
        QTest::newRow("llano") << "a;b\nc;d\n" << ";" << R{{"a", "b"}, {"c", "d"}};
        QTest::newRow("separador citado") << "\"L\u00f3pez; Garc\u00eda\";x\n" << ";" << R{{"L\u00f3pez; Garc\u00eda", "x"}};
        QTest::newRow("comillas dobladas") << "\"\"\"Pepe\"\" P\u00e9rez\";x" << ";" << R{{"\"Pepe\" P\u00e9rez", "x"}};
        QTest::newRow("salto citado") << "\"a\nb\";c\nd;e\n" << ";" << R{{"a\nb", "c"}, {"d", "e"}};
        // Outside quotes CR LF ends the record and neither character gets into a field; inside
        // quotes both are kept as text.
        QTest::newRow("CR LF fuera y dentro") << "\"a\r\nb\";c\r\nd\r\n" << ";" << R{{"a\r\nb", "c"}, {"d"}};
        // Empty lines make no record, whether they end in LF or CR LF.
        QTest::newRow("l\u00edneas vac\u00edas") << "\n\na;b\n\r\n\nc\n\n" << ";" << R{{"a", "b"}, {"c"}};
        // Separators at the end of a line still open fields, so "a;;" has three. A lone ";" is a
        // record of two empty fields and not an empty line.
        QTest::newRow("vac\u00edos al final") << "a;;\n;\n" << ";" << R{{"a", "", ""}, {"", ""}};
        QTest::newRow("citado vac\u00edo") << "\"\";x" << ";" << R{{"", "x"}};
        // A quote opens a quoted field only if its closing quote is followed by a separator or the
        // end of the record. Here a blank follows "Pepe", so the quotes are ordinary text and the
        // field keeps them.
        QTest::newRow("antiguo: comillas solo al principio")
            << "\"Pepe\" P\u00e9rez;L\u00f3pez, Garc\u00eda;;600\n" << ";" << R{{"\"Pepe\" P\u00e9rez", "L\u00f3pez, Garc\u00eda", "", "600"}};
        // Without a closing quote the field is read as plain text, so the separator and the line
        // break do their usual work. Otherwise one stray quote would swallow the rest of the file.
        QTest::newRow("comilla sin cerrar") << "\"abc;d\ne\n" << ";" << R{{"\"abc", "d"}, {"e"}};
        QTest::newRow("comilla en medio") << "a\"b;c\n" << ";" << R{{"a\"b", "c"}};
        QTest::newRow("CR suelto es texto") << "a\rb;c" << ";" << R{{"a\rb", "c"}};
        // With another separator the semicolon is just text.
        QTest::newRow("comas") << "\"a,b\",c;d\n" << "," << R{{"a,b", "c;d"}};
    }

    void registrosCSV()
    {
        QFETCH(QString, texto);
        QFETCH(QString, separador);
        QFETCH(QList<QStringList>, registros);
        QCOMPARE(Texto::registrosCSV(texto, separador.front()), registros);
        // Read over the UTF-8 bytes, fields fall at the same places.
        QList<QStringList> deBytes{{}};
        // The temporary UTF-8 bytes live until the end of this statement, so the view onto them is
        // good for the whole call but must not be kept. The first callback adds a field to the
        // last record, the second closes that record by opening a new one.
        Texto::porCamposCSV(
            QByteArrayView(texto.toUtf8()), separador.front().unicode(),
            [&deBytes](QByteArrayView crudo, bool citado) {
                QString valor = QString::fromUtf8(crudo);
                // Quoted fields arrive without their outer quotes but with the inner ones still
                // doubled; undoing that is left to the receiver, which can skip it when `citado`
                // is false.
                if (citado)
                    valor.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                deBytes.last() << valor;
            },
            [&deBytes] { deBytes.append(QStringList()); });
        // Closing the last record has opened one more, which stays empty and is taken off before
        // comparing. This also holds for texts without a final line break, whose last record is
        // closed as well.
        deBytes.removeLast();
        QCOMPARE(deBytes, registros);
    }

    // Whatever a field holds, campoCSV's writing reads back as it was.
    void csvIdaYVuelta()
    {
        const QStringList valores = {"", "a", ";", "\"", "\"\"", "a;b", "\"Pepe\" P\u00e9rez", "L\u00f3pez; Garc\u00eda",
                                     "\n", "\r\n", "a\nb;\"c\"", "\"abierta", "cerrada\"", " \"con blancos\" ", "\u00f1\U0001F600"};
        for (const QString &v : valores) {
            // The value is written twice so that it is tested before a separator and before the
            // line's end. It also gives the empty value a separator: alone on its line it would
            // read as an empty line and be skipped.
            const QString linea = Texto::campoCSV(v, true) + QLatin1Char(';') + Texto::campoCSV(v, true) + QLatin1Char('\n');
            QCOMPARE(Texto::registrosCSV(linea), (QList<QStringList>{{v, v}}));
        }
    }

    void escrituraFallida()
    {
        // A folder stands where the file should go, and a file where a folder
        // should: neither write succeeds, and nothing is left half-written.
        const QString carpeta = banco->raiz() + QStringLiteral("/soy una carpeta");
        QVERIFY(QDir().mkpath(carpeta));
        QVERIFY(!Extraccion::guardarVCard(hostiles(), carpeta));
        // The failed write must leave the folder as it was, neither removed nor replaced by a
        // file.
        QVERIFY(QFileInfo(carpeta).isDir());
        QVERIFY(CopiaDePrueba::fichero(banco->raiz() + QStringLiteral("/fichero")));
        // "fichero" is a file, so no folder can be made under that name for a.csv.
        QVERIFY(!Extraccion::guardarContactosCSV(hostiles(), banco->raiz() + QStringLiteral("/fichero/a.csv")));
        // The names searched for begin with a dot, and QDir leaves those out unless hidden files
        // are asked for.
        QCOMPARE(QDir(banco->raiz()).entryList({".zurano-*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void reemplazaElFichero()
    {
        const QString ruta = banco->raiz() + QStringLiteral("/Mis contactos.csv");
        // The old content is much longer than the new, so a write that did not cut the file down
        // would leave a tail of "v" behind.
        QVERIFY(CopiaDePrueba::fichero(ruta, QByteArray(5000, 'v')));
        QVERIFY(Extraccion::guardarContactosCSV({}, ruta));
        QCOMPARE(leer(ruta), QByteArray("Nombre;Apellidos;Empresa;Tel\xc3\xa9" "fonos;Correos\n"));
    }
};

// Reading databases and writing files needs no windows or fonts, so a core application is enough
// and the tests run without a display.
QTEST_GUILESS_MAIN(PruebaContactos)
#include "tst_contactos.moc"
