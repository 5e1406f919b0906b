/*
 * Runs the phone-backup readers against small made-up backups and compares what they write, byte
 * for byte, with what a person should find. Before each test row a new Banco gives a root with a
 * backup folder, the test fills it with databases and files, a reader turns it into text, CSV or
 * HTML under "Mis datos", and the test checks the returned summary, the files and any warnings
 * gathered in a Vigia. Most cases come as a _data function of rows and a test of the same name
 * that runs them. Expected times are Madrid's, so the zone is set once at the start and a test
 * that changes it puts it back. Later tests look at the pieces the readers rest on: the page of
 * conversations, file names as a disk takes them, the piecewise writer and the readers' order.
 */
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "DiscoExfat.h"
#include "DiscoPequeno.h"

#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "backupdata/NombresEnDisco.h"
#include "backupdata/RegistroDeEscritos.h"
#include "backupdata/search/BuscadorGlobal.h"
#include "backupdata/viewers/TablaCsv.h"
#include "platform/Entorno.h"
#include "ui/CuentaDatos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <time.h>

namespace {

// A file that cannot be opened gives a marker text instead of nothing, so a comparison with an
// empty file still fails and the failure message shows that the file was missing.
QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<no está>");
}

using Opcional = std::optional<QString>;

// Data rows name their reader with a string and the tests look it up here with value(). A name
// that is not in the table gives a null function pointer, and calling it is undefined, so a new
// reader used in rows has to be added first. The voice memo and voicemail readers are not here:
// the tests that run those choose them on their own.
const QHash<QString, Extraccion::Lector> &porNombre()
{
    static const QHash<QString, Extraccion::Lector> lectores = {
        {QStringLiteral("mensajes"), &Extraccion::mensajes},
        {QStringLiteral("whatsapp"), &Extraccion::whatsapp},
        {QStringLiteral("contactos"), &Extraccion::contactos},
        {QStringLiteral("llamadas"), &Extraccion::llamadas},
        {QStringLiteral("notas"), &Extraccion::notas},
        {QStringLiteral("calendario"), &Extraccion::calendario},
        {QStringLiteral("recordatorios"), &Extraccion::recordatorios},
        {QStringLiteral("safari"), &Extraccion::safari},
        {QStringLiteral("salud"), &Extraccion::salud},
    };
    return lectores;
}

// The schema goes first so that the tables exist when the rows are inserted. Inside the blocks
// that declare a ConVigia called con, that object hides this function, so databases are built
// before such a block opens.
QStringList con(const QStringList &esquema, const QStringList &filas)
{
    return esquema + filas;
}

// A large chat folder whose page runs over many pieces: characters of one,
// two, three and four bytes, every escaped character, NULs, CR LF, lines of
// the person and lines that go on a message, in a rhythm that puts every kind
// of character at every place of a piece.
QByteArray chatGrande(int semilla, int lineas)
{
    // Fifteen pieces for a draw of sixteen values: the last value stands for a NUL, which cannot
    // sit in this table because a const char * ends at it. Several pieces look like the chat
    // format itself ("] YO: ", "]"), so the text also tries the parsing of a line.
    static const char *const trozos[] = {"a", "\xc3\xb1", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "<", ">", "&", "\"", "'",
                                         "x", " ", "\t", "] YO: ", "]", "\r"};
    QByteArray t;
    // The whole text follows from the seed and the number of lines, with no other source of
    // chance. paginaGrande compares the size and digest of the page made from it, so a change to
    // the pieces, their order or the arithmetic below changes those two numbers.
    quint32 x = quint32(semilla);
    for (int i = 0; i < lineas; ++i) {
        if (i % 3 != 2)
            t += "[0" + QByteArray::number(1 + i % 9) + "/02/2024 10:" + QByteArray::number(10 + i % 50) + "] "
                 + (i % 2 ? "YO: " : "Ana: ");
        // Between 0 and 96 pieces follow, so a line may be empty after its stamp. The count is
        // taken from the state before the loop moves it on: with seed 1 the first line has one
        // piece.
        const int n = int(x % 97);
        for (int k = 0; k < n; ++k) {
            // Unsigned 32-bit arithmetic wraps by definition, which makes the sequence the same on
            // every platform; a signed type would overflow. The state carries over from line to
            // line.
            x = x * 1103515245u + 12345u;
            // The high half of the state chooses the piece, because the low bits of this kind of
            // generator repeat in short cycles.
            const quint32 j = (x >> 16) % 16;
            t += j == 15 ? QByteArray(1, '\0') : QByteArray(trozos[j]);
        }
        // One line in five ends in CR LF. A lone "\r" can also come from the pieces, even just
        // before the "\n" of another line.
        t += i % 5 == 0 ? "\r\n" : "\n";
    }
    return t;
}

} // namespace

// Qt Test calls init and cleanup around each data row, not just around each test function, so rows
// never see one another's backup or output. A test that ends early through a failed check or a
// skip still gets its cleanup.
class PruebaLectores : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // The folder the readers take as the unpacked backup. It and the next one are siblings under
    // the bench's root, so a test can put something outside both, such as the target of a link,
    // and check that it is not reached.
    QString copia() const { return banco->raiz() + QStringLiteral("/copia"); }
    // Where the readers write. init does not create it, so a test can tell that a reader wrote
    // nothing by its absence, and tests that need earlier contents put them there themselves.
    QString datos() const { return banco->raiz() + QStringLiteral("/Mis datos"); }
    QString enCopia(const QString &r) const { return copia() + QLatin1Char('/') + r; }
    QString enDatos(const QString &r) const { return datos() + QLatin1Char('/') + r; }
    // Every file written below the folder, hidden ones too, save the list of
    // chat files a reading keeps beside them (tst_relevo looks at that).
    QStringList todoEn(const QString &carpeta) const
    {
        // Paths are relative to the folder, so expected lists need not know the bench's root. A
        // folder that does not exist gives an empty list, just like one that holds no files; empty
        // subfolders do not show either.
        QStringList r;
        QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            // Both names are compared without their folder, so such a file is left out at any
            // depth.
            if (it.fileName() != QLatin1String(".brezal-escritos") && it.fileName() != RegistroDeEscritos::kNombre)
                r << QDir(carpeta).relativeFilePath(ruta);
        }
        // The iterator promises no order. The sort compares code units, so expected lists must be
        // written that way: "+" before capitals, capitals before small letters, and "x (2).txt"
        // before "x.txt", since a blank comes before a dot.
        r.sort();
        return r;
    }

private Q_SLOTS:
    // Expected texts hold local times. 726000000 seconds after the start of 2001 in UTC is 18:40
    // UTC on a winter day, written as 19:40, and 741600000 is 08:00 UTC in summer, written as
    // 10:00.
    void initTestCase() { CopiaDePrueba::horaDeMadrid(); }

    void init()
    {
        // The new bench is built before the old one is let go, so a bench that an early return
        // from cleanup left behind is replaced here.
        banco = std::make_unique<Banco>();
        QVERIFY(QDir().mkpath(copia()));
    }

    // The check waits for the folder to empty, up to Qt Test's default of five seconds, instead of
    // looking once. If it fails, the macro returns and the line that drops the bench is not
    // reached.
    void cleanup()
    {
        // No reader leaves a copy of a database behind.
        QTRY_COMPARE(QDir(Extraccion::carpetaDeCopias()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        banco.reset();
    }

    // --- Messages ---------------------------------------------------------

    void mensajes_data()
    {
        // Each row gives the statements that go after the schema, the files expected in sorted
        // order, the exact bytes of the first of those files and the summary.
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QStringList>("ficheros");
        QTest::addColumn<QByteArray>("contenido");   // of the first file
        QTest::addColumn<QString>("resumen");

        // The later message is inserted first, so the expected order shows that lines go by date
        // and not by row. The "/" of the number becomes "-" in the file's name alone; the line
        // inside keeps it. The last line ends without a line break.
        QTest::newRow("mío y suyo, con barra en el número")
            << QStringList{"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34 600/111', 'SMS')",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('qué tal', 1, 726000060, 0)",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('hola', 1, 726000000, 1)"}
            << QStringList{"+34 600-111.txt"}
            << QByteArray("[03/01/2024 19:40] YO: hola\n[03/01/2024 19:41] +34 600/111: qu\xc3\xa9 tal")
            << "Mensajes: 2 en 1 conversación (carpeta Mensajes)";
        // The same moments as in the row above, in nanoseconds: 726000000000000000 divided by a
        // thousand million is 726000000. Handle 0 means none and handle 9 has no row, and both
        // messages land in one conversation for the unknown.
        QTest::newRow("sin handle, en nanosegundos")
            << QStringList{"INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('a', 0, 726000000000000000, 0)",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('b', 9, 726000060000000000, 1)"}
            << QStringList{"Desconocido.txt"}
            << QByteArray("[03/01/2024 19:40] Desconocido: a\n[03/01/2024 19:41] YO: b")
            << "Mensajes: 2 en 1 conversación (carpeta Mensajes)";
        // Four messages go in and two count. The one with NULL text has an attachment row but no
        // text, and the next has an empty text; neither is written. That leaves the two-line
        // message dated 0 and the plain one. The file whose name starts with "+" sorts first, so
        // its contents are the ones compared.
        QTest::newRow("un adjunto sin texto no cuenta; fecha 0; varias líneas")
            << QStringList{"INSERT INTO handle (ROWID, id, service) VALUES (1, 'ana@example.com', 'iMessage')",
                           "INSERT INTO handle (ROWID, id, service) VALUES (2, '+34611', 'SMS')",
                           "INSERT INTO message (text, handle_id, date, is_from_me, cache_has_attachments) "
                           "VALUES (NULL, 1, 1, 0, 1)",
                           "INSERT INTO attachment (ROWID, filename, mime_type) VALUES (1, '~/Library/SMS/Attachments/ab/IMG_1.jpeg', 'image/jpeg')",
                           "INSERT INTO message_attachment_join VALUES (1, 1)",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('', 1, 2, 0)",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('uno' || char(10) || 'dos', 1, 0, 0)",
                           "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('x', 2, 726000000, 0)"}
            << QStringList{"+34611.txt", "ana@example.com.txt"}
            << QByteArray("[03/01/2024 19:40] +34611: x")
            << "Mensajes: 2 en 2 conversaciones (carpeta Mensajes)";
    }

    // Lays the rows down as a messages database at the path iOS uses, runs the reader and checks
    // summary, file list and first file. The list must match whole, so a file too many fails as
    // surely as one missing.
    void mensajes()
    {
        QFETCH(QStringList, filas);
        QFETCH(QStringList, ficheros);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, resumen);
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                                     con(CopiaDePrueba::kMensajes, filas)));
        QCOMPARE(Extraccion::mensajes(copia(), datos()), Opcional(resumen));
        QCOMPARE(todoEn(enDatos(QStringLiteral("Mensajes"))), ficheros);
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/")) + ficheros.first()), contenido);
    }

    // A date of 0 is written as empty brackets, not as the start of 2001. The second line of the
    // message itself begins with "[", and it goes out unchanged. The database sits at the top of
    // the backup here, so the reader also finds it by its name away from its usual path.
    void mensajesDeVariasLineas()
    {
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("sms.db")),
            con(CopiaDePrueba::kMensajes,
                {"INSERT INTO handle (ROWID, id, service) VALUES (1, 'ana@example.com', 'iMessage')",
                 "INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('uno' || char(10) || '[dos]', 1, 0, 0)"})));
        QVERIFY(Extraccion::mensajes(copia(), datos()));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/ana@example.com.txt"))),
                 QByteArray("[] ana@example.com: uno\n[dos]"));
    }

    // No conversation means no summary, and no folder made either: a database with its tables but
    // no rows, and then a backup folder that does not exist, both give an empty optional and leave
    // "Mis datos" absent.
    void sinBaseDeMensajesNoHayNada()
    {
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("sms.db")), CopiaDePrueba::kMensajes));
        QCOMPARE(Extraccion::mensajes(copia(), datos()), Opcional());
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("otra/SMS.DB"))));
        QCOMPARE(Extraccion::mensajes(banco->raiz() + QStringLiteral("/vacia"), datos()), Opcional());
        QVERIFY(!QFileInfo::exists(datos()));
    }

    // --- WhatsApp ---------------------------------------------------------

    void whatsapp_data()
    {
        // Each row expects exactly one chat file, given without its folder, with its bytes and the
        // summary line.
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("resumen");

        // A line break inside a text is kept, so the second line of the message stands without a
        // stamp. The other message has no text but does have a media item, and a fixed phrase
        // stands in for it.
        QTest::newRow("dos líneas y sin texto")
            << QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, 'Ana', '34600@s.whatsapp.net')",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (1, 1, 0, 726000000, 'a' || char(10) || 'b', NULL)",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (2, 1, 1, 726000060, NULL, 5)"}
            << "Ana.txt" << QByteArray("[03/01/2024 19:40] Ana: a\nb\n[03/01/2024 19:41] YO: (foto, audio o adjunto)")
            << "WhatsApp: 2 mensajes en 1 chat";
        // Two sessions share a name, so their messages go to one file and count as one chat. They
        // are merged by date, not session by session: the message of the second session has the
        // lower key and the later time, and it comes last.
        QTest::newRow("dos chats con el mismo nombre son uno")
            << QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, 'Familia', 'g1@g.us')",
                           "INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (2, 'Familia', 'g2@g.us')",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (1, 2, 0, 726000060, 'dos', NULL)",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (2, 1, 0, 726000000, 'uno', NULL)"}
            << "Familia.txt" << QByteArray("[03/01/2024 19:40] Familia: uno\n[03/01/2024 19:41] Familia: dos")
            << "WhatsApp: 2 mensajes en 1 chat";
        // Without a name the contact identifier takes its place twice, as the file's name and as
        // the speaker on each line.
        QTest::newRow("sin nombre: el identificador; con barra")
            << QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, NULL, "
                           "'34611@s.whatsapp.net')",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) "
                           "VALUES (1, 1, 0, 726000000, 'hola', NULL)"}
            << "34611@s.whatsapp.net.txt" << QByteArray("[03/01/2024 19:40] 34611@s.whatsapp.net: hola")
            << "WhatsApp: 1 mensaje en 1 chat";
        QTest::newRow("ni nombre ni identificador")
            << QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, NULL, NULL)",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) "
                           "VALUES (1, 1, 1, 726000000, 'hola', NULL)"}
            << ".txt" << QByteArray("[03/01/2024 19:40] YO: hola") << "WhatsApp: 1 mensaje en 1 chat";
        // The file's name cannot hold "/", so it becomes "-", while the speaker inside the chat
        // keeps the name as it was.
        QTest::newRow("A/B")
            << QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, 'A/B', NULL)",
                           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) "
                           "VALUES (1, 1, 0, 726000000, 'x', NULL)"}
            << "A-B.txt" << QByteArray("[03/01/2024 19:40] A/B: x") << "WhatsApp: 1 mensaje en 1 chat";
    }

    // Runs each row above through the WhatsApp reader with the database in the app's shared group
    // folder. Chats go one level down, in WhatsApp/Chats, because media has a folder of its own
    // beside them.
    void whatsapp()
    {
        QFETCH(QStringList, filas);
        QFETCH(QString, fichero);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, resumen);
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/"
                                                             "ChatStorage.sqlite")),
                                     con(CopiaDePrueba::kWhatsApp, filas)));
        QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional(resumen));
        QCOMPARE(todoEn(enDatos(QStringLiteral("WhatsApp/Chats"))), QStringList{fichero});
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp/Chats/")) + fichero), contenido);
    }

    // Messages and media in one reading, over a folder that already holds things. The summary has
    // two lines, one for each kind, and the numbers are large enough to need more than one folder
    // and chat.
    void whatsappConFotos()
    {
        QStringList filas = CopiaDePrueba::kWhatsApp;
        filas << "INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME, ZCONTACTJID) VALUES (1, 'Ana', NULL), (2, 'Luis', NULL), (3, 'Eva', NULL)";
        // The messages go round the three chats by i % 3, all with the same time and text, since
        // just the count matters here.
        for (int i = 0; i < 500; ++i)
            filas << QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT, ZMEDIAITEM) VALUES (%1, %2, 0, 726000000, 'm', NULL)").arg(i + 1).arg(i % 3 + 1);
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("ChatStorage.sqlite")), filas));
        // Forty files over four folders by i % 4, so f39.jpg lies in folder 3 (39 = 9 * 4 + 3).
        // That is the file for which an earlier copy is put in place below.
        for (int i = 0; i < 40; ++i)
            QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("WhatsApp/Media/%1/f%2.jpg").arg(i % 4).arg(i))));
        // What an earlier extraction copied and the backup no longer holds,
        // and what the person put there, stay; an earlier copy of a file the
        // backup still holds is replaced.
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Fotos y audios/vieja.jpg")), "vieja"));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Fotos y audios/3/mía.txt")), "mía"));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Fotos y audios/3/f39.jpg")), "antes"));

        QCOMPARE(Extraccion::whatsapp(copia(), datos()),
                 Opcional(QStringLiteral("WhatsApp: 500 mensajes en 3 chats\nWhatsApp: 40 fotos, audios y vídeos")));
        // Forty copied files, plus the old photo and the person's own text, make 42. The earlier
        // f39.jpg adds none, because the new copy took its place; a second f39 under another name
        // would make it 43.
        QCOMPARE(todoEn(enDatos(QStringLiteral("WhatsApp/Fotos y audios"))).size(), 42);
        // "x" is what the fixture writes when it is given no contents, so this proves that the
        // bytes came from the backup and not from the "antes" of the earlier copy.
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp/Fotos y audios/3/f39.jpg"))), QByteArray("x"));
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp/Fotos y audios/vieja.jpg"))), QByteArray("vieja"));
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp/Fotos y audios/3/mía.txt"))), QByteArray("mía"));
    }

    // Files of the backup whose names a FAT32 or exFAT disk refuses, or
    // holds as one, copied to a folder that takes names as those disks do:
    // each goes under a name such a disk takes, none over another, and the
    // next reading, with some gone from the backup and the rest changed,
    // copies each over its own file again and leaves the others' as they
    // were. `copiados`: each file copied, and the backup's file it holds.
    void copiasEnUnDiscoFat_data()
    {
        // The columns hold the reader, where its sources lie in the backup, the folder they go to,
        // the source names, those gone by the second reading, the expected files with the source
        // each holds, and whether the folder's record is deleted between the two readings.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QStringList>("fuente");
        QTest::addColumn<QStringList>("quitados");
        QTest::addColumn<QMap<QString, QString>>("copiados");
        QTest::addColumn<bool>("sinRegistro");

        // Names that differ only in capitals fold into one on such a disk, so the second takes a
        // number. It happens to folders too: "sub" becomes "sub (2)" beside "SUB", and inside it
        // Z.jpg needs no number of its own. IMG.jpg and SUB/z.jpg are gone the second time, yet
        // the numbered ones must keep their numbers although the plain names look free.
        QTest::newRow("fotos y audios de WhatsApp")
            << "whatsapp" << "WhatsApp/Media" << "WhatsApp/Fotos y audios"
            << QStringList{"IMG.jpg", "img.jpg", "a:b.jpg", "x?/y*.opus", "fin.", "SUB/z.jpg", "sub/Z.jpg", "c\"d<e>.jpg"}
            << QStringList{"IMG.jpg", "SUB/z.jpg"}
            << QMap<QString, QString>{{"IMG.jpg", "IMG.jpg"},
                                      {"img (2).jpg", "img.jpg"},
                                      {"a-b.jpg", "a:b.jpg"},
                                      {"x-/y-.opus", "x?/y*.opus"},
                                      {"fin-", "fin."},
                                      {"SUB/z.jpg", "SUB/z.jpg"},
                                      {"sub (2)/Z.jpg", "sub/Z.jpg"},
                                      {"c-d-e-.jpg", "c\"d<e>.jpg"}}
            << false;
        // Two recordings of one name leave one file, the later one.
        QTest::newRow("notas de voz")
            << "notasDeVoz" << "AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings" << "Grabadora"
            << QStringList{"N.m4a", "n.m4a", "nota|1.m4a", "sub/N.m4a"} << QStringList{"N.m4a", "sub/N.m4a"}
            << QMap<QString, QString>{{"N.m4a", "sub/N.m4a"}, {"n (2).m4a", "n.m4a"}, {"nota-1.m4a", "nota|1.m4a"}} << false;
        // Names the disk holds as one, the first gone from the next backup:
        // the second never takes the first's file, told by the folder's
        // record or, without one (a version that kept none), by the bytes.
        for (const bool sinRegistro : {false, true}) {
            // The same two sets of names run with and without the record, and the suffix keeps
            // their row names apart.
            const char *como = sinRegistro ? ", sin registro" : "";
            // The backup gets c.jpg before C.jpg, and "a:b.jpg" after "a-b.jpg", yet C.jpg and
            // a-b.jpg are the ones that keep the plain names. The order in which the files were
            // made is therefore not what decides. One file of each pair is gone for the second
            // reading: twice the one with the plain name, and once more inside a folder.
            QTest::addRow("fotos de nombres que el disco junta%s", como)
                << "whatsapp" << "WhatsApp/Media" << "WhatsApp/Fotos y audios"
                << QStringList{"a-b.jpg", "a:b.jpg", "c.jpg", "C.jpg", "d/e?.opus", "d/e-.opus"}
                << QStringList{"a-b.jpg", "C.jpg", "d/e-.opus"}
                << QMap<QString, QString>{{"a-b.jpg", "a-b.jpg"},
                                          {"a-b (2).jpg", "a:b.jpg"},
                                          {"C.jpg", "C.jpg"},
                                          {"c (2).jpg", "c.jpg"},
                                          {"d/e-.opus", "d/e-.opus"},
                                          {"d/e- (2).opus", "d/e?.opus"}}
                << sinRegistro;
            // Source and target folders share a name here, one under the backup and the other
            // under the person's data.
            QTest::addRow("grabaciones de nombres que el disco junta%s", como)
                << "notasDeVoz" << "Grabadora" << "Grabadora"
                << QStringList{"a-b.m4a", "a:b.m4a", "X.m4a", "x.m4a"} << QStringList{"a-b.m4a", "X.m4a"}
                << QMap<QString, QString>{{"a-b.m4a", "a-b.m4a"}, {"a-b (2).m4a", "a:b.m4a"}, {"X.m4a", "X.m4a"}, {"x (2).m4a", "x.m4a"}}
                << sinRegistro;
        }
    }

    // Two readings of one backup, changed in between. After each, the list of files must be the
    // same, and each file must hold the bytes of the source the row assigns to it; a file written
    // over another's would show the wrong name as its contents.
    void copiasEnUnDiscoFat()
    {
        QFETCH(QString, lector);
        QFETCH(QString, desde);
        QFETCH(QString, a);
        QFETCH(QStringList, fuente);
        QFETCH(QStringList, quitados);
        using Copiados = QMap<QString, QString>;
        // The alias just above is needed because the comma in QMap<QString, QString> would split
        // the macro's arguments.
        QFETCH(Copiados, copiados);
        QFETCH(bool, sinRegistro);
        // The bench's folder stays an ordinary one; this makes the code treat it as a disk with
        // FAT's rules. It has to come before the first reading, which is when names are chosen.
        Entorno::ponerComoFat(datos());
        // Called twice with the same folders. A reader name other than "whatsapp" means the voice
        // memos, so a new row with a third reader would need a branch here.
        auto leerCopia = [&] {
            return lector == QLatin1String("whatsapp") ? Extraccion::whatsapp(copia(), datos())
                                                       : Extraccion::notasDeVoz(copia(), datos());
        };
        // Each source holds its own path as its contents, so reading a copied file tells which
        // source it came from.
        for (const QString &f : fuente)
            QVERIFY(CopiaDePrueba::fichero(enCopia(desde + QLatin1Char('/') + f), f.toUtf8()));
        QVERIFY(leerCopia());
        QCOMPARE(todoEn(enDatos(a)), QStringList(copiados.keys()));
        for (auto it = copiados.cbegin(); it != copiados.cend(); ++it)
            QCOMPARE(leer(enDatos(a + QLatin1Char('/') + it.key())), it.value().toUtf8());

        const QString registro = enDatos(a + QLatin1Char('/') + RegistroDeEscritos::kNombre);
        // The first reading must leave a record that can be read back; without this check the rows
        // that rely on it could pass for another reason.
        QVERIFY(RegistroDeEscritos(enDatos(a)).leido());
        if (sinRegistro)
            QVERIFY(QFile::remove(registro));
        // Each source is removed, and those not in quitados are then written again. With the
        // record in place their new contents differ, which shows that the second reading really
        // copies over the right file.
        for (const QString &f : fuente) {
            QVERIFY(QFile::remove(enCopia(desde + QLatin1Char('/') + f)));
            // Without the record only the bytes tell: a photo's stay as
            // they were.
            const QByteArray otraVez = sinRegistro ? "" : " otra vez";
            if (!quitados.contains(f))
                QVERIFY(CopiaDePrueba::fichero(enCopia(desde + QLatin1Char('/') + f), f.toUtf8() + otraVez));
        }
        // Now some plain names belong to sources that are gone. A reader that assigned names
        // afresh would give them to the remaining sources and lose the earlier copies, which the
        // next checks would show.
        QVERIFY(leerCopia());
        QCOMPARE(todoEn(enDatos(a)), QStringList(copiados.keys()));
        // A source that is gone keeps the bytes of the first reading. One that remains has " otra
        // vez" at its end, except in the rows without a record, where the bytes were left alike on
        // purpose.
        for (auto it = copiados.cbegin(); it != copiados.cend(); ++it)
            QCOMPARE(leer(enDatos(a + QLatin1Char('/') + it.key())),
                     it.value().toUtf8() + (quitados.contains(it.value()) || sinRegistro ? "" : " otra vez"));
        // The second reading leaves a readable record too, also when it found none to start from.
        QVERIFY(RegistroDeEscritos(enDatos(a)).leido());
    }

    // Media alone, with no chat database, still gives a summary, in the singular for one file. The
    // link to a text outside the backup is not copied and does not count, even though its own name
    // ends in .jpg.
    void whatsappSoloFotos()
    {
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("WhatsApp/Media/a.opus"))));
        // A link in the media folder is not followed out of the backup.
        QVERIFY(CopiaDePrueba::fichero(banco->raiz() + QStringLiteral("/secreto.txt")));
        QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/secreto.txt"), enCopia(QStringLiteral("WhatsApp/Media/b.jpg"))));
        QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional(QStringLiteral("WhatsApp: 1 foto, audio o vídeo")));
        QCOMPARE(todoEn(enDatos(QStringLiteral("WhatsApp"))), QStringList{"Fotos y audios/a.opus"});
    }

    // An archived attributed string as iOS 16 and later keep a message's
    // text: the class chain, then "+" and the length-prefixed UTF-8.
    // `largo`, when given, is the length the archive claims instead of the
    // text's own.
    static QByteArray archivo(const QByteArray &texto, const QByteArray &clases = QByteArrayLiteral(
                                  "\x84\x84\x84\x08NSString\x01\x94\x84\x01"), qsizetype largo = -1)
    {
        // The literal holds zero bytes in its middle. QByteArrayLiteral takes the length from the
        // literal itself, so they are kept; a plain const char * would end at the first one.
        QByteArray a = QByteArrayLiteral("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x12NSAttributedString"
                                         "\x00\x84\x84\x08NSObject\x00\x85\x92");
        a += clases;
        a += '+';
        // The length counts bytes of UTF-8, not characters. A claimed length can disagree with the
        // text, and then it also decides how many bytes the length field itself takes.
        const qsizetype n = largo >= 0 ? largo : texto.size();
        // Lengths up to 127 are the byte itself. Up to 65535 a marker 0x81 and two bytes follow,
        // the low one first, and beyond that 0x82 and four bytes: 300 is 81 2c 01, and 70000 is 82
        // 70 11 01 00.
        if (n < 0x80) {
            a += char(n);
        } else if (n <= 0xffff) {
            a += char(0x81);
            a += char(n & 0xff);
            a += char(n >> 8);
        } else {
            a += char(0x82);
            for (int i = 0; i < 4; ++i)
                a += char((n >> (8 * i)) & 0xff);
        }
        a += texto;
        // Thirty bytes of archive go after the text. The first, 0x86, cannot begin a UTF-8
        // character, so text and archive can be told apart here even when the length claims too
        // much.
        a += QByteArrayLiteral("\x86\x84\x02iI\x01\x01\x92\x84\x84\x84\x0cNSDictionary\x00\x94\x84\x01i\x01");
        return a;
    }

    void textoArchivado_data()
    {
        QTest::addColumn<QByteArray>("archivo");
        QTest::addColumn<QByteArray>("texto");

        // 300 bytes need the two-byte length and 70000 the four-byte one, so together with the
        // short texts all three forms are read.
        const QByteArray largo(300, 'a');
        const QByteArray enorme(70000, 'b');
        QTest::newRow("corto") << archivo("hola") << QByteArray("hola");
        QTest::newRow("con acentos y emoji") << archivo("qu\xc3\xa9 tal \xf0\x9f\x98\x80")
                                             << QByteArray("qu\xc3\xa9 tal \xf0\x9f\x98\x80");
        QTest::newRow("largo de dos bytes") << archivo(largo) << largo;
        QTest::newRow("largo de cuatro bytes") << archivo(enorme) << enorme;
        // The chain names two classes, NSMutableString and then its parent NSString, before the
        // "+" that leads to the text, so more bytes stand between the first class name and the
        // text than in the other rows.
        QTest::newRow("NSMutableString")
            << archivo("editado", QByteArrayLiteral("\x84\x84\x84\x0fNSMutableString\x01\x84\x84\x08NSString\x01\x95\x84\x01"))
            << QByteArray("editado");
        // The length says 4, but the blob ends after two bytes of the text. What is there is given
        // back instead of nothing.
        QTest::newRow("cortado: lo que llega") << archivo("hola").left(archivo("hola").indexOf("hola") + 2) << QByteArray("ho");
        // A length past the string: the text ends where the archive's
        // markers start, whether the claimed length runs past the blob or
        // only into the rest of the archive.
        const QByteArray clases = QByteArrayLiteral("\x84\x84\x84\x08NSString\x01\x94\x84\x01");
        // The text has 15 bytes and 30 of archive follow, 45 in all, so a claim of 127 runs past
        // the end of the blob.
        QTest::newRow("largo m\u00e1s all\u00e1 del blob") << archivo("This is parsing", clases, 0x7f) << QByteArray("This is parsing");
        // Here 300 is claimed for 12 bytes of text, this time in the two-byte form, and the text
        // ends in a four-byte character that must not be cut.
        QTest::newRow("largo de dos bytes m\u00e1s all\u00e1 del blob")
            << archivo("ma\xc3\xb1" "ana \xf0\x9f\x98\x80", clases, 300) << QByteArray("ma\xc3\xb1" "ana \xf0\x9f\x98\x80");
        // A claim of 24 stays inside the blob: it takes the 15 bytes of text and 9 of the archive
        // after it. Checking the length against the size of the blob alone would not notice.
        QTest::newRow("largo que entra en el resto del archivo")
            << archivo("This is parsing", clases, 24) << QByteArray("This is parsing");
        // With a length that is too long the end has to be looked for, and tabs and line breaks
        // must not be taken for it.
        QTest::newRow("l\u00edneas y tabuladores son texto")
            << archivo("a\tb\r\nc", clases, 60) << QByteArray("a\tb\r\nc");
        // A length that ends where the archive ends the string is the
        // text's, whatever characters it holds.
        const QByteArray conControl("antes\x0b" "despu\xc3\xa9s");
        QTest::newRow("un carácter de control con su largo") << archivo(conControl) << conControl;
        // 150 + 6 + 20 makes 176 bytes, over 127, so the length is written as 81 b0 00. The six
        // bytes in the middle are an escape sequence with control characters at both sides.
        const QByteArray largoConControl = QByteArray(150, 'c') + "\x01\x1b[0m\x7f" + QByteArray(20, 'd');
        QTest::newRow("caracteres de control en un largo de dos bytes") << archivo(largoConControl) << largoConControl;
        // Cut exactly where the text ends: the length is right and nothing follows it, so there is
        // no archive byte to mark the end.
        const QByteArray hastaElFinal = archivo(conControl).left(archivo(conControl).indexOf(conControl) + conControl.size());
        QTest::newRow("largo hasta el final del blob") << hastaElFinal << conControl;
        // This has a "+" with a length and text after it, but no class name, so that alone is not
        // enough to find a text.
        QTest::newRow("sin NSString") << QByteArray("streamtyped basura +\x05hola") << QByteArray();
        QTest::newRow("vacío") << QByteArray() << QByteArray();
        // 0x83 is neither a plain length nor one of the two markers, so the result is empty
        // instead of a guess at where the text starts.
        QTest::newRow("marca de largo desconocida") << QByteArray("NSString\x01\x94\x84\x01+\x83hola") << QByteArray();
    }

    // The fetched value archivo hides the static function of the same name in this body, which is
    // harmless because the archives were built in the data function.
    void textoArchivado()
    {
        QFETCH(QByteArray, archivo);
        QFETCH(QByteArray, texto);
        QCOMPARE(Extraccion::textoArchivado(archivo), texto);
    }

    // Rows shaped as iOS 16 writes them: the text only in attributedBody.
    void mensajesSoloArchivados()
    {
        const QString ruta = enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db"));
        // The fixture takes whole SQL statements and binds nothing, so the "?1" is replaced by a
        // blob literal, x'...', before they run. Message 3 has a one-byte blob with no text in it.
        // Message 4 builds its NUL with char(0), so the statement itself holds none.
        QVERIFY(CopiaDePrueba::crear(
            ruta, con(CopiaDePrueba::kMensajes,
                      {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'iMessage')",
                       "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES "
                       "(1, 'g1', 'con texto', 1, 726000000, 0)",
                       "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me, attributedBody) VALUES "
                       "(2, 'g2', NULL, 1, 726000060, 1, ?1)",
                       "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me, attributedBody) VALUES "
                       "(3, 'g3', NULL, 1, 726000120, 0, x'00')",
                       "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES "
                       "(4, 'g4', 'con' || char(0) || 'nul', 1, 726000180, 0)"})
                    .replaceInStrings(QStringLiteral("?1"), QStringLiteral("x'") + QString::fromLatin1(
                        archivo("s\xc3\xb3lo aqu\xc3\xad").toHex()) + QLatin1Char('\''))));
        // Three of the four count: the one whose archive gives no text is left out, which is why
        // 19:42 is missing from the lines. The NUL disappears from the last text and the letters
        // at its sides join up.
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 3 en 1 conversación (carpeta Mensajes)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34600.txt"))),
                 QByteArray("[03/01/2024 19:40] +34600: con texto\n[03/01/2024 19:41] YO: s\xc3\xb3lo aqu\xc3\xad\n"
                            "[03/01/2024 19:43] +34600: connul"));
    }

    // Messages as an iOS 14 sms.db holds them: each in its chat through
    // chat_message_join, the person's own often with handle_id 0. Every one
    // lands in its conversation; a group is one file, named by its name or
    // its people, with each line under who wrote it.
    void mensajesPorConversacion()
    {
        // Four chats: two with one person, a group with a name and a group without. Messages 1 and
        // 4 are joined to two chats each, with the higher chat inserted first, and message 11 to
        // none. The character 65532 stands where an attachment sits in a text.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
            con(CopiaDePrueba::kMensajes,
                {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600111222', 'SMS'), "
                 "(2, 'ana@example.com', 'iMessage'), (3, '+34611000111', 'iMessage'), (4, 'luis@example.com', 'iMessage')",
                 "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name) VALUES "
                 "(1, 'SMS;-;+34600111222', 45, '+34600111222', 'SMS', ''), "
                 "(2, 'iMessage;-;ana@example.com', 45, 'ana@example.com', 'iMessage', NULL), "
                 "(3, 'iMessage;+;chat918273645', 43, 'chat918273645', 'iMessage', 'Cena del viernes'), "
                 "(4, 'iMessage;+;chat111222333', 43, 'chat111222333', 'iMessage', '')",
                 "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2), (3, 3), (3, 4), (4, 1), (4, 3)",
                 "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES "
                 "(1, 'm1', 'hola', 1, 726000000000000000, 0), "
                 "(2, 'm2', 'hola, ¿qué tal?', 0, 726000060000000000, 1), "
                 "(3, 'm3', 'te escribo por aquí', 0, 726000000000000000, 1), "
                 "(4, 'm4', char(65532), 2, 726000060000000000, 0), "
                 "(5, 'm5', 'mira' || char(65532) || 'y esto', 2, 726000120000000000, 0), "
                 "(6, 'm6', '¿a qué hora?', 3, 726000000000000000, 0), "
                 "(7, 'm7', 'a las 9', 4, 726000060000000000, 0), "
                 "(8, 'm8', 'allí estaré', 0, 726000120000000000, 1), "
                 "(9, 'm9', 'grupo sin nombre', 0, 726000000000000000, 1), "
                 "(10, 'm10', 'vale', 1, 726000060000000000, 0), "
                 "(11, 'm11', 'sin chat', 0, 726000000000000000, 1)",
                 // A message two chats hold goes to the first of them,
                 // whatever order the join table keeps.
                 "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (3, 1, 0), (4, 2, 0)",
                 "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES "
                 "(1, 1, 0), (1, 2, 0), (2, 3, 0), (2, 4, 0), (2, 5, 0), (3, 6, 0), (3, 7, 0), (3, 8, 0), (4, 9, 0), "
                 "(4, 10, 0)"})));
        // Chat by chat that is 2 + 3 + 3 + 2 messages, plus the one without a chat, 11 in 5
        // conversations. A message held by two chats is counted once.
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 11 en 5 conversaciones (carpeta Mensajes)")));
        // The unnamed group takes its name from the handles of its people, joined by a comma. Its
        // display name is an empty text where another chat has NULL, and both count as having no
        // name.
        QCOMPARE(todoEn(enDatos(QStringLiteral("Mensajes"))),
                 (QStringList{"+34600111222, +34611000111.txt", "+34600111222.txt", "Cena del viernes.txt",
                              "Desconocido.txt", "ana@example.com.txt"}));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34600111222.txt"))),
                 QByteArray("[03/01/2024 19:40] +34600111222: hola\n[03/01/2024 19:41] YO: hola, \xc2\xbfqu\xc3\xa9 tal?"));
        // A text that is just the attachment character becomes the phrase alone. In the middle of
        // a text the phrase is set off by blanks: "mira", the character and "y esto" come out with
        // a blank on each side of it.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/ana@example.com.txt"))),
                 QByteArray("[03/01/2024 19:40] YO: te escribo por aqu\xc3\xad\n"
                            "[03/01/2024 19:41] ana@example.com: (adjunto)\n"
                            "[03/01/2024 19:42] ana@example.com: mira (adjunto) y esto"));
        // In a group each line carries the handle of whoever wrote it, not the group's name. The
        // bytes are split after \xbf because the "a" that follows would be read as a hexadecimal
        // digit.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/Cena del viernes.txt"))),
                 QByteArray("[03/01/2024 19:40] +34611000111: \xc2\xbf" "a qu\xc3\xa9 hora?\n"
                            "[03/01/2024 19:41] luis@example.com: a las 9\n"
                            "[03/01/2024 19:42] YO: all\xc3\xad estar\xc3\xa9"));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34600111222, +34611000111.txt"))),
                 QByteArray("[03/01/2024 19:40] YO: grupo sin nombre\n[03/01/2024 19:41] +34600111222: vale"));
        // Sent by the person, with handle 0 and no chat, so nothing tells whom it went to.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/Desconocido.txt"))), QByteArray("[03/01/2024 19:40] YO: sin chat"));
    }

    // Each message finds its chat, the lowest of those that hold it, whether
    // the messages are numbered one after another or far apart.
    void chatDeCadaMensaje_data()
    {
        // The four numbers are the messages' row ids, in ascending order. The second set has a
        // negative one and two beyond 32 bits, with a gap of nine thousand million, so neither a
        // narrow integer nor a table with one place for each number in the range would do.
        QTest::addColumn<QList<qint64>>("numeros");
        QTest::newRow("seguidos") << QList<qint64>{7, 8, 9, 10};
        QTest::newRow("muy separados") << QList<qint64>{-5, 8, 9000000000LL, 9000000001LL};
    }

    void chatDeCadaMensaje()
    {
        QFETCH(QList<qint64>, numeros);
        // Gives the number as text, to be joined into the statements below; position i stands for
        // the message called m(i + 1) there.
        const auto n = [&](int i) { return QString::number(numeros.at(i)); };
        // The first and third messages are in chat 2, the second in both, with the join to chat 2
        // inserted first, and the fourth in neither. It has handle 1, whose own chat is chat 1.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
            con(CopiaDePrueba::kMensajes,
                {"INSERT INTO handle (ROWID, id, service) VALUES (1, 'ana@example.com', 'iMessage'), "
                 "(2, 'luis@example.com', 'iMessage')",
                 "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name) VALUES "
                 "(1, 'iMessage;-;ana@example.com', 45, 'ana@example.com', 'iMessage', NULL), "
                 "(2, 'iMessage;-;luis@example.com', 45, 'luis@example.com', 'iMessage', NULL)",
                 "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2)",
                 "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES "
                 "(" + n(0) + ", 'm1', 'uno', 0, 726000000, 1), (" + n(1) + ", 'm2', 'dos', 0, 726000060, 1), "
                 "(" + n(2) + ", 'm3', 'tres', 0, 726000120, 1), (" + n(3) + ", 'm4', 'cuatro', 1, 726000180, 0)",
                 "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES "
                 "(2, " + n(0) + ", 0), (2, " + n(1) + ", 0), (1, " + n(1) + ", 0), (2, " + n(2) + ", 0)"})));
        // Four messages in two conversations. Were the fourth given a conversation of its own
        // there would be three, and were the second put in the first chat inserted, both files
        // would differ.
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 4 en 2 conversaciones (carpeta Mensajes)")));
        // The fourth is in no chat: it goes by its handle, beside its chat.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/ana@example.com.txt"))),
                 QByteArray("[03/01/2024 19:41] YO: dos\n[03/01/2024 19:43] ana@example.com: cuatro"));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/luis@example.com.txt"))),
                 QByteArray("[03/01/2024 19:40] YO: uno\n[03/01/2024 19:42] YO: tres"));
    }

    // Columns that some iOS versions lack read as empty: the rest of the
    // database is still read. A store that cannot be read at all is named.
    void columnasQueFaltan_data()
    {
        // Each row gives a full schema with its rows, and then the file and summary a whole
        // database would have given. Giving the path too lets one test run three different
        // readers.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QStringList>("esquema");
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("resumen");

        // This database has no chat tables at all, so the message can be placed just by its
        // handle.
        QTest::newRow("sms.db sin attributedBody ni tablas de chats")
            << "mensajes" << "HomeDomain/Library/SMS/sms.db"
            << QStringList{"CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, "
                           "country TEXT, service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service))",
                           "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, "
                           "text TEXT, replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, "
                           "subject TEXT, country TEXT, date INTEGER, is_from_me INTEGER DEFAULT 0)",
                           "INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'SMS')",
                           "INSERT INTO message (guid, text, handle_id, date, is_from_me) VALUES ('a', 'hola', 1, 726000000, 1)"}
            << "Mensajes/+34600.txt" << QByteArray("[03/01/2024 19:40] YO: hola")
            << "Mensajes: 1 en 1 conversación (carpeta Mensajes)";
        // The column is cut out of the schema's own text. If that text changes and the words are
        // not found, nothing is replaced and the row quietly tests a whole schema, so the two have
        // to be kept in step.
        QStringList sinMedios = CopiaDePrueba::kWhatsApp;
        sinMedios.replaceInStrings(QStringLiteral("ZMEDIAITEM INTEGER, "), QString());
        QTest::newRow("WhatsApp sin ZMEDIAITEM")
            << "whatsapp"
            << "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"
            << sinMedios
                   + QStringList{"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME) VALUES (1, 'Ana')",
                                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT) "
                                 "VALUES (1, 1, 0, 726000000, 'hola')"}
            << "WhatsApp/Chats/Ana.txt" << QByteArray("[03/01/2024 19:40] Ana: hola")
            << "WhatsApp: 1 mensaje en 1 chat";
        // With nothing to tell appointments from reminders, the row counts as an appointment. The
        // end is 3600 seconds after the start, hence 19:40 and 20:40.
        QTest::newRow("calendario sin entity_type ni due_date")
            << "calendario" << "HomeDomain/Library/Calendar/Calendar.sqlitedb"
            << QStringList{"CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, "
                           "start_date REAL, end_date REAL)",
                           "INSERT INTO CalendarItem VALUES (1, 'Dentista', 726000000, 726003600)"}
            << "Calendario.csv"
            << QByteArray("T\xc3\xadtulo;Empieza;Termina;D\xc3\xb3nde\nDentista;03/01/2024 19:40;03/01/2024 20:40;\n")
            << "Calendario: 1 cita (Calendario.csv)";
    }

    void columnasQueFaltan()
    {
        QFETCH(QString, lector);
        QFETCH(QString, ruta);
        QFETCH(QStringList, esquema);
        QFETCH(QString, fichero);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, resumen);
        QVERIFY(CopiaDePrueba::crear(enCopia(ruta), esquema));
        // The readers take no Vigia as argument. It is tied to them by the ConVigia while that
        // object lives, and its warnings are looked at after the block has closed.
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(porNombre().value(lector)(copia(), datos()), Opcional(resumen));
        }
        // Columns that are merely absent must not give a warning: the person would be told of a
        // loss that did not happen.
        QCOMPARE(vigia.avisos, QStringList());
        QCOMPARE(leer(enDatos(fichero)), contenido);
    }

    void basesIlegibles_data()
    {
        // The warning is the one thing that changes from row to row, since none of these give a
        // summary. The texts in brackets are SQLite's own error messages, so they are in English
        // inside a Spanish sentence.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QStringList>("esquema");   // empty: the file is not a database
        QTest::addColumn<QString>("aviso");

        // The file exists, so this is not the same as having no messages: the reader has to say
        // that it could not read it.
        QTest::newRow("sms.db que no es una base de datos")
            << "mensajes" << "HomeDomain/Library/SMS/sms.db" << QStringList()
            << "No pude leer sms.db: está dañada o no es una base de datos.";
        QTest::newRow("sms.db sin la tabla de mensajes")
            << "mensajes" << "HomeDomain/Library/SMS/sms.db"
            << QStringList{"CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT)"}
            << "No pude leer sms.db: no tiene la forma que espero (no such table: message).";
        // The session table is there and the message table is not, so the warning names the table
        // missed and not the first one of the schema.
        QTest::newRow("ChatStorage sin mensajes")
            << "whatsapp" << "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"
            << QStringList{"CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME VARCHAR)"}
            << "No pude leer ChatStorage.sqlite: no tiene la forma que espero (no such table: ZWAMESSAGE).";
        QTest::newRow("Notas que no es una base de datos")
            << "notas" << "AppDomainGroup-group.com.apple.notes/NoteStore.sqlite" << QStringList()
            << "No pude leer NoteStore.sqlite: está dañada o no es una base de datos.";
    }

    void basesIlegibles()
    {
        QFETCH(QString, lector);
        QFETCH(QString, ruta);
        QFETCH(QStringList, esquema);
        QFETCH(QString, aviso);
        // 4096 bytes of "x" are as long as a database page but lack SQLite's header, so the file
        // is refused for its contents and not for being short.
        if (esquema.isEmpty())
            QVERIFY(CopiaDePrueba::fichero(enCopia(ruta), QByteArray(4096, 'x')));
        else
            QVERIFY(CopiaDePrueba::crear(enCopia(ruta), esquema));
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(porNombre().value(lector)(copia(), datos()), Opcional());
        }
        // Exactly one warning, although a reader may run several queries over the same database.
        QCOMPARE(vigia.avisos, QStringList{aviso});
    }

    // A messages database of these rows whose table breaks two thirds of the
    // way in: without the guid's index every page after the first few is one
    // of the message table's, so the page damaged is one of its rows.
    bool mensajesRotos(const QString &ruta, const QStringList &filas)
    {
        // The unique constraint is taken out by replacing its text. If the schema's wording
        // changes and this no longer matches, the index comes back, its pages mix with the
        // table's, and the damage below may fall on the index instead of on messages.
        QStringList esquema = CopiaDePrueba::kMensajes;
        for (QString &sentencia : esquema)
            sentencia.replace(QStringLiteral("guid TEXT UNIQUE, text TEXT"), QStringLiteral("guid TEXT, text TEXT"));
        if (!CopiaDePrueba::crear(ruta, con(esquema, filas)))
            return false;
        QFile base(ruta);
        if (!base.open(QIODevice::ReadWrite))
            return false;
        // The damage is placed by page, so this must be the page size of the database. 4096 is
        // SQLite's default, and a file that is not a whole number of such pages is refused below.
        const qint64 pagina = 4096;
        const qint64 paginas = base.size() / pagina;
        // Sixty pages or fewer would put the chosen page too near the start, where the other
        // tables are. The helper returns false then, so the test fails openly instead of passing
        // without damage among the messages.
        if (base.size() % pagina != 0 || paginas <= 60)
            return false;
        // A leaf's first byte says what kind of page it is: 0xff is none.
        return base.seek((paginas * 2 / 3) * pagina) && base.write(QByteArray(1, '\xff')) == 1;
    }

    // 3000 messages of +34600 from row `desde` on, long enough to fill many
    // pages.
    static QString muchosMensajes(int desde)
    {
        // A row has over 130 characters of text, 120 of them zeros, so 3000 rows take at least
        // 390000 bytes, some 95 pages of 4096, well past the 60 that mensajesRotos asks for. The
        // ids start at desde: 21 gives 21 to 3020. Texts and times count from 1 either way, one
        // second apart.
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                              "INSERT INTO message (ROWID, guid, text, handle_id, date) SELECT i + %1, 'g' || i, "
                              "'mensaje ' || i || ' ' || hex(zeroblob(60)), 1, 726000000 + i FROM n")
            .arg(desde - 1);
    }

    // A messages database damaged half-way through its table: the messages
    // before the damage are written, and the person is told the rest is
    // missing instead of being told the reading went well.
    void mensajesRotosAMitad()
    {
        // One person and one long chat. The ids start at 1, so the rows that survive are the
        // earliest messages.
        QVERIFY(mensajesRotos(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                              {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'iMessage')", muchosMensajes(1)}));
        Extraccion::Vigia vigia;
        std::optional<QString> resumen;
        {
            const Extraccion::ConVigia con(vigia);
            resumen = Extraccion::mensajes(copia(), datos());
        }
        // One warning says both things, that the database is damaged and that what could be read
        // was taken out; a bare "damaged" would leave the person thinking there is nothing.
        QCOMPARE(vigia.avisos, QStringList{QStringLiteral("No pude leer sms.db: está dañada o no es una base de datos; "
                                                          "he sacado solo los mensajes que se podían leer.")});
        QVERIFY(resumen);
        // The file does not end in a line break and no message holds one, so the pieces of the
        // split are exactly the messages.
        const QList<QByteArray> lineas = leer(enDatos(QStringLiteral("Mensajes/+34600.txt"))).split('\n');
        // The damage lies two thirds in, so some 2000 messages are expected. The limits are wide
        // because the exact number depends on how SQLite fills its pages; what matters is that
        // many came out and not all.
        QVERIFY2(lineas.size() > 1000 && lineas.size() < 3000, QByteArray::number(lineas.size()));
        QVERIFY(lineas.first().startsWith("[03/01/2024 19:40] +34600: mensaje 1 "));
        // The number in the summary is that of the lines in the file, not that of the rows the
        // table should have.
        QCOMPARE(*resumen, QStringLiteral("Mensajes: %1 en 1 conversación (carpeta Mensajes)").arg(lineas.size()));
    }

    // The same damage over the chats of an earlier, whole reading: a chat
    // not read to the end keeps its earlier file, every line of it, and the
    // log names it; a chat read whole before the damage is brought up to
    // date, and a new one is written.
    void mensajesRotosNoAcortanLoAnterior()
    {
        // Three people: the first has the long chat that breaks, the second a short one that
        // grows, and the third appears just in the second backup.
        const QStringList gente = {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'iMessage'), "
                                   "(2, 'Eva', 'iMessage'), (3, 'Luis', 'iMessage')"};
        // Rows 1 to hasta, with dates before those of the other chats. Low ids put them at the
        // start of the table, ahead of the damaged page, so this chat can be read to its end.
        auto deEva = [](int hasta) {
            return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO message (ROWID, guid, text, handle_id, date) SELECT i, 'e' || i, "
                                  "'hola ' || i, 2, 720000000 + i FROM n")
                .arg(hasta);
        };
        // The first, whole reading: 5 + 3000 messages in 2 conversations. The long chat starts at
        // row 21, which leaves room for more low rows in the second database.
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                                     con(CopiaDePrueba::kMensajes, gente + QStringList{deEva(5), muchosMensajes(21)})));
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 3005 en 2 conversaciones (carpeta Mensajes)")));
        // Kept for the comparison after the damage. 3000 lines without a final line break have
        // 2999 of them.
        const QByteArray largo = leer(enDatos(QStringLiteral("Mensajes/+34600.txt")));
        QCOMPARE(largo.count('\n'), 2999);

        // The first database is removed, so the second is built from nothing and not on top of
        // existing tables.
        QVERIFY(QFile::remove(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db"))));
        // Rows 1 to 10 and 15 come before the damage, rows from 21 on run into it. Two chats are
        // therefore read whole and the long one is not.
        QVERIFY(mensajesRotos(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                              gente + QStringList{deEva(10), QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, date) "
                                                                            "VALUES (15, 'l', 'nuevo', 3, 726000000)"),
                                                  muchosMensajes(21)}));
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QVERIFY(Extraccion::mensajes(copia(), datos()));
        }
        // Two warnings in this order: first the database, then the chat that was kept as it was.
        // The second is in the singular and names the chat in angle quotes.
        QCOMPARE(vigia.avisos, (QStringList{QStringLiteral("No pude leer sms.db: está dañada o no es una base de datos; "
                                                           "he sacado solo los mensajes que se podían leer."),
                                            QStringLiteral("1 conversación sigue como estaba, porque no pude leerla "
                                                           "entera: «+34600».")}));
        // Byte for byte the earlier file. The new reading had fewer lines of this chat, and
        // writing them would have thrown away messages the person already had.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34600.txt"))), largo);
        // Ten lines now, where the first reading had five, so this chat was brought up to date in
        // spite of the damage.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/Eva.txt"))).count('\n'), 9);
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/Luis.txt"))), QByteArray("[03/01/2024 19:40] Luis: nuevo"));
    }

    // An archived text cut short is read as far as it goes: its message, and
    // its chat, are still there.
    void archivadoCortado()
    {
        const QByteArray entero = archivo("hasta ma\xc3\xb1" "ana");
        // Three bytes from the "m" on: "m", "a" and the first of the two bytes of the "ñ". The
        // length in the archive still claims the whole text.
        const QByteArray cortado = entero.left(entero.indexOf("ma\xc3\xb1") + 3);   // in the middle of the ñ
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
            con(CopiaDePrueba::kMensajes,
                {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34600', 'iMessage')",
                 "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me, attributedBody) VALUES "
                 "(1, 'g1', NULL, 1, 726000000, 0, x'" + QString::fromLatin1(cortado.toHex()) + "')"})));
        // The half character is dropped and the rest kept, with no mark in its place. Had the text
        // been thrown away, the one message of the backup, and with it the conversation, would be
        // gone.
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 1 en 1 conversación (carpeta Mensajes)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34600.txt"))), QByteArray("[03/01/2024 19:40] +34600: hasta ma"));
    }

    // WhatsApp and WhatsApp Business side by side: each read, each in its
    // own folder and its own summary line.
    void whatsappYBusiness_data()
    {
        // The second row leaves out the ordinary app, so the Business one is also read when it is
        // the only one there.
        QTest::addColumn<bool>("normal");
        QTest::addColumn<QStringList>("ficheros");
        QTest::addColumn<QString>("resumen");
        // The files are in sorted order, where "WhatsApp Business/" comes before "WhatsApp/"
        // because a blank comes before "/". The summary has the opposite order, the ordinary app
        // first.
        QTest::newRow("las dos") << true << QStringList{"WhatsApp Business/Chats/Cliente.txt", "WhatsApp/Chats/Ana.txt"}
                                 << "WhatsApp: 1 mensaje en 1 chat\nWhatsApp Business: 1 mensaje en 1 chat";
        QTest::newRow("solo Business") << false << QStringList{"WhatsApp Business/Chats/Cliente.txt"}
                                       << "WhatsApp Business: 1 mensaje en 1 chat";
    }

    void whatsappYBusiness()
    {
        QFETCH(bool, normal);
        QFETCH(QStringList, ficheros);
        QFETCH(QString, resumen);
        // Just this database depends on the row; the Business one below is there in both.
        if (normal) {
            QVERIFY(CopiaDePrueba::crear(
                enCopia(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite")),
                con(CopiaDePrueba::kWhatsApp,
                    {"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME) VALUES (1, 'Ana')",
                     "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES (1, 1, 726000000, 'hola')"})));
        }
        // The same file name in another app's group folder. It is the folder that tells the two
        // apps apart, so neither may be taken as a second copy of the other.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared/ChatStorage.sqlite")),
            con(CopiaDePrueba::kWhatsApp,
                {"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME) VALUES (1, 'Cliente')",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZTEXT) VALUES (1, 1, 1, 726000000, 'pedido')"})));
        QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional(resumen));
        QCOMPARE(todoEn(datos()), ficheros);
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp Business/Chats/Cliente.txt"))),
                 QByteArray("[03/01/2024 19:40] YO: pedido"));
        // The page of all chats shows the Business chats under their own heading.
        QVERIFY(Extraccion::chatsEnPagina(datos()));
        const QByteArray pagina = leer(enDatos(QStringLiteral("Mis conversaciones.html")));
        QVERIFY(pagina.contains("<h2>WhatsApp Business</h2><details class=\"chat\" open><summary>Cliente</summary>"));
        // A heading appears only when it has chats under it. The closing tag is part of the
        // search, so the Business heading cannot pass for this one.
        QCOMPARE(pagina.contains("<h2>WhatsApp</h2>"), normal);
    }

    // A group event has neither text nor media: it is not a message to show.
    void whatsappEventosDeGrupo()
    {
        // Message 1 has NULL text and message 4 an empty one, both without media, and both are
        // left out. Message 3 has no text either, but its media item keeps it in, with the phrase
        // for attachments.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite")),
            con(CopiaDePrueba::kWhatsApp,
                {"INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, ZSESSIONTYPE, ZCONTACTJID, ZPARTNERNAME) VALUES "
                 "(1, 4, 1, '1234-5678@g.us', 'Familia')",
                 "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (7, 3, 'Media/1/a.jpg')",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZMESSAGETYPE, ZGROUPEVENTTYPE, "
                 "ZTEXT, ZMEDIAITEM) VALUES (1, 1, 0, 726000000, 6, 2, NULL, NULL)",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZMESSAGETYPE, ZTEXT, ZMEDIAITEM) "
                 "VALUES (2, 1, 0, 726000060, 0, 'hola', NULL)",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZMESSAGETYPE, ZTEXT, ZMEDIAITEM) "
                 "VALUES (3, 1, 1, 726000120, 1, NULL, 7)",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZISFROMME, ZMESSAGEDATE, ZMESSAGETYPE, ZGROUPEVENTTYPE, "
                 "ZTEXT, ZMEDIAITEM) VALUES (4, 1, 0, 726000180, 10, 1, '', NULL)"})));
        QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional(QStringLiteral("WhatsApp: 2 mensajes en 1 chat")));
        QCOMPARE(leer(enDatos(QStringLiteral("WhatsApp/Chats/Familia.txt"))),
                 QByteArray("[03/01/2024 19:41] Familia: hola\n[03/01/2024 19:42] YO: (foto, audio o adjunto)"));
    }

    // Names that no file system takes whole, and names that become the same
    // file: every chat is written, and the summary counts what was.
    void nombresDeChat()
    {
        // Limits on names are in bytes, not characters: this one has 100 characters and still
        // passes the 255 bytes that common file systems allow.
        const QString cjk = QString(100, QChar(0x4e2d));   // 300 bytes in UTF-8
        // Each family is three emoji held together by two joiners: 4 + 3 + 4 + 3 + 4 = 18 bytes in
        // UTF-8 and 2 + 1 + 2 + 1 + 2 = 8 units in a QString. The two numbers return in the checks
        // below.
        QString emoji;
        for (int i = 0; i < 100; ++i)
            emoji += QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");   // one family, 18 bytes
        // The first two handles differ in "/" against "-" alone, and so become one file name. The
        // one that needs no change is inserted second.
        QStringList filas = {"INSERT INTO handle (ROWID, id, service) VALUES (1, '+34 600/111', 'SMS')",
                             "INSERT INTO handle (ROWID, id, service) VALUES (2, '+34 600-111', 'SMS')",
                             "INSERT INTO handle (ROWID, id, service) VALUES (3, '" + cjk + "', 'iMessage')",
                             "INSERT INTO handle (ROWID, id, service) VALUES (4, '" + emoji + "', 'iMessage')"};
        // arg() replaces both places of %1, so each handle gets one message with its own number in
        // the text, which later tells whose file is whose.
        for (int h = 1; h <= 4; ++h)
            filas << QStringLiteral("INSERT INTO message (text, handle_id, date) VALUES ('m%1', %1, 726000000)").arg(h);
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                                     con(CopiaDePrueba::kMensajes, filas)));
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 4 en 4 conversaciones (carpeta Mensajes)")));
        const QStringList ficheros = todoEn(enDatos(QStringLiteral("Mensajes")));
        // Four files for four conversations: none was written over another and none was dropped
        // for the length of its name.
        QCOMPARE(ficheros.size(), 4);
        // The handle that already reads like the file name keeps it, though it is the second row,
        // and the other takes the number. Inside, each speaker keeps the original spelling.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34 600-111.txt"))), QByteArray("[03/01/2024 19:40] +34 600-111: m2"));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/+34 600-111 (2).txt"))), QByteArray("[03/01/2024 19:40] +34 600/111: m1"));
        for (const QString &f : ficheros) {
            // 255 bytes including the extension, measured in UTF-8, which is how the name reaches
            // the disk.
            QVERIFY2(f.toUtf8().size() <= 255, qPrintable(f));
            QVERIFY(f.endsWith(QStringLiteral(".txt")));
            // Cut where a character ends: the name reads back as it was written.
            QCOMPARE(QString::fromUtf8(f.toUtf8()), f);
        }
        // ".txt" takes 4 of the 255 bytes and leaves 251. 83 characters of three bytes are 249,
        // and one more would be 252. For the emoji, 13 families of 18 bytes are 234 and a
        // fourteenth would make 252, hence the 13 * 8 units in the next check.
        QVERIFY(ficheros.contains(QString(83, QChar(0x4e2d)) + QStringLiteral(".txt")));
        // Each family of emoji is one character: none is split.
        QVERIFY(ficheros.contains(emoji.left(13 * 8) + QStringLiteral(".txt")));
    }

    // Two stores by one name: the one at the path iOS uses for the app wins,
    // whatever order the folder listing gives.
    void dosBasesConElMismoNombre_data()
    {
        // buena is the store that must be read and otra the one to pass over. The expected file
        // exists just when the right one was chosen.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("buena");
        QTest::addColumn<QString>("otra");
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("resumen");
        // Both stores lie in the same group folder, the wrong one deeper. It has tables but no
        // notes, so choosing it would give no summary at all.
        QTest::newRow("notas") << "notas" << "AppDomainGroup-group.com.apple.notes/NoteStore.sqlite"
                               << "AppDomainGroup-group.com.apple.notes/Accounts/LocalAccount/NoteStore.sqlite"
                               << "Notas.txt" << "Notas: 1 (Notas.txt)";
        // Here both stores hold one chat each, so the count alone could not tell them apart; the
        // name of the chat file does.
        QTest::newRow("whatsapp") << "whatsapp"
                                  << "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"
                                  << "AppDomain-net.whatsapp.WhatsApp/Library/ChatStorage.sqlite"
                                  << "WhatsApp/Chats/Ana.txt"
                                  << "WhatsApp: 1 mensaje en 1 chat";
    }

    void dosBasesConElMismoNombre()
    {
        QFETCH(QString, lector);
        QFETCH(QString, buena);
        QFETCH(QString, otra);
        QFETCH(QString, fichero);
        QFETCH(QString, resumen);
        // In both branches the wrong store is created first, so taking the first one made would
        // fail.
        if (lector == QLatin1String("notas")) {
            QVERIFY(CopiaDePrueba::crear(enCopia(otra), CopiaDePrueba::kNotas));
            QVERIFY(CopiaDePrueba::crear(enCopia(buena), con(CopiaDePrueba::kNotas,
                {"INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZTITLE1, ZMODIFICATIONDATE1, ZSNIPPET) VALUES "
                 "(1, 11, 'Compra', 726000000, 'pan')"})));
            QCOMPARE(Extraccion::notas(copia(), datos()), Opcional(resumen));
        } else {
            QVERIFY(CopiaDePrueba::crear(enCopia(otra), con(CopiaDePrueba::kWhatsApp,
                {"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME) VALUES (1, 'Cliente')",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES (1, 1, 726000000, 'pedido')"})));
            QVERIFY(CopiaDePrueba::crear(enCopia(buena), con(CopiaDePrueba::kWhatsApp,
                {"INSERT INTO ZWACHATSESSION (Z_PK, ZPARTNERNAME) VALUES (1, 'Ana')",
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES (1, 1, 726000000, 'hola')"})));
            QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional(resumen));
        }
        // The summary of the WhatsApp row would be the same for either store, which makes this
        // check the one that decides there.
        QVERIFY(QFileInfo::exists(enDatos(fichero)));
    }

    // A folder on the fixed path that is a link leads nowhere out of the backup.
    void carpetasEnlazadas_data()
    {
        // dentro is a path inside the linked folder, chosen so that following the link would find
        // a photo in one row and a recording in the other.
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<QString>("dentro");
        QTest::newRow("WhatsApp") << "WhatsApp" << "Media/x.jpg";
        QTest::newRow("MediaDomain") << "MediaDomain" << "Recordings/x.m4a";
    }

    void carpetasEnlazadas()
    {
        QFETCH(QString, enlace);
        QFETCH(QString, dentro);
        const QString fuera = banco->raiz() + QStringLiteral("/fuera");
        QVERIFY(CopiaDePrueba::fichero(fuera + QLatin1Char('/') + dentro, "secreto"));
        // The folder itself is the link, not a file in it, so checking each file alone would see
        // an ordinary file.
        QVERIFY(QFile::link(fuera, enCopia(enlace)));
        // Both readers run in both rows: neither may take anything by way of the link, whichever
        // of the two it points at.
        QCOMPARE(Extraccion::whatsapp(copia(), datos()), Opcional());
        QCOMPARE(Extraccion::notasDeVoz(copia(), datos()), Opcional());
        QCOMPARE(todoEn(datos()), QStringList());
    }

    // A write-ahead log that cannot be copied is said, and the rest is read.
    void walQueNoSeLee()
    {
        // The call is in the main file, so it can be read without the log.
        const QString ruta = enCopia(QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata"));
        QVERIFY(CopiaDePrueba::crear(ruta, con(CopiaDePrueba::kLlamadas,
                                               {"INSERT INTO ZCALLRECORD VALUES (1, '+34600', 726000000, 1, 12)"})));
        // A named pipe where the log should be: neither copied nor waited on.
        QVERIFY(::mkfifo(QFile::encodeName(ruta + QStringLiteral("-wal")).constData(), 0600) == 0);
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(Extraccion::llamadas(copia(), datos()),
                     Opcional(QStringLiteral("Llamadas: 1 registrada (Llamadas.csv)")));
        }
        // The loss is counted apart as well as told, and the reading still gives its summary.
        QCOMPARE(vigia.basesSinCambios, 1);
        // The test looks at the start of the warning alone, since what follows may depend on the
        // reason.
        QCOMPARE(vigia.avisos.size(), 1);
        QVERIFY2(vigia.avisos.first().startsWith(QStringLiteral("CallHistory.storedata: no pude leer sus últimos cambios")),
                 qPrintable(vigia.avisos.first()));
    }

    // A cancel stops a query that would never end, and a copy.
    void cancelarDentroDeUnaConsulta()
    {
        const QString ruta = enCopia(QStringLiteral("x.db"));
        QVERIFY(CopiaDePrueba::crear(ruta, CopiaDePrueba::kMarcadores));
        Extraccion::Vigia vigia;
        // Unlike in the other tests, this one holds to the end of the function, because the copy
        // at the end must see the same cancel as the query.
        const Extraccion::ConVigia con(vigia);
        // Opened before the cancel is given, so what is stopped is the query and not the opening.
        const BaseDeDatos base = Extraccion::abrirPublico(ruta);
        QVERIFY(base);
        // The thread holds a reference to vigia and so must end before it does. The 200
        // milliseconds let the query get going first.
        std::thread parar([&vigia] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            *vigia.seguir = false;
        });
        // The recursion has no limit and count(*) gives its row at the end, so no row ever reaches
        // the callback. Asking between rows whether to go on would not stop this; the query has to
        // be interrupted from within.
        const qint64 filas = Extraccion::recorrerFilas(
            base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"),
            {}, [](const Extraccion::Fila &) { return true; });
        // Joined before any check: a failed check returns, and destroying a thread that is still
        // joinable ends the whole program.
        parar.join();
        QCOMPARE(filas, 0);
        // The cancel is still in force, so the copy gives up and says so, and it leaves no file
        // under the target's name.
        QVERIFY(!Extraccion::copiarEncima(ruta, enCopia(QStringLiteral("y.db"))));
        QVERIFY(!QFileInfo::exists(enCopia(QStringLiteral("y.db"))));
    }

    // "Mis datos" is the person's alone: its folders 0700, its files 0600.
    void todoPrivado()
    {
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/SMS/sms.db")),
                                     con(CopiaDePrueba::kMensajes,
                                         {"INSERT INTO handle (ROWID, id, service) VALUES (1, 'ana@example.com', 'iMessage')",
                                          "INSERT INTO message (text, handle_id, date) VALUES ('hola', 1, 726000000)"})));
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("WhatsApp/Media/1/a.jpg"))));
        // The source can be read by others, so a copy that took over its permissions would be
        // caught below.
        QVERIFY(QFile::setPermissions(enCopia(QStringLiteral("WhatsApp/Media/1/a.jpg")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(Extraccion::mensajes(copia(), datos()));
        QVERIFY(Extraccion::whatsapp(copia(), datos()));
        // Every right of the group and of others. Masking with this checks that none is given,
        // without asking what the owner may do.
        const auto privado = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Files written by a reader, files copied from the backup and the folders made for both,
        // down to a folder in the middle of a path.
        for (const QString &r : {QStringLiteral("Mensajes"), QStringLiteral("Mensajes/ana@example.com.txt"),
                                 QStringLiteral("WhatsApp"), QStringLiteral("WhatsApp/Fotos y audios/1"),
                                 QStringLiteral("WhatsApp/Fotos y audios/1/a.jpg")}) {
            // Needed before the next check: a file that does not exist reports no permissions and
            // would pass it.
            QVERIFY2(QFileInfo::exists(enDatos(r)), qPrintable(r));
            QVERIFY2(!(QFileInfo(enDatos(r)).permissions() & privado), qPrintable(r));
        }
    }

    // --- Contacts, calls, notes, calendar, reminders, Safari, Health -------

    void otros_data()
    {
        // filas is the whole database, schema and rows together. enElWal holds statements that are
        // to be in the write-ahead log and not in the main file; when it is empty, no log is made.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QStringList>("enElWal");
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("resumen");

        const QStringList nada;
        // One line for each phone or mail address, so the first person takes three, and one with
        // neither still gets a line: six lines, four people. Cells with ";" or a line break go in
        // quotes. The lines go by surname, with the missing one first.
        QTest::newRow("contactos")
            << "contactos" << "AddressBook.sqlitedb"
            << con(CopiaDePrueba::kContactos,
                   {"INSERT INTO ABPerson VALUES (1, 'Ana', 'García', 'Bar;Pepe')",
                    "INSERT INTO ABPerson VALUES (2, 'Ana', 'García', NULL)",
                    "INSERT INTO ABPerson VALUES (3, 'Ana', 'Pérez;Ana', NULL)",
                    "INSERT INTO ABPerson VALUES (4, NULL, NULL, 'Taller' || char(10) || 'Sur')",
                    "INSERT INTO ABMultiValue VALUES (1, 1, 3, 1, '+34600')",
                    "INSERT INTO ABMultiValue VALUES (2, 1, 3, 1, '+34611')",
                    "INSERT INTO ABMultiValue VALUES (3, 1, 4, 1, 'ana@example.com')"})
            << nada << "Contactos.csv"
            << QByteArray("Nombre;Apellidos;Empresa;Tel\xc3\xa9" "fono o correo\n"
                          ";;\"Taller\nSur\";\n"
                          "Ana;Garc\xc3\xad" "a;\"Bar;Pepe\";+34600\n"
                          "Ana;Garc\xc3\xad" "a;\"Bar;Pepe\";+34611\n"
                          "Ana;Garc\xc3\xad" "a;\"Bar;Pepe\";ana@example.com\n"
                          "Ana;Garc\xc3\xad" "a;;\n"
                          "Ana;\"P\xc3\xa9rez;Ana\";;\n")
            // Four people: the two Ana García (one at a bar, one without a
            // company) are two, and so is the workshop without a name.
            << "Contactos: 4 personas (Contactos.csv)";
        // The main file has the table but no people. A reader that ignored the log would find
        // nothing and give no summary.
        QTest::newRow("contactos solo en el wal")
            << "contactos"
            << "AddressBook.sqlitedb" << CopiaDePrueba::kContactos
            << QStringList{"INSERT INTO ABPerson VALUES (1, 'Eva', 'Sanz', NULL)"} << "Contactos.csv"
            << QByteArray("Nombre;Apellidos;Empresa;Tel\xc3\xa9"
                          "fono o correo\nEva;Sanz;;\n")
            << "Contactos: 1 persona (Contactos.csv)";
        // The newest call is first, and the one dated 0 is last with an empty date. A duration
        // loses its decimals, 12.9 becoming 12, and NULL or a text such as 'abc' gives 0. Without
        // a direction the call counts as incoming.
        QTest::newRow("llamadas")
            << "llamadas" << "CallHistory.storedata"
            << con(CopiaDePrueba::kLlamadas,
                   {"INSERT INTO ZCALLRECORD VALUES (1, '+34600', 726000000, 1, 12.9)",
                    "INSERT INTO ZCALLRECORD VALUES (2, NULL, 741600000, NULL, NULL)",
                    "INSERT INTO ZCALLRECORD VALUES (3, 'a;b' || char(10) || 'c', 0, 0, 'abc')"})
            << nada << "Llamadas.csv"
            << QByteArray("N\xc3\xbamero;Fecha;Sentido;Duraci\xc3\xb3n (segundos)\n"
                          ";02/07/2024 10:00;Entrante;0\n"
                          "+34600;03/01/2024 19:40;Saliente;12\n"
                          "\"a;b\nc\";;Entrante;0\n")
            << "Llamadas: 3 registradas (Llamadas.csv)";
        // Newest first, and a note without a title is left out of file and count. A line of the
        // body that starts like a heading gets a blank before it, so in the file just real
        // headings begin with those two strokes.
        QTest::newRow("notas")
            << "notas" << "NoteStore.sqlite"
            << con(CopiaDePrueba::kNotas,
                   {"INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZSNIPPET) VALUES (1, 'Compra', 726000000, 'pan' || char(10) || '── leche')",
                    "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZSNIPPET) VALUES (2, 'Viaje', 741600000, NULL)",
                    "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZSNIPPET) VALUES (3, NULL, 741600001, 'sin título')"})
            << nada << "Notas.txt"
            << QByteArray("TUS NOTAS\n\n"
                          "\xe2\x94\x80\xe2\x94\x80 Viaje  (02/07/2024 10:00)\n\n\n"
                          "\xe2\x94\x80\xe2\x94\x80 Compra  (03/01/2024 19:40)\npan\n \xe2\x94\x80\xe2\x94\x80 leche\n\n")
            << "Notas: 2 (Notas.txt)";
        // No row says what it is, so the due date tells: the third has one, along with a start
        // date, and is not an appointment. The later appointment comes first, and a missing end
        // leaves its cell empty. Place is empty in both.
        QTest::newRow("calendario")
            << "calendario" << "Calendar.sqlitedb"
            << con(CopiaDePrueba::kCalendario,
                   {"INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (1, 'Cena;' || char(10) || 'viernes', 741600000, 741603600, NULL, NULL)",
                    "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (2, 'Dentista', 726000000, NULL, NULL, NULL)",
                    "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (3, NULL, 726000000, NULL, 726000000, NULL)"})
            << nada << "Calendario.csv"
            << QByteArray("T\xc3\xadtulo;Empieza;Termina;D\xc3\xb3nde\n"
                          "\"Cena;\nviernes\";02/07/2024 10:00;02/07/2024 11:00;\n"
                          "Dentista;03/01/2024 19:40;;\n")
            << "Calendario: 2 citas (Calendario.csv)";
        // A completion date marks a reminder as done. They go from the latest due date to the
        // earliest, with the undated one last. The third has no title but does have a date, one
        // second after the start of 2001, and is kept.
        QTest::newRow("recordatorios")
            << "recordatorios" << "Calendar.sqlitedb"
            << con(CopiaDePrueba::kCalendario,
                   {"INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (1, 'Pagar' || char(10) || 'luz', NULL, NULL, 726000000, 726000100)",
                    "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (2, 'ITV', NULL, NULL, 741600000, NULL)",
                    "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (3, NULL, NULL, NULL, 1, NULL)",
                    "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, due_date, completion_date) VALUES (4, 'Sin fecha', NULL, NULL, NULL, 726000100)"})
            << nada << "Recordatorios.txt"
            << QByteArray("TUS RECORDATORIOS\n\n"
                          "[    ] ITV   02/07/2024 10:00\n"
                          "[hecho] Pagar\nluz   03/01/2024 19:40\n"
                          "[    ]    01/01/2001 01:00\n"
                          "[hecho] Sin fecha\n")
            << "Recordatorios: 4 (Recordatorios.txt)";
        // A bookmark without an address is a folder and is neither listed nor counted. One without
        // a title is kept, with an empty line in its place, and comes first in the order by title.
        QTest::newRow("safari, solo marcadores")
            << "safari" << "Bookmarks.db"
            << con(CopiaDePrueba::kMarcadores,
                   {"INSERT INTO bookmarks VALUES (1, 'Zeta', 'https://z.example')",
                    "INSERT INTO bookmarks VALUES (2, 'Alfa', 'https://a.example')",
                    "INSERT INTO bookmarks VALUES (3, 'Carpeta', NULL)",
                    "INSERT INTO bookmarks VALUES (4, NULL, 'https://n.example')"})
            << nada << "Safari - marcadores.txt"
            << QByteArray("TUS MARCADORES DE SAFARI\n\n"
                          "\n    https://n.example\n\n"
                          "Alfa\n    https://a.example\n\n"
                          "Zeta\n    https://z.example\n\n")
            << "Safari: 3 marcadores";
        // One address visited twice gives two lines, the newest first, each with the title of that
        // visit. The address holds ";", so it is quoted on both lines.
        QTest::newRow("safari, historial")
            << "safari" << "History.db"
            << con(CopiaDePrueba::kHistorial,
                   {"INSERT INTO history_items VALUES (1, 'https://a.example/?q=1;2')",
                    "INSERT INTO history_visits VALUES (1, 1, 726000000, 'Uno;' || char(10) || 'dos')",
                    "INSERT INTO history_visits VALUES (2, 1, 741600000, NULL)"})
            << nada << "Safari - historial.csv"
            << QByteArray("Fecha;T\xc3\xadtulo;Direcci\xc3\xb3n\n"
                          "02/07/2024 10:00;;\"https://a.example/?q=1;2\"\n"
                          "03/01/2024 19:40;\"Uno;\ndos\";\"https://a.example/?q=1;2\"\n")
            << "Safari: historial (2 visitas)";
        // The samples are grouped by type, with how many there are and the first and last time:
        // the three of type 7 give one line whose middle sample does not show. Type 10 has no name
        // of its own, so it is written with its number.
        QTest::newRow("salud")
            << "salud" << "healthdb_secure.sqlite"
            << con(CopiaDePrueba::kSalud,
                   {"INSERT INTO samples VALUES (1, 726000000, NULL, 7)",
                    "INSERT INTO samples VALUES (2, 741600000, NULL, 7)",
                    "INSERT INTO samples VALUES (3, 726000060, NULL, 7)",
                    "INSERT INTO samples VALUES (4, 726000000, NULL, 10)",
                    "INSERT INTO samples VALUES (5, 741600000, NULL, 63)",
                    "INSERT INTO samples VALUES (6, 726000000, NULL, 63)"})
            << nada << "Salud.csv"
            << QByteArray("Qu\xc3\xa9;Cu\xc3\xa1ntas mediciones;Desde;Hasta\n"
                          "Pasos;3;03/01/2024 19:40;02/07/2024 10:00\n"
                          "Sue\xc3\xb1o;2;03/01/2024 19:40;02/07/2024 10:00\n"
                          "Tipo 10;1;03/01/2024 19:40;03/01/2024 19:40\n")
            << "Salud: 3 tipos de medición (Salud.csv)";
    }

    // Calendar.sqlitedb keeps appointments and reminders in one table:
    // reminders are listed apart, with their due date when they have one, and
    // never as appointments without dates.
    void recordatoriosAparte()
    {
        // In these rows entity_type 2 is an appointment and 3 a reminder. The last one has a start
        // date but no due date: it must stay out of the calendar, and its start must not be shown
        // as if it were due.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
            con(CopiaDePrueba::kCalendario,
                {"INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, entity_type, due_date, completion_date) "
                 "VALUES (1, 'Dentista', 726000000, 726003600, 2, NULL, NULL), "
                 "(2, 'Llamar al banco', NULL, NULL, 3, NULL, NULL), "
                 "(3, 'Pagar luz', NULL, NULL, 3, 741600000, NULL), "
                 "(4, 'Comprar pan', 726000000, NULL, 3, NULL, 726000100)"})));
        // One of four rows is an appointment. Both readers run over the same database, one after
        // the other, and together they account for the four.
        QCOMPARE(Extraccion::calendario(copia(), datos()), Opcional(QStringLiteral("Calendario: 1 cita (Calendario.csv)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Calendario.csv"))),
                 QByteArray("T\xc3\xadtulo;Empieza;Termina;D\xc3\xb3nde\nDentista;03/01/2024 19:40;03/01/2024 20:40;\n"));
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 3 (Recordatorios.txt)")));
        // The dated reminder is first. The two without a date follow in the order of their titles,
        // done or not.
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))),
                 QByteArray("TUS RECORDATORIOS\n\n"
                            "[    ] Pagar luz   02/07/2024 10:00\n"
                            "[hecho] Comprar pan\n"
                            "[    ] Llamar al banco\n"));
    }

    // Since iOS 13 reminders live in the Reminders app's own stores, one per
    // account: every store is read (what is marked for deletion is not), with
    // its notes, and the calendar's old rows are left out once they exist.
    void recordatoriosDeIOS13()
    {
        // The folder inside the app's group where the stores lie, one file for each account. The
        // same constant serves the two stores that count.
        const QString carpeta = QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores/");
        // Of the four reminders, one is marked for deletion. Another has empty notes, which must
        // not leave an indented blank line.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(carpeta + QStringLiteral("Data-2F0C5E1A-7B3D-4C2E-9A51-0D6B8E4F3A21.sqlite")),
            con(CopiaDePrueba::kRecordatorios,
                {"INSERT INTO ZREMCDBASELIST (Z_PK, Z_ENT, ZMARKEDFORDELETION, ZNAME) VALUES (1, 21, 0, 'Casa')",
                 "INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZCOMPLETIONDATE, ZDUEDATE, ZNOTES, ZTITLE) "
                 "VALUES (1, 33, 0, 0, 1, NULL, 741600000, 'Cuenta 1234' || char(10) || 'antes del 5', 'Pagar la luz'), "
                 "(2, 33, 1, 0, 1, 726000100, NULL, NULL, 'Comprar pan'), "
                 "(3, 33, 0, 1, 1, NULL, 741700000, NULL, 'Borrado'), "
                 "(4, 33, 0, 0, 1, NULL, NULL, '', 'Llamar a Ana')"})));
        // This store has no lists at all and its reminder names none, so a reminder must not
        // depend on having a list.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(carpeta + QStringLiteral("Data-local.sqlite")),
            con(CopiaDePrueba::kRecordatorios,
                {"INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZDUEDATE, ZTITLE) "
                 "VALUES (1, 33, 0, 0, 750000000, 'ITV')"})));
        // A store of another app group with the same name is not the Reminders app's.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("AppDomainGroup-group.com.example.otra/Container_v1/Stores/Data-local.sqlite")),
            con(CopiaDePrueba::kRecordatorios,
                {"INSERT INTO ZREMCDREMINDER (Z_PK, ZTITLE) VALUES (1, 'Ajeno')"})));
        // The calendar has a reminder too, with a date, so it would show clearly if both sources
        // were added together.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
            con(CopiaDePrueba::kCalendario,
                {"INSERT INTO CalendarItem (ROWID, summary, entity_type, due_date) VALUES (1, 'Viejo', 3, 700000000)"})));
        // Three from the first store and one from the second. The deleted one, the other app's and
        // the calendar's stay out.
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 4 (Recordatorios.txt)")));
        // The two stores are merged and sorted as one: the later due date is from the second
        // store. Notes go under their reminder with four blanks before each line, so a note of two
        // lines stays together.
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))),
                 QByteArray("TUS RECORDATORIOS\n\n"
                            "[    ] ITV   07/10/2024 15:20\n"
                            "[    ] Pagar la luz   02/07/2024 10:00\n"
                            "    Cuenta 1234\n"
                            "    antes del 5\n"
                            "[hecho] Comprar pan\n"
                            "[    ] Llamar a Ana\n"));
    }

    // A store that cannot be read is said, and the others still count; with
    // none readable the calendar of an older backup is what is left.
    void recordatoriosConUnAlmacenRoto()
    {
        const QString carpeta = QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores/");
        // The only store of the Reminders app cannot be read, so having such a file is not enough
        // to set the calendar aside.
        QVERIFY(CopiaDePrueba::fichero(enCopia(carpeta + QStringLiteral("Data-A.sqlite")), QByteArray(4096, 'x')));
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
            con(CopiaDePrueba::kCalendario,
                {"INSERT INTO CalendarItem (ROWID, summary, entity_type, due_date) VALUES (1, 'De antes', 3, 741600000)"})));
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                     Opcional(QStringLiteral("Recordatorios: 1 (Recordatorios.txt)")));
        }
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))),
                 QByteArray("TUS RECORDATORIOS\n\n[    ] De antes   02/07/2024 10:00\n"));
        // The warning has to name the broken store; its exact wording is not fixed here.
        QVERIFY2(vigia.avisos.join(QLatin1Char('\n')).contains(QLatin1String("Data-A.sqlite")), qPrintable(vigia.avisos.join(QLatin1Char('\n'))));

        // A second store that can be read now stands beside the broken one. That is enough for the
        // calendar's reminder to be left out. ZCOMPLETED marks this one as done, although it has
        // no completion date.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(carpeta + QStringLiteral("Data-B.sqlite")),
            con(CopiaDePrueba::kRecordatorios,
                {"INSERT INTO ZREMCDREMINDER (Z_PK, ZCOMPLETED, ZMARKEDFORDELETION, ZTITLE) VALUES (1, 1, 0, 'Nuevo')"})));
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 1 (Recordatorios.txt)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))), QByteArray("TUS RECORDATORIOS\n\n[hecho] Nuevo\n"));
    }

    // An all-day reminder is kept at 00:00 UTC of its day and shows that day
    // alone, the same in every time zone; a timed one shows its local time.
    // Both kinds of store iOS has used: the Reminders app's own (ZALLDAY) and
    // the calendar of older backups (due_all_day, its due date floating).
    void recordatoriosDeTodoElDia_data()
    {
        QTest::addColumn<QByteArray>("zona");
        QTest::addColumn<bool>("almacenPropio");
        QTest::addColumn<QByteArray>("esperado");
        // 764121600: 20/03/2025 00:00 UTC; 764150400: 20/03/2025 08:00 UTC.
        const QByteArray madrid("TUS RECORDATORIOS\n\n[    ] Dentista   20/03/2025 09:00\n[    ] Renovar el DNI   20/03/2025\n");
        const QByteArray mexico("TUS RECORDATORIOS\n\n[    ] Dentista   20/03/2025 02:00\n[    ] Renovar el DNI   20/03/2025\n");
        // Two zones by two kinds of store. For each zone the expected text is the same whichever
        // store it comes from.
        QTest::newRow("almacén, Madrid") << QByteArray("Europe/Madrid") << true << madrid;
        QTest::newRow("almacén, Ciudad de México") << QByteArray("America/Mexico_City") << true << mexico;
        QTest::newRow("calendario, Madrid") << QByteArray("Europe/Madrid") << false << madrid;
        QTest::newRow("calendario, Ciudad de México") << QByteArray("America/Mexico_City") << false << mexico;
    }

    void recordatoriosDeTodoElDia()
    {
        QFETCH(QByteArray, zona);
        QFETCH(bool, almacenPropio);
        QFETCH(QByteArray, esperado);
        // Setting the variable is not enough by itself: tzset makes the C library read it again.
        qputenv("TZ", zona);
        tzset();
        // Restores the zone however the test ends. A failed check returns from the function, and
        // without the guard the following tests would run in Mexico's time and fail for no reason
        // of their own.
        const auto deMadrid = qScopeGuard([] { CopiaDePrueba::horaDeMadrid(); });
        if (almacenPropio) {
            QVERIFY(CopiaDePrueba::crear(
                enCopia(QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores/Data-local.sqlite")),
                con(CopiaDePrueba::kRecordatorios,
                    {"INSERT INTO ZREMCDBASELIST (Z_PK, Z_ENT, ZMARKEDFORDELETION, ZNAME) VALUES (1, 21, 0, 'Recordatorios')",
                     "INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZALLDAY, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZTIMEZONE, ZTITLE) "
                     "VALUES (1, 33, 1, 0, 0, 1, 764121600, NULL, 'Renovar el DNI'), "
                     "(2, 33, 0, 0, 0, 1, 764150400, 'Europe/Madrid', 'Dentista')"})));
        } else {
            // all_day is 0 in both rows and due_all_day is what differs, so it is the second that
            // says whether the due date has a time.
            QVERIFY(CopiaDePrueba::crear(
                enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
                con(CopiaDePrueba::kCalendario,
                    {"INSERT INTO CalendarItem (ROWID, summary, all_day, entity_type, due_date, due_tz, due_all_day) "
                     "VALUES (1, 'Renovar el DNI', 0, 3, 764121600, '_float', 1), "
                     "(2, 'Dentista', 0, 3, 764150400, 'Europe/Madrid', 0)"})));
        }
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 2 (Recordatorios.txt)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))), esperado);
    }

    // An all-day appointment is its days wherever the computer is: iOS keeps
    // it from midnight UTC to one second before the midnight after its last
    // day, and some calendars end it at that midnight itself.
    void citasDeTodoElDia_data()
    {
        QTest::addColumn<QByteArray>("zona");
        QTest::addColumn<QByteArray>("esperado");
        // 764121600: 20/03/2025 00:00 UTC; 764150400: 20/03/2025 08:00 UTC.
        const QByteArray cabecera("T\xc3\xadtulo;Empieza;Termina;D\xc3\xb3nde\n");
        // The three days of the appointments do not move between the zones, and just the timed one
        // does. The latest start is first, as in the other calendar tests.
        QTest::newRow("Madrid") << QByteArray("Europe/Madrid")
                                << cabecera + "Dentista;20/03/2025 09:00;20/03/2025 10:00;\n"
                                              "Congreso;20/03/2025;21/03/2025;\nSan José;19/03/2025;19/03/2025;\n";
        QTest::newRow("Ciudad de México") << QByteArray("America/Mexico_City")
                                          << cabecera + "Dentista;20/03/2025 02:00;20/03/2025 03:00;\n"
                                                        "Congreso;20/03/2025;21/03/2025;\nSan José;19/03/2025;19/03/2025;\n";
    }

    void citasDeTodoElDia()
    {
        QFETCH(QByteArray, zona);
        QFETCH(QByteArray, esperado);
        // As in the reminders above, the process changes zone for this row and the guard puts
        // Madrid back.
        qputenv("TZ", zona);
        tzset();
        const auto deMadrid = qScopeGuard([] { CopiaDePrueba::horaDeMadrid(); });
        // The first goes from midnight of the 19th to 764121599, a second before the 20th, and
        // ends on the 19th. The second ends at 764294400, exactly two days after its start, which
        // is midnight of the 22nd; its last day is the 21st. The end is therefore not simply the
        // day its moment falls on.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
            con(CopiaDePrueba::kCalendario,
                {"INSERT INTO CalendarItem (ROWID, summary, start_date, start_tz, end_date, all_day, entity_type) "
                 "VALUES (1, 'San José', 764035200, '_float', 764121599, 1, 2), "
                 "(2, 'Congreso', 764121600, '_float', 764294400, 1, 2), "
                 "(3, 'Dentista', 764150400, 'Europe/Madrid', 764154000, 0, 2)"})));
        QCOMPARE(Extraccion::calendario(copia(), datos()), Opcional(QStringLiteral("Calendario: 3 citas (Calendario.csv)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Calendario.csv"))), esperado);
    }

    // A reminders store can be there and hold nothing (an account whose
    // reminders were never moved out of the calendar, or only what is marked
    // for deletion): the calendar's reminders then come out. A reminder of a
    // list marked for deletion counts as deleted.
    void recordatoriosDelCalendarioSiElAlmacenNoDaNinguno_data()
    {
        // The statements are added to a whole schema, so in each row the store can be read and has
        // its tables; it just yields no reminder.
        QTest::addColumn<QStringList>("almacen");
        QTest::newRow("vacío") << QStringList();
        QTest::newRow("solo un recordatorio borrado")
            << QStringList{"INSERT INTO ZREMCDBASELIST (Z_PK, Z_ENT, ZMARKEDFORDELETION, ZNAME) VALUES (1, 21, 0, 'Casa')",
                           "INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZTITLE) "
                           "VALUES (1, 33, 0, 1, 1, 'Borrado')"};
        // The reminder itself is not marked, only its list is, so looking at the reminder's own
        // column would let it through.
        QTest::newRow("en una lista borrada")
            << QStringList{"INSERT INTO ZREMCDBASELIST (Z_PK, Z_ENT, ZMARKEDFORDELETION, ZNAME) VALUES (1, 21, 1, 'Vieja')",
                           "INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZTITLE) "
                           "VALUES (1, 33, 0, 0, 1, 'De la lista borrada')"};
    }

    void recordatoriosDelCalendarioSiElAlmacenNoDaNinguno()
    {
        QFETCH(QStringList, almacen);
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores/Data-local.sqlite")),
            con(CopiaDePrueba::kRecordatorios, almacen)));
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
            con(CopiaDePrueba::kCalendario,
                {"INSERT INTO CalendarItem (ROWID, summary, entity_type, due_date) VALUES (1, 'Pagar la luz', 3, 741600000)"})));
        // One reminder, the calendar's. The choice between the two sources goes by what the store
        // yields, not by the file being there.
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 1 (Recordatorios.txt)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))),
                 QByteArray("TUS RECORDATORIOS\n\n[    ] Pagar la luz   02/07/2024 10:00\n"));
    }

    // Beside a live list, a reminder of a list marked for deletion is left out.
    void recordatoriosDeUnaListaBorrada()
    {
        // One reminder in a live list, one in a deleted list and one in none. The last must stay:
        // treating a missing list like a deleted one would lose it.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("AppDomainGroup-group.com.apple.reminders/Container_v1/Stores/Data-local.sqlite")),
            con(CopiaDePrueba::kRecordatorios,
                {"INSERT INTO ZREMCDBASELIST (Z_PK, Z_ENT, ZMARKEDFORDELETION, ZNAME) VALUES (1, 21, 0, 'Casa'), (2, 21, 1, 'Vieja')",
                 "INSERT INTO ZREMCDREMINDER (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZTITLE) "
                 "VALUES (1, 33, 0, 0, 1, 'Regar'), (2, 33, 0, 0, 2, 'De la lista borrada'), (3, 33, 0, 0, NULL, 'Suelto')"})));
        QCOMPARE(Extraccion::recordatorios(copia(), datos()),
                 Opcional(QStringLiteral("Recordatorios: 2 (Recordatorios.txt)")));
        QCOMPARE(leer(enDatos(QStringLiteral("Recordatorios.txt"))),
                 QByteArray("TUS RECORDATORIOS\n\n[    ] Regar\n[    ] Suelto\n"));
    }

    // The cells of the extraction's own CSV files are kept from running as
    // formulas; a phone number or a date stays as it is.
    void csvSinFormulas()
    {
        // Each cell starts with a character that a spreadsheet may take as the beginning of a
        // formula. The two phone values both start with "+", but just the second has more than a
        // number in it.
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/AddressBook/AddressBook.sqlitedb")),
            con(CopiaDePrueba::kContactos,
                {"INSERT INTO ABPerson VALUES (1, '=HYPERLINK(\"http://x\")', '@Gil', '-Taller')",
                 "INSERT INTO ABPerson VALUES (2, 'Ana', 'Zeta', NULL)",
                 "INSERT INTO ABMultiValue VALUES (1, 1, 3, 1, '+34 600 111 222')",
                 "INSERT INTO ABMultiValue VALUES (2, 2, 3, 1, '+cmd|x')"})));
        QVERIFY(Extraccion::contactos(copia(), datos()));
        // An apostrophe goes before the cell, and quoting comes after it: the first name holds
        // quotes, so these are doubled and the whole, apostrophe included, is put in quotes. The
        // real phone number is left alone.
        QCOMPARE(leer(enDatos(QStringLiteral("Contactos.csv"))),
                 QByteArray("Nombre;Apellidos;Empresa;Tel\xc3\xa9" "fono o correo\n"
                            "\"'=HYPERLINK(\"\"http://x\"\")\";'@Gil;'-Taller;+34 600 111 222\n"
                            "Ana;Zeta;;'+cmd|x\n"));
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata")),
                                     con(CopiaDePrueba::kLlamadas,
                                         {"INSERT INTO ZCALLRECORD VALUES (1, '+34600', 726000000, 1, 12)",
                                          "INSERT INTO ZCALLRECORD VALUES (2, '@evil', 726000060, 0, 3)"})));
        QVERIFY(Extraccion::llamadas(copia(), datos()));
        // The same rule in the calls: the odd caller gets an apostrophe, while the number with "+"
        // and the dates do not.
        QCOMPARE(leer(enDatos(QStringLiteral("Llamadas.csv"))),
                 QByteArray("N\xc3\xbamero;Fecha;Sentido;Duraci\xc3\xb3n (segundos)\n"
                            "'@evil;03/01/2024 19:41;Entrante;3\n"
                            "+34600;03/01/2024 19:40;Saliente;12\n"));
        // The summary of an appointment is free text too. The calendar's cells go through the same
        // protection.
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("HomeDomain/Library/Calendar/Calendar.sqlitedb")),
                                     con(CopiaDePrueba::kCalendario,
                                         {"INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, entity_type) "
                                          "VALUES (1, '=1+1', 726000000, 726003600, 2)"})));
        QVERIFY(Extraccion::calendario(copia(), datos()));
        QCOMPARE(leer(enDatos(QStringLiteral("Calendario.csv"))),
                 QByteArray("T\xc3\xadtulo;Empieza;Termina;D\xc3\xb3nde\n'=1+1;03/01/2024 19:40;03/01/2024 20:40;\n"));
    }

    // A value holding ";", quotes or line breaks comes back whole wherever the
    // extraction's CSV files are read: the table viewer, the counts and the
    // search.
    void csvSeLeeComoSeEscribio()
    {
        // Values chosen to be hard to read back: one that begins with a quote, one with ";" in the
        // middle, one with a line break, one that is a single quote and one that is a single ";".
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("HomeDomain/Library/AddressBook/AddressBook.sqlitedb")),
            con(CopiaDePrueba::kContactos,
                {"INSERT INTO ABPerson VALUES (1, '\"Pepe\" P\u00e9rez', 'L\u00f3pez; Garc\u00eda', NULL)",
                 "INSERT INTO ABPerson VALUES (2, 'Ana', 'Gil', 'Taller' || char(10) || 'Sur')",
                 "INSERT INTO ABPerson VALUES (3, 'Eva', 'Sanz', '\"')",
                 "INSERT INTO ABMultiValue VALUES (1, 1, 3, 1, '+34 600 111 222')",
                 "INSERT INTO ABMultiValue VALUES (2, 2, 4, 1, 'ana@example.com')",
                 "INSERT INTO ABMultiValue VALUES (3, 3, 4, 1, ';')"})));
        QVERIFY(Extraccion::contactos(copia(), datos()));
        const QString fichero = enDatos(CarpetaDatos::kContactos);

        // The viewer's parser reads the file the reader wrote, so the two are checked against each
        // other and not against a text written by hand.
        const TablaCsv tabla = TablaCsv::leer(QString::fromUtf8(leer(fichero)));
        QCOMPARE(tabla.cabecera, (QStringList{"Nombre", "Apellidos", "Empresa", "Tel\u00e9fono o correo"}));
        // The original values, free of the quoting, in the order of the surnames. A person without
        // a company has an empty cell, not one cell fewer.
        const QList<QStringList> esperadas = {
            {"Ana", "Gil", "Taller\nSur", "ana@example.com"},
            {"\"Pepe\" P\u00e9rez", "L\u00f3pez; Garc\u00eda", "", "+34 600 111 222"},
            {"Eva", "Sanz", "\"", ";"},
        };
        QCOMPARE(tabla.filas, esperadas);
        // The file has five line breaks, one of them inside a cell. Counting lines less the
        // heading would give four people instead of three.
        QCOMPARE(CuentaDatos::filas(datos(), CarpetaDatos::kContactos), 3);

        // The query is in small letters and the cell in capitals and small, and it goes across the
        // ";", so it is found only if the cell was read whole.
        const QList<ResultadoGlobal> hallados = BuscadorGlobal::buscarEn(QStringLiteral("l\u00f3pez; garc\u00eda"), datos(), QString());
        QCOMPARE(hallados.size(), 1);
        QCOMPARE(hallados.first().titulo, QStringLiteral("\"Pepe\" P\u00e9rez"));
        // The extract joins the cells of the row with a middle dot and skips the empty one,
        // without the quotes or separators of the file.
        QCOMPARE(hallados.first().extracto,
                 QStringLiteral("\"Pepe\" P\u00e9rez \u00b7 L\u00f3pez; Garc\u00eda \u00b7 +34 600 111 222"));
        const QList<ResultadoGlobal> taller = BuscadorGlobal::buscarEn(QStringLiteral("Taller"), datos(), QString());
        QCOMPARE(taller.size(), 1);
        // The line break inside the cell is kept in the extract.
        QCOMPARE(taller.first().extracto, QStringLiteral("Ana \u00b7 Gil \u00b7 Taller\nSur \u00b7 ana@example.com"));
    }

    void otros()
    {
        QFETCH(QString, lector);
        QFETCH(QString, base);
        QFETCH(QStringList, filas);
        QFETCH(QStringList, enElWal);
        QFETCH(QString, fichero);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, resumen);
        // The databases lie right under HomeDomain/Library, not in the app's own folder, so in
        // these rows they are found by file name.
        const QString ruta = enCopia(QStringLiteral("HomeDomain/Library/") + base);
        // With a log, the reader must use it without altering it. If the original were opened in
        // place, SQLite could merge the log into the main file and empty it, which is what the
        // last check looks for.
        if (enElWal.isEmpty())
            QVERIFY(CopiaDePrueba::crear(ruta, filas));
        else
            QVERIFY(CopiaDePrueba::crearConWal(ruta, filas, enElWal));
        QCOMPARE(porNombre().value(lector)(copia(), datos()), Opcional(resumen));
        // The whole of "Mis datos" is listed, not just the expected file, so a reader that left
        // anything else behind would fail.
        QCOMPARE(todoEn(datos()), QStringList{fichero});
        QCOMPARE(leer(enDatos(fichero)), contenido);
        // The unpacked database was read, never changed.
        if (!enElWal.isEmpty())
            QVERIFY(QFileInfo(ruta + QStringLiteral("-wal")).size() > 0);
    }

    void otrosSinDatosNoTocanNada_data()
    {
        // Four ways of having nothing to write: rows that do not qualify, tables without rows, a
        // table that is missing and no database at all. In the last the base name is empty and the
        // test creates none.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("fichero");
        QTest::newRow("notas sin título") << "notas" << "NoteStore.sqlite"
                                          << con(CopiaDePrueba::kNotas, {"INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZSNIPPET) VALUES (1, NULL, 1, 'x')"})
                                          << "Notas.txt";
        QTest::newRow("contactos vacíos") << "contactos" << "AddressBook.sqlitedb" << CopiaDePrueba::kContactos
                                          << "Contactos.csv";
        QTest::newRow("tabla que falta") << "salud" << "healthdb_secure.sqlite" << QStringList{"CREATE TABLE otra (x)"}
                                         << "Salud.csv";
        QTest::newRow("sin base") << "llamadas" << "" << QStringList() << "Llamadas.csv";
    }

    void otrosSinDatosNoTocanNada()
    {
        QFETCH(QString, lector);
        QFETCH(QString, base);
        QFETCH(QStringList, filas);
        QFETCH(QString, fichero);
        if (!base.isEmpty())
            QVERIFY(CopiaDePrueba::crear(enCopia(base), filas));
        // An earlier extraction may have left a good file under this name. Writing an empty one in
        // its place would lose it, so it has to stay as it was.
        QVERIFY(CopiaDePrueba::fichero(enDatos(fichero), "de antes"));
        QCOMPARE(porNombre().value(lector)(copia(), datos()), Opcional());
        QCOMPARE(leer(enDatos(fichero)), QByteArray("de antes"));
    }

    void historialHasta5000()
    {
        QStringList filas = CopiaDePrueba::kHistorial;
        filas << "INSERT INTO history_items VALUES (1, 'https://a.example')";
        // 7000 visits to one address, one second apart, made by a single statement with a counter
        // that calls itself.
        filas << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7000) "
                 "INSERT INTO history_visits (history_item, visit_time, title) SELECT 1, 726000000 + i, 't' FROM n";
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("History.db")), filas));
        // The summary says 5000, what was written, not the 7000 the database holds.
        QCOMPARE(Extraccion::safari(copia(), datos()), Opcional(QStringLiteral("Safari: historial (5000 visitas)")));
        // 5000 visits and the heading, each ended by a line break, and no title holds one.
        QCOMPARE(leer(enDatos(CarpetaDatos::kHistorial)).count('\n'), 5001);
    }

    void escrituraFallidaNoCuenta_data()
    {
        // One reader that writes CSV and one that writes plain text, each with data that would
        // otherwise give a summary.
        QTest::addColumn<QString>("lector");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("fichero");
        QTest::newRow("contactos") << "contactos" << "AddressBook.sqlitedb"
                                   << con(CopiaDePrueba::kContactos, {"INSERT INTO ABPerson VALUES (1, 'Eva', NULL, NULL)"})
                                   << "Contactos.csv";
        QTest::newRow("safari") << "safari" << "Bookmarks.db"
                                << con(CopiaDePrueba::kMarcadores, {"INSERT INTO bookmarks VALUES (1, 'a', 'https://a')"})
                                << "Safari - marcadores.txt";
    }

    // A folder in the place of the file: nothing written, nothing claimed.
    void escrituraFallidaNoCuenta()
    {
        QFETCH(QString, lector);
        QFETCH(QString, base);
        QFETCH(QStringList, filas);
        QFETCH(QString, fichero);
        QVERIFY(CopiaDePrueba::crear(enCopia(base), filas));
        // A folder with the file's own name is an obstacle that holds for any user, while removed
        // permissions would not stop one with all rights.
        QVERIFY(QDir().mkpath(enDatos(fichero)));
        QCOMPARE(porNombre().value(lector)(copia(), datos()), Opcional());
    }

    // Something of the person's under a chat's name (here a folder) stays as
    // it is; the chat is written beside it under the next free name.
    void chatConElNombreDeAlgoAjeno()
    {
        QVERIFY(CopiaDePrueba::crear(
            enCopia(QStringLiteral("sms.db")),
            con(CopiaDePrueba::kMensajes, {"INSERT INTO handle (ROWID, id, service) VALUES (1, 'ana', 'SMS'), (2, 'luis', 'SMS')",
                                           "INSERT INTO message (text, handle_id, date) VALUES ('a', 1, 1), ('b', 2, 1), ('c', 2, 2)"})));
        // Putting a file inside makes luis.txt a folder that is not empty, so it can neither be
        // written to nor replaced without losing something.
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/luis.txt/mío")), "mío"));
        QCOMPARE(Extraccion::mensajes(copia(), datos()),
                 Opcional(QStringLiteral("Mensajes: 3 en 2 conversaciones (carpeta Mensajes)")));
        // Both conversations count, the moved one too. "luis (2).txt" sorts before "luis.txt/"
        // because a blank comes before a dot.
        QCOMPARE(todoEn(enDatos(QStringLiteral("Mensajes"))), (QStringList{"ana.txt", "luis (2).txt", "luis.txt/mío"}));
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/luis.txt/mío"))), QByteArray("mío"));
        // The two messages are one second apart and show the same minute. They stay in order, and
        // the speaker has no number: that belongs to the file alone.
        QCOMPARE(leer(enDatos(QStringLiteral("Mensajes/luis (2).txt"))),
                 QByteArray("[01/01/2001 01:00] luis: b\n[01/01/2001 01:00] luis: c"));
    }

    // --- Voice memos and voicemail ------------------------------------------

    void notasDeVoz()
    {
        // Recordings in the older folder and in the app's group folder, with capitals in an
        // extension, a subfolder and one name used twice. The .aac file and the one in the older
        // folder are not expected in the result.
        for (const char *r : {"MediaDomain/Recordings/vieja.m4a", "AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings/A.M4A",
                              "AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings/sub/b.caf",
                              "AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings/c.aac",
                              "AppDomainGroup-group.com.apple.VoiceMemos.shared/Recordings/sub/A.M4A"})
            QVERIFY(CopiaDePrueba::fichero(enCopia(QString::fromUtf8(r))));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Grabadora/de antes.mp3"))));
        // Three recordings are counted but just two new files appear, because the two called A.M4A
        // go to the same name. The person's earlier file of another kind is neither counted nor
        // touched.
        QCOMPARE(Extraccion::notasDeVoz(copia(), datos()),
                 Opcional(QStringLiteral("Grabadora: 3 grabaciones (carpeta Grabadora)")));
        QCOMPARE(todoEn(enDatos(QStringLiteral("Grabadora"))), (QStringList{"A.M4A", "b.caf", "de antes.mp3"}));
    }

    // A folder with no recordings gives no summary, although the target folder has been made by
    // then. When the backup folder itself is missing the answer is the same.
    void notasDeVozSinGrabaciones()
    {
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("Grabadora/nota.txt"))));
        QCOMPARE(Extraccion::notasDeVoz(copia(), datos()), Opcional());
        QVERIFY(QFileInfo(enDatos(QStringLiteral("Grabadora"))).isDir());
        QCOMPARE(Extraccion::notasDeVoz(banco->raiz() + QStringLiteral("/nada"), datos()), Opcional());
    }

    void buzonDeVoz()
    {
        // The middle message has no caller and a date of 0, and no audio of it is in the backup.
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("Library/Voicemail/voicemail.db")),
                                     con(CopiaDePrueba::kBuzon,
                                         {"INSERT INTO voicemail VALUES (1, '+34600', 726000000, 31)",
                                          "INSERT INTO voicemail VALUES (2, NULL, 0, 7)",
                                          "INSERT INTO voicemail VALUES (3, '+34611', 741600000, 2.5)"})));
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("Library/Voicemail/1.amr")), "uno"));
        // The third audio lies in another folder and is still found by its name, the number of the
        // message followed by .amr.
        QVERIFY(CopiaDePrueba::fichero(enCopia(QStringLiteral("otra/3.amr")), "tres"));
        // Messages and audios are counted apart: three in the list, two files saved.
        QCOMPARE(Extraccion::buzonDeVoz(copia(), datos()),
                 Opcional(QStringLiteral("Buzón de voz: 3 mensajes, 2 audios guardados")));
        // In the order of their numbers, not by date, as the undated one in the middle shows.
        // Missing data leave their place empty, a duration keeps its decimals, and each line names
        // its audio, also the one that was not there to copy.
        QCOMPARE(leer(enDatos(QStringLiteral("Buzón de voz/Quién llamó.txt"))),
                 QByteArray("BUZ\xc3\x93N DE VOZ\n\n"
                            "+34600  \xe2\x80\x94  03/01/2024 19:40  (31 segundos)  \xe2\x86\x92  1.amr\n"
                            "  \xe2\x80\x94    (7 segundos)  \xe2\x86\x92  2.amr\n"
                            "+34611  \xe2\x80\x94  02/07/2024 10:00  (2.5 segundos)  \xe2\x86\x92  3.amr\n"));
        QCOMPARE(leer(enDatos(QStringLiteral("Buzón de voz/3.amr"))), QByteArray("tres"));
        QCOMPARE(todoEn(enDatos(QStringLiteral("Buzón de voz"))), (QStringList{"1.amr", "3.amr", "Quién llamó.txt"}));
    }

    // A full disk, or one without room for the folder: each recording, audio
    // and media file that could not be saved is named, with the reason, and
    // the summary claims none of them; no half-written file stays.
    void discoLlenoLoDice_data()
    {
        QTest::addColumn<QString>("lector");
        QTest::addColumn<bool>("sinCarpeta");
        QTest::addColumn<QStringList>("avisos");
        // The text of the error comes from the system, so it is asked for here and not written
        // down; it would differ in another language.
        const QString lleno = QString::fromLocal8Bit(std::strerror(ENOSPC));
        // Recordings are named without their subfolder, as they would have been saved, while
        // WhatsApp's files below keep their path inside Media.
        const QStringList grabaciones{QStringLiteral("No pude guardar 2 grabaciones (%1): «a.m4a», «b.caf».").arg(lleno)};
        // The voicemail reader also writes a list of its own, so it gives a second warning for
        // that file.
        const QStringList buzon{QStringLiteral("No pude guardar 2 audios del buzón de voz (%1): «1.amr», «2.amr».").arg(lleno),
                                QStringLiteral("No pude guardar Buzón de voz/Quién llamó.txt: %1.").arg(lleno)};
        const QStringList medios{
            QStringLiteral("No pude guardar 2 archivos de WhatsApp (%1): «Fotos/a.jpg», «b.opus».").arg(lleno)};
        // Both kinds of lack must give the same warnings: no room for contents, and no room for
        // even the folder.
        for (const bool sinCarpeta : {false, true}) {
            const char *como = sinCarpeta ? "sin sitio para su carpeta" : "disco lleno";
            QTest::addRow("grabaciones, %s", como) << "notasDeVoz" << sinCarpeta << grabaciones;
            QTest::addRow("buzón de voz, %s", como) << "buzonDeVoz" << sinCarpeta << buzon;
            QTest::addRow("WhatsApp, %s", como) << "whatsapp" << sinCarpeta << medios;
        }
    }

    void discoLlenoLoDice()
    {
        QFETCH(QString, lector);
        QFETCH(bool, sinCarpeta);
        QFETCH(QStringList, avisos);
        // All the sources are there in every row and one reader runs, so the warnings must speak
        // of that reader's files alone.
        for (const char *r : {"Grabadora/a.m4a", "Grabadora/sub/b.caf", "Library/Voicemail/1.amr", "otra/2.amr",
                              "WhatsApp/Media/Fotos/a.jpg", "WhatsApp/Media/b.opus"})
            QVERIFY(CopiaDePrueba::fichero(enCopia(QString::fromUtf8(r)), "sonido o foto"));
        QVERIFY(CopiaDePrueba::crear(enCopia(QStringLiteral("Library/Voicemail/voicemail.db")),
                                     con(CopiaDePrueba::kBuzon, {"INSERT INTO voicemail VALUES (1, '+34600', 726000000, 31)",
                                                                 "INSERT INTO voicemail VALUES (2, '+34611', 726000000, 7)"})));
        // The root of the disk is its one file when it has room for no other.
        DiscoPequeno disco(datos(), sinCarpeta ? QStringLiteral("size=1m,nr_inodes=1") : QStringLiteral("size=1m"));
        // Mounting may not be possible where the tests run, so the row is skipped with its reason
        // instead of failing.
        if (!disco.montado())
            QSKIP(qPrintable(disco.porQueNo()));
        // On the other disk there is no need to fill anything, since it cannot take a new file in
        // the first place.
        if (!sinCarpeta)
            QVERIFY(disco.dejarLibres(0));
        // A table of its own, because porNombre lacks the voice memo and voicemail readers.
        const QHash<QString, Extraccion::Lector> lectores = {{QStringLiteral("notasDeVoz"), &Extraccion::notasDeVoz},
                                                             {QStringLiteral("buzonDeVoz"), &Extraccion::buzonDeVoz},
                                                             {QStringLiteral("whatsapp"), &Extraccion::whatsapp}};
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            // Nothing was saved, so there is no summary, not one that speaks of zero files.
            QCOMPARE(lectores.value(lector)(copia(), datos()), Opcional());
        }
        QCOMPARE(vigia.avisos, avisos);
        // Files are written under a temporary name first. One left over would take up room on a
        // disk that has none and could be taken for a real file.
        for (const QString &f : todoEn(datos()))
            QVERIFY2(!QFileInfo(f).fileName().startsWith(QLatin1String(Extraccion::kPrefijoAMedias)), qPrintable(f));
    }

    // --- The conversations page ---------------------------------------------

    void pagina()
    {
        // The files are made by hand, so the page is tested apart from the readers that write
        // them. Names "a" and "A" differ in capitals alone, and the first of them has nothing but
        // empty lines.
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/b.txt")), "[01/02/2024 10:00] b: hola"));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/a.txt")), "\n\n"));
        // A message with characters that HTML must escape, a line that goes on it and a line that
        // starts with "]". The last "a" of the second line is written as \x61 because a plain one
        // would join the escape before it.
        QVERIFY(CopiaDePrueba::fichero(
            enDatos(QStringLiteral("Mensajes/A.txt")),
            "[01/02/2024 10:00] YO: <hola> & adi\xc3\xb3s\ncontin\xc3\xba\x61\n[02/02/2024 11:00] A: ya ] YO: no\n] solo"));
        // Neither this file nor the next gets into the page: the extension must be in small
        // letters, and the contents must be valid UTF-8, which the bytes ff fe are not.
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/notas.TXT")), "[x] x: fuera"));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/roto.txt")), "\xff\xfe"));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Chats/<Z>.txt")), "[1] Z: \"z\""));

        // Four of the six files: "b", "a", "A" and the WhatsApp one. The chat with just empty
        // lines counts and shows its heading with nothing under it.
        QCOMPARE(Extraccion::chatsEnPagina(datos()),
                 Opcional(QStringLiteral("Conversaciones: 4 chats en una página (Mis conversaciones.html)")));
        const QString pagina = QString::fromUtf8(leer(enDatos(QStringLiteral("Mis conversaciones.html"))));
        QVERIFY(pagina.startsWith(QStringLiteral("<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\">\n"
                                                 "<title>Mis conversaciones</title>\n<style>\n")));
        QVERIFY(pagina.contains(QStringLiteral("@media print{.chat{break-inside:avoid}.chat>summary{display:none}}\n")));
        // The page is opened in a browser and is made of other people's texts, so it must hold no
        // script at all.
        QVERIFY(!pagina.contains(QStringLiteral("<script")));
        // Skips the six characters of "<main>", so the comparison below covers all that follows to
        // the end of the page and nothing of its head.
        const QString cuerpo = pagina.mid(pagina.indexOf(QStringLiteral("<main>")) + 6);
        // Class, text and time of a line. The three are filled in one call of arg(), so a "%1"
        // inside a text could not be taken for a place to fill.
        const QString linea = QStringLiteral("<div class=\"linea %1\"><span class=\"burbuja\">%2<span class=\"cuando\">%3"
                                             "</span></span></div>");
        // WhatsApp goes before the messages and, within each, chats go by name with capitals
        // first. The stamp moves from the front of the line to its end. A line that goes on a
        // message has an empty time, and so has the one that starts with "]", which loses that
        // character and the blank after it.
        QCOMPARE(cuerpo,
                 QStringLiteral("<h2>WhatsApp</h2><details class=\"chat\" open><summary>&lt;Z&gt;</summary>")
                     + linea.arg(QString(), QStringLiteral("Z: &quot;z&quot;"), QStringLiteral("1"))
                     + QStringLiteral("</details><h2>Mensajes</h2><details class=\"chat\" open><summary>A</summary>")
                     + linea.arg(QStringLiteral("yo"), QStringLiteral("YO: &lt;hola&gt; &amp; adiós"),
                                 QStringLiteral("01/02/2024 10:00"))
                     + linea.arg(QString(), QStringLiteral("continúa"), QString())
                     + linea.arg(QStringLiteral("yo"), QStringLiteral("A: ya ] YO: no"), QStringLiteral("02/02/2024 11:00"))
                     + linea.arg(QString(), QStringLiteral("solo"), QString())
                     + QStringLiteral("</details><details class=\"chat\" open><summary>a</summary></details>"
                                      "<details class=\"chat\" open><summary>b</summary>")
                     + linea.arg(QString(), QStringLiteral("b: hola"), QStringLiteral("01/02/2024 10:00"))
                     + QStringLiteral("</details></main></body></html>"));
    }

    void paginaGrande()
    {
        // Written a piece at a time, the page is still the very bytes it was
        // when it was made whole: these are those bytes' size and digest.
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/Ana.txt")), chatGrande(1, 30000)));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mensajes/Berta <b>.txt")), chatGrande(2, 20000)));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Chats/Carla.txt")), chatGrande(3, 25000)));
        QCOMPARE(Extraccion::chatsEnPagina(datos()),
                 Opcional(QStringLiteral("Conversaciones: 3 chats en una página (Mis conversaciones.html)")));
        const QByteArray pagina = leer(enDatos(QStringLiteral("Mis conversaciones.html")));
        // The size is checked before the digest because a wrong size already says that something
        // was lost or added. A deliberate change to the page's format or to chatGrande needs both
        // numbers worked out again.
        QCOMPARE(pagina.size(), 5670673);
        QCOMPARE(QCryptographicHash::hash(pagina, QCryptographicHash::Sha256).toHex(),
                 QByteArray("63547517876e8c882b69568cd319186a78b1208b6872b10de60eed610fe46c4e"));
        // The page is the only file at this level, so the temporary one it was written to is gone.
        QCOMPARE(QDir(datos()).entryList(QDir::Files | QDir::Hidden), QStringList{"Mis conversaciones.html"});
    }

    void escritorPorPiezas()
    {
        // A character split between two pieces is whole; a lone half is "?"
        // as when the text is written at once.
        const QString ruta = enDatos(QStringLiteral("x.txt"));
        // Four units in a QString: "a", the two halves of the emoji, and "b". Cutting at 2
        // therefore falls in the middle of the emoji.
        const QString emoji = QStringLiteral("a😀b");
        {
            Extraccion::EscritorPublico e(ruta);
            // The first piece ends in the first half of the emoji, which has to be held until the
            // next piece brings the other.
            e.escribir(QStringView(emoji).left(2));
            e.escribir(QStringView(emoji).mid(2));
            e.escribir(QByteArrayView("|"));
            // The same beginning again, but now nothing follows, so the half that was held has to
            // be settled when the writer finishes.
            e.escribir(QStringView(emoji).left(2));
            // This is what puts the text in its place. A writer that goes out of scope without it
            // leaves the earlier file, as the second block shows.
            QVERIFY(e.terminar());
        }
        QCOMPARE(leer(ruta), QByteArray("a\xf0\x9f\x98\x80" "b|a?"));
        // Compared with Qt's own conversion of the whole text, which also turns a lone half into
        // "?".
        QCOMPARE(leer(ruta), (emoji + QLatin1Char('|') + emoji.left(2)).toUtf8());
        {
            // Dropped before the end: the file stays as it was, nothing beside it.
            Extraccion::EscritorPublico e(ruta);
            e.escribir(QStringView(QStringLiteral("otra cosa")));
        }
        QCOMPARE(leer(ruta), QByteArray("a\xf0\x9f\x98\x80" "b|a?"));
        QCOMPARE(QDir(datos()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.txt"});
    }

    // An empty chat folder gives no page, and the page of an earlier time stays instead of being
    // replaced by an empty one.
    void paginaSinChats()
    {
        QVERIFY(QDir().mkpath(enDatos(QStringLiteral("Mensajes"))));
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("Mis conversaciones.html")), "de antes"));
        QCOMPARE(Extraccion::chatsEnPagina(datos()), Opcional());
        QCOMPARE(leer(enDatos(QStringLiteral("Mis conversaciones.html"))), QByteArray("de antes"));
    }

    // A group without chats leaves no heading behind, so the page does not promise messages that
    // are not there.
    void paginaSoloWhatsApp()
    {
        QVERIFY(CopiaDePrueba::fichero(enDatos(QStringLiteral("WhatsApp/Chats/Ana.txt")), "[1] Ana: x"));
        QVERIFY(Extraccion::chatsEnPagina(datos()));
        const QByteArray pagina = leer(enDatos(QStringLiteral("Mis conversaciones.html")));
        QVERIFY(pagina.contains("<h2>WhatsApp</h2>"));
        QVERIFY(!pagina.contains("<h2>Mensajes</h2>"));
    }

    // --- The folder's formats read back ----------------------------------------

    void ordenPorNombre()
    {
        // "é" written composed and decomposed sorts alike; capitals before small letters.
        QStringList rutas = {"/x/b.txt", "/y/a.txt", "/x/e\u0301.txt", "/x/A.txt", "/x/1.txt", "/x/\u00e9a.txt", "/x/Z.txt"};
        CarpetaDatos::ordenarPorNombre(rutas);
        QCOMPARE(rutas, (QStringList{"/x/1.txt", "/x/A.txt", "/x/Z.txt", "/y/a.txt", "/x/b.txt", "/x/e\u0301.txt",
                                     "/x/\u00e9a.txt"}));
    }

    void ficheroDeChat_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("fichero");
        // The key is a chat's name as the backup gives it, so it can hold anything, path
        // separators included.
        QTest::newRow("barra") << "+34 600/111" << "+34 600-111.txt";
        QTest::newRow("vacía") << "" << ".txt";
        // Two dots alone would mean the folder above; with the extension added they are just an
        // odd name.
        QTest::newRow("puntos") << ".." << "...txt";
        // The dots stay and the separators go. It is the "/" that would lead to another folder, so
        // without it the name stays where it is put.
        QTest::newRow("subida") << "../../etc" << "..-..-etc.txt";
        // The name is joined from parts so that the NUL is plainly a character of it and does not
        // end it.
        QTest::newRow("nulo") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << "a-b.txt";
    }

    void ficheroDeChat()
    {
        QFETCH(QString, clave);
        QFETCH(QString, fichero);
        QCOMPARE(CarpetaDatos::ficheroDeChat(clave), fichero);
        // Put after a folder, the name must still be a file right inside it, whatever the key
        // held.
        QCOMPARE(QFileInfo(QStringLiteral("/m/") + fichero).absolutePath(), QStringLiteral("/m"));
    }

    // A name from the backup as a folder takes it: on a disk that takes
    // every name only "/" and NUL change; on one that takes names as FAT
    // does, FAT's characters, control characters and the trailing dots and
    // blanks FAT would drop, so that no two names end as one. A number goes
    // before the extension, the name's own "%" signs kept.
    void nombreAdmitido_data()
    {
        // Each row gives the name, whether the disk is like FAT, the name it takes and that same
        // name with the number 2.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("fat");
        QTest::addColumn<QString>("admitido");
        QTest::addColumn<QString>("segundo");
        // ":", "?" and "*" are kept where the disk takes them: a name is not changed without need.
        QTest::newRow("ext4") << "a:b?c*.jpg" << false << "a:b?c*.jpg" << "a:b?c* (2).jpg";
        QTest::newRow("ext4, barra") << "a/b" << false << "a-b" << "a-b (2)";
        // Each refused character becomes one "-", and two in a row become two, so the name keeps
        // its length.
        QTest::newRow("fat") << "a:b?c*<d>|e\"f\\g.jpg" << true << "a-b-c--d--e-f-g.jpg" << "a-b-c--d--e-f-g (2).jpg";
        QTest::newRow("fat, control") << QStringLiteral("a\tb\u0001c.m4a") << true << "a-b-c.m4a" << "a-b-c (2).m4a";
        // The last three characters, a dot, a blank and a dot, each become "-". Cutting them off
        // would make this one name with "nota".
        QTest::newRow("fat, punto y blanco al final") << "nota. ." << true << "nota---" << "nota--- (2)";
        QTest::newRow("fat, en medio") << "a. b.jpg" << true << "a. b.jpg" << "a. b (2).jpg";
        // If the number were put in by way of a pattern, the "%1" and "%2" of the name would be
        // replaced too.
        QTest::newRow("por ciento") << "50%2 y %1.jpg" << true << "50%2 y %1.jpg" << "50%2 y %1 (2).jpg";
        // A dot at the very start is not an extension, so the number goes at the end and the file
        // stays hidden.
        QTest::newRow("oculto") << ".oculto" << false << ".oculto" << ".oculto (2)";
    }

    void nombreAdmitido()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, fat);
        QFETCH(QString, admitido);
        QFETCH(QString, segundo);
        // The first flag says that the disk does not tell capitals from small letters, the second
        // that it refuses FAT's characters. These rows set both alike.
        const CarpetaDatos::ComoNombra como{fat, fat};
        QCOMPARE(CarpetaDatos::nombreAdmitido(nombre, como), admitido);
        QCOMPARE(CarpetaDatos::nombreNumerado(admitido, 2), segundo);
        // On a disk that folds, a name in capitals must compare equal to the original. On one that
        // does not, they are equal just when capitals change nothing in the name.
        QCOMPARE(CarpetaDatos::nombreComparable(admitido.toUpper(), como) == CarpetaDatos::nombreComparable(admitido, como),
                 fat || admitido.toUpper() == admitido);
    }

    // How a disk takes names is asked of the disk itself. On exFAT through
    // FUSE the kernel keeps names it has looked up (and names it found
    // missing) for a while, so a look-up after the probe is gone still finds
    // the other case: folding is seen by a name refused as already taken.
    // What the person keeps there stays, and nothing of the probe does.
    void comoNombraElDisco_data()
    {
        // The last two columns are the answer expected of the probe: whether capitals fold, and
        // whether names must follow FAT's rules.
        QTest::addColumn<bool>("exfat");
        QTest::addColumn<bool>("pliega");
        QTest::addColumn<bool>("comoFat");
        QTest::newRow("disco corriente") << false << false << false;
        QTest::newRow("exFAT") << true << true << true;
    }

    void comoNombraElDisco()
    {
        QFETCH(bool, exfat);
        QFETCH(bool, pliega);
        QFETCH(bool, comoFat);
        const QString carpeta = banco->raiz() + QStringLiteral("/unidad");
        // Optional because just one row mounts a disk. It is declared at this level so that the
        // mount lasts to the end of the test and not just to the end of the block that makes it.
        std::optional<DiscoExfat> disco;
        if (exfat) {
            disco.emplace(carpeta);
            if (!disco->montado())
                QSKIP(qPrintable(disco->porQueNo()));
        }
        // After the mount: made earlier, the folder would lie hidden under it and the probe would
        // find nothing there.
        QVERIFY(QDir().mkpath(carpeta + QStringLiteral("/Mensajes")));
        QVERIFY(CopiaDePrueba::fichero(carpeta + QStringLiteral("/Mensajes/Ana.txt"), "mío"));
        // Three times, because the names the kernel remembers from one probe could change the
        // answer of the next. The value is in brackets so that the comma between its braces does
        // not split the macro's arguments.
        for (int vez = 0; vez < 3; ++vez)
            QCOMPARE(Extraccion::comoNombra(carpeta + QStringLiteral("/Mensajes")), (CarpetaDatos::ComoNombra{pliega, comoFat}));
        // The person's file is the only one left, with its contents, so the probe removed whatever
        // it made.
        QCOMPARE(todoEn(carpeta), QStringList{QStringLiteral("Mensajes/Ana.txt")});
        QCOMPARE(leer(carpeta + QStringLiteral("/Mensajes/Ana.txt")), QByteArray("mío"));
    }

    // --- The readers' order ---------------------------------------------------

    void ordenDeLosLectores()
    {
        // The list is fixed, in number and in order. A reader added, taken away or moved has to be
        // changed here too, and the tests of single readers would not notice it missing from the
        // list.
        const QList<Extraccion::Lector> esperados = {
            &Extraccion::mensajes, &Extraccion::whatsapp, &Extraccion::notasDeVoz, &Extraccion::contactos,
            &Extraccion::llamadas, &Extraccion::notas, &Extraccion::calendario, &Extraccion::recordatorios,
            &Extraccion::safari, &Extraccion::salud, &Extraccion::buzonDeVoz};
        QVERIFY(Extraccion::lectores() == esperados);
    }
};

// The tests need no windows, so they run on a core application and without a display. The include
// after it brings in what moc generates, needed because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(PruebaLectores)
#include "tst_lectores.moc"
