/*
 * Drives the count of a person's exported folder over real files and checks the resulting totals:
 * photos, videos, chats, messages, notes, contacts, events and bytes. Tests with several cases
 * come in pairs, a _data method that lists the rows and a method of the same name that runs once
 * per row, writes its files and compares the result. Each run gets its own Banco, whose root holds
 * the folders and the cache, and the shared record of counted chats is forgotten before and after
 * it. The tests of that record either use a RegistroDeChats of their own or plant a false count in
 * the shared one, so that the number that comes back tells whether a chat was read or remembered.
 * The last tests check how large numbers are written.
 */
#include "Banco.h"
#include "DiscoExfat.h"

#include "core/Formato.h"
#include "core/InicioDeLineas.h"
#include "ui/CuentaDatos.h"
#include "ui/RegistroDeChats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <clocale>
#include <functional>
#include <latch>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Ficheros = QList<QPair<QString, QByteArray>>;
using Enlaces = QList<QPair<QString, QString>>;

// Turns each partner into one text, name and messages, such as "Ana 3", so that a single
// comparison covers who is in the list, in what order and with what count.
QStringList nombres(const QList<TopContacto> &top)
{
    QStringList r;
    for (const auto &t : top)
        r << QStringLiteral("%1 %2").arg(t.nombre).arg(t.mensajes);
    return r;
}

// Builds a chat whose first lines are messages, each beginning with "[", followed by lines that
// begin with "y" and so belong to the last message. The minute has one digit, i % 10, which keeps
// each message line at 29 bytes: chat(4) is 116 bytes long whichever four messages it holds. Tests
// that need two texts of one size, or a false count no larger than the file, lean on this.
QByteArray chat(int mensajes, int continuaciones = 0)
{
    QByteArray t;
    for (int i = 0; i < mensajes; ++i)
        t += "[12/03/2024 10:0" + QByteArray::number(i % 10) + "] Ana: hola\n";
    for (int i = 0; i < continuaciones; ++i)
        t += "y esto sigue el mensaje de antes\n";
    return t;
}

// Files whose names are not UTF-8, written through the system's own calls:
// Qt cannot name them, so the test removes them itself.
QList<QByteArray> &crudos()
{
    // Lives for the whole process, not for one test, so cleanup() has to empty it after removing
    // the files.
    static QList<QByteArray> r;
    return r;
}

// Creates the folder, then the file under a name given as bytes, and returns false when the file
// cannot be opened or is written short. An existing file of that name is emptied first.
bool crearConNombreCrudo(const QString &carpeta, const QByteArray &nombre, const QByteArray &contenido)
{
    QDir().mkpath(carpeta);
    // The folder goes through Qt's encoding and the name is joined on as it is: passing it through
    // a QString would replace the bytes that are not UTF-8 and name another file.
    const QByteArray ruta = QFile::encodeName(carpeta) + '/' + nombre;
    const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // Noted before the write, so that cleanup() removes the file even when the write comes out
    // short.
    crudos() << ruta;
    const bool bien = ::write(fd, contenido.constData(), size_t(contenido.size())) == contenido.size();
    ::close(fd);
    return bien;
}

timespec ahora()
{
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Adds whole seconds, which may be negative to go back in time, and nanoseconds, which should lie
// between 0 and 999999999: the carry is done once and only upwards. With 999999999 in the
// nanoseconds, adding 1 gives 0 and one second more.
timespec mas(timespec t, qint64 segundos, qint64 nanos = 0)
{
    t.tv_sec += segundos;
    t.tv_nsec += nanos;
    if (t.tv_nsec >= 1000000000) {
        t.tv_nsec -= 1000000000;
        ++t.tv_sec;
    }
    return t;
}

// The clock the file system takes its times from.
timespec ahoraComoElSistema()
{
    // The coarse clock moves only with the system's tick, so it can read slightly earlier than
    // CLOCK_REALTIME. A test that waits for the next file time to differ has to watch this one.
    timespec t;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

// Strictly later: equal times give false, and the nanoseconds count only when the seconds are the
// same.
bool despues(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// A chat file as the system sees it now.
RegistroDeChats::Huella huellaDe(const QString &ruta)
{
    return RegistroDeChats::deFichero(ruta);
}

// The state of a file written some time ago.
RegistroDeChats::Huella antigua()
{
    // Each call reads the clock anew, so two calls give different times. A test that wants the
    // same file again has to copy the one it has and alter the copy.
    RegistroDeChats::Huella h;
    h.dispositivo = 2049;
    h.inodo = 1234567;
    // Also the ceiling for the counts stored with it: a saved record with more messages than bytes
    // is refused on loading, so tests that save it keep their numbers under 4096.
    h.tamano = 4096;
    // Modified an hour ago and changed fifty minutes ago, both well past the margin within which a
    // file is too recent to be remembered.
    h.modificado = mas(ahora(), -3600);
    h.cambiado = mas(ahora(), -3000, 5);
    // Must not be 0, which stands for a file whose name is not known and is not found in the
    // record.
    h.nombre = 0x5eed;
    return h;
}

using CambioDeHuella = std::function<void(RegistroDeChats::Huella &)>;

} // namespace

// Lets a data table carry a function in a column, so that each row can hold its own way of
// altering a file's state.
Q_DECLARE_METATYPE(CambioDeHuella)

class PruebaResumenDatos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // These three paths hang from the current Banco and can be asked for only between init() and
    // cleanup(). The data and photo folders both lie inside base(), so what is written in them
    // also counts towards the total bytes.
    QString datos() const { return banco->raiz() + QStringLiteral("/Ana/Mis datos"); }
    QString fotos() const { return banco->raiz() + QStringLiteral("/Ana/Fotos"); }
    QString base() const { return banco->raiz() + QStringLiteral("/Ana"); }

    // Writes the files in the order of the list. A name may contain slashes, as in
    // "2024/03/a.jpg", and then lands in a subfolder.
    void escribir(const QString &carpeta, const Ficheros &ficheros)
    {
        for (const auto &[nombre, contenido] : ficheros)
            banco->escribirFichero(carpeta + QLatin1Char('/') + nombre, contenido);
    }

    // The count as most tests want it, over the three usual folders. Those that move a folder
    // elsewhere call CuentaDatos::contar themselves.
    ResumenDatos contar() const { return CuentaDatos::contar(datos(), fotos(), base()); }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        // The shared record outlives each test. Left alone, a count planted by one test could turn
        // up in the next.
        RegistroDeChats::comun().olvidar();
    }
    // The files with raw names go first, while their folder is still there, and the Banco last,
    // since Qt could not name those files to remove them along with the rest.
    void cleanup()
    {
        RegistroDeChats::comun().olvidar();
        for (const QByteArray &r : std::as_const(crudos()))
            ::unlink(r.constData());
        crudos().clear();
        banco.reset();
    }

    // --- Photos and videos ------------------------------------------------------

    void fotosYVideos_data()
    {
        QTest::addColumn<Ficheros>("ficheros");
        QTest::addColumn<QStringList>("carpetasVacias");
        QTest::addColumn<int>("fotos");
        QTest::addColumn<int>("videos");
        // Upper and lower case are mixed on purpose and some files are empty: the count goes by
        // the extension alone. JPG, heic, Jpeg, png and gif make 5 photos; MOV, mp4 and M4V make 3
        // videos.
        QTest::newRow("extensiones en mayúsculas y minúsculas")
            << Ficheros{{"IMG_0001.JPG", "x"}, {"a.heic", "x"}, {"clip.MOV", "x"}, {"b.Jpeg", ""}, {"c.png", ""},
                        {"d.gif", ""}, {"e.mp4", ""}, {"f.M4V", ""}}
            << QStringList{} << 5 << 3;
        // The last name is just "jpg": without a dot it is a name and not an extension.
        QTest::newRow("lo que no es foto ni vídeo")
            << Ficheros{{"notes.txt", "x"}, {"x.webp", "x"}, {"sinextension", "x"}, {"jpg", "x"}} << QStringList{} << 0 << 0;
        // Hidden is judged at each level: a hidden file, a file in a hidden folder and one in a
        // hidden folder further down are left out, so only c.jpg remains.
        QTest::newRow("ocultos y lo que hay en carpetas ocultas")
            << Ficheros{{".oculta.jpg", "x"}, {".escondida/a.jpg", "x"}, {"2024/.mas/b.mov", "x"}, {"c.jpg", "x"}}
            << QStringList{} << 1 << 0;
        QTest::newRow("subcarpetas a cualquier profundidad")
            << Ficheros{{"2024/03/a.jpg", "x"}, {"2024/03/dia/b/c/d.heic", "x"}, {"Vídeos/e.mov", "x"}}
            << QStringList{} << 2 << 1;
        // The name alone decides: a folder called like a photo is one.
        QTest::newRow("una carpeta con nombre de foto")
            << Ficheros{{"album.jpg/dentro.png", "x"}} << QStringList{} << 2 << 0;
        QTest::newRow("carpeta vacía") << Ficheros{} << QStringList{QStringLiteral("2024")} << 0 << 0;
    }

    void fotosYVideos()
    {
        QFETCH(Ficheros, ficheros);
        QFETCH(QStringList, carpetasVacias);
        escribir(fotos(), ficheros);
        // escribir() makes folders only for the files it writes, so an empty folder has to be made
        // apart.
        for (const QString &c : carpetasVacias)
            QDir().mkpath(fotos() + QLatin1Char('/') + c);
        const ResumenDatos r = contar();
        // QTEST compares with the named column of the current row, so the expected value needs no
        // QFETCH.
        QTEST(r.fotos, "fotos");
        QTEST(r.videos, "videos");
    }

    // Without a photo folder both counts are 0, and the chats are still counted.
    void fotosSinCarpeta()
    {
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(2)}});
        const ResumenDatos r = contar();
        QCOMPARE(r.fotos, 0);
        QCOMPARE(r.videos, 0);
        QCOMPARE(r.mensajes, 2);
    }

    // The byte ff does not occur in UTF-8, and c3 must be followed by a continuation byte, which
    // "(" is not. Neither name can become a QString and back unchanged, yet the extension is plain
    // ASCII and the files count.
    void fotoConNombreQueNoEsUtf8()
    {
        QVERIFY(crearConNombreCrudo(fotos(), QByteArray("IMG_\xff\xfe.JPG"), "x"));
        QVERIFY(crearConNombreCrudo(fotos(), QByteArray("v\xc3(.mov"), "x"));
        const ResumenDatos r = contar();
        QCOMPARE(r.fotos, 1);
        QCOMPARE(r.videos, 1);
    }

    // --- Chats, messages and partners --------------------------------------------

    void chats_data()
    {
        QTest::addColumn<Ficheros>("mensajes");   // in "Mensajes"
        QTest::addColumn<Ficheros>("whatsapp");   // in "WhatsApp/Chats"
        QTest::addColumn<int>("chats");
        QTest::addColumn<int>("total");
        // The partners as nombres() writes them: most messages first, and six at the most.
        QTest::addColumn<QStringList>("top");
        QTest::newRow("líneas que siguen un mensaje no cuentan")
            << Ficheros{{"Ana.txt", chat(3, 1)}} << Ficheros{} << 1 << 3 << QStringList{"Ana 3"};
        QTest::newRow("un chat sin mensajes entra con 0")
            << Ficheros{{"Ana.txt", chat(2)}, {"Berta.txt", "hola\nsin corchete\n"}} << Ficheros{} << 2 << 2
            << QStringList{"Ana 2", "Berta 0"};
        // Two files but one partner: the chats are 2, the messages 2 + 5, and the list has a
        // single entry with the 7.
        QTest::newRow("el mismo nombre en las dos carpetas es uno")
            << Ficheros{{"Ana.txt", chat(2)}} << Ficheros{{"Ana.txt", chat(5)}} << 2 << 7 << QStringList{"Ana 7"};
        QTest::newRow("solo .txt en minúsculas")
            << Ficheros{{"Ana.TXT", chat(4)}, {"Ana.log", chat(4)}, {"Ana.Txt", chat(4)}, {"Carla.txt", chat(1)}}
            << Ficheros{} << 1 << 1 << QStringList{"Carla 1"};
        // One wrong byte discards the whole file, its valid second line included: it adds no
        // message, does not count as a chat and gives no partner.
        QTest::newRow("un chat que no es UTF-8 no cambia nada")
            << Ficheros{{"Ana.txt", chat(2)}, {"Roto.txt", QByteArray("[1] \xff\xfe hola\n[2] adiós\n")}} << Ficheros{}
            << 1 << 2 << QStringList{"Ana 2"};
        // Here a hidden file does count, unlike in the photo folder. Only ".txt" is taken off,
        // which leaves "Eva.b" and ".Dani" as names.
        QTest::newRow("ocultos también, y el nombre pierde solo la última extensión")
            << Ficheros{{".Dani.txt", chat(1)}, {"Eva.b.txt", chat(2)}} << Ficheros{} << 2 << 3
            << QStringList{"Eva.b 2", ".Dani 1"};
        QTest::newRow("líneas vacías y fin de línea CR LF")
            << Ficheros{{"Ana.txt", "[1] a\r\n\r\n\n[2] b\r\ncontinúa\r\n"}} << Ficheros{} << 1 << 2
            << QStringList{"Ana 2"};
        // The mark is skipped only at the very start of the file. In Ana the second line begins
        // with another one, so its "[" is not first and the line is no message. In Bea the mark is
        // followed by an empty line, and the message after it counts although no line feed closes
        // it.
        QTest::newRow("una marca de orden de bytes al principio no es parte de la línea")
            << Ficheros{{"Ana.txt", "\xef\xbb\xbf[1] a\n\xef\xbb\xbf[2] b\n"}, {"Bea.txt", "\xef\xbb\xbf\r\n[1] a"}}
            << Ficheros{} << 2 << 2 << QStringList{"Ana 1", "Bea 1"};
        // The first four files each break UTF-8 in one way: c0 80 is an overlong form, ed a0 80
        // half a surrogate pair, e2 82 a character cut by the end of the file, and f4 90 80 80 a
        // value past U+10FFFF. The fifth is odd but valid, with a noncharacter, a zero byte and an
        // emoji as its last bytes, and gives 2 messages. QByteArrayLiteral takes the length from
        // the literal; a plain string would end at the zero byte.
        QTest::newRow("UTF-8 que el lector rechaza: largo de más, mitad suelta, cortado al final")
            << Ficheros{{"a.txt", "[1] \xc0\x80\n"}, {"b.txt", "[1] \xed\xa0\x80\n"}, {"c.txt", "[1] \xe2\x82"},
                        {"d.txt", "[1] \xf4\x90\x80\x80\n"}, {"e.txt", QByteArrayLiteral("[1] \xef\xbf\xbe \0 nulo\n[2] \xf0\x9f\x98\x80")}}
            << Ficheros{} << 1 << 2 << QStringList{"e 2"};
        QTest::newRow("ocho compañeros: quedan los seis primeros")
            << Ficheros{{"a.txt", chat(9)}, {"b.txt", chat(8)}, {"c.txt", chat(7)}, {"d.txt", chat(6)}}
            << Ficheros{{"e.txt", chat(5)}, {"f.txt", chat(4)}, {"g.txt", chat(3)}, {"h.txt", chat(2)}} << 8 << 44
            << QStringList{"a 9", "b 8", "c 7", "d 6", "e 5", "f 4"};
        // Ties keep the order of the names as text: UTF-16 puts an emoji
        // (a surrogate pair) before a full-width letter, their bytes do not.
        QTest::newRow("a igual número de mensajes, el orden de los nombres como texto")
            << Ficheros{{"Ａ.txt", chat(1)}, {"😀.txt", chat(1)}, {"Ángel.txt", chat(1)}, {"ana.txt", chat(1)}, {"Zoe.txt", chat(1)}}
            << Ficheros{} << 5 << 5 << QStringList{"Zoe 1", "ana 1", "Ángel 1", "😀 1", "Ａ 1"};
        // A partner keeps the place where it was first met. Here b adds 1 + 1 and goes ahead of a
        // and c by its total, while a and c, tied at 1, stay in the order of the first folder.
        QTest::newRow("el mismo nombre en las dos carpetas suma, en el puesto de la primera")
            << Ficheros{{"a.txt", chat(1)}, {"b.txt", chat(1)}, {"c.txt", chat(1)}} << Ficheros{{"b.txt", chat(1)}, {"d.txt", chat(5)}}
            << 5 << 9 << QStringList{"d 5", "b 2", "a 1", "c 1"};
        // The broken x.txt of the first folder does not reserve a place for x. It is met only in
        // the second folder, after a, and so comes last among the three ties.
        QTest::newRow("un nombre que no es chat en la primera carpeta se conoce en la segunda")
            << Ficheros{{"x.txt", QByteArray("[1] \xff\n")}, {"y.txt", chat(1)}} << Ficheros{{"a.txt", chat(1)}, {"x.txt", chat(1)}}
            << 3 << 3 << QStringList{"y 1", "a 1", "x 1"};
        // Nine partners' files for six places. g rises to 2 with its second chat; the other five
        // places go to a to e, the earliest met. f is left out although it ties with them, and so
        // is 0, which sorts first by name but belongs to the second folder.
        QTest::newRow("empates en el sexto puesto: los primeros en conocerse")
            << Ficheros{{"a.txt", chat(1)}, {"b.txt", chat(1)}, {"c.txt", chat(1)}, {"d.txt", chat(1)},
                        {"e.txt", chat(1)}, {"f.txt", chat(1)}, {"g.txt", chat(1)}}
            << Ficheros{{"0.txt", chat(1)}, {"g.txt", chat(1)}} << 9 << 9
            << QStringList{"g 2", "a 1", "b 1", "c 1", "d 1", "e 1"};
        QTest::newRow("el orden de la lista no importa: se ordena por mensajes")
            << Ficheros{{"a.txt", chat(1)}, {"b.txt", chat(3)}} << Ficheros{{"c.txt", chat(2)}, {"a.txt", chat(4)}} << 4
            << 10 << QStringList{"a 5", "b 3", "c 2"};
    }

    void chats()
    {
        QFETCH(Ficheros, mensajes);
        QFETCH(Ficheros, whatsapp);
        escribir(datos() + QStringLiteral("/Mensajes"), mensajes);
        escribir(datos() + QStringLiteral("/WhatsApp/Chats"), whatsapp);
        const ResumenDatos r = contar();
        QTEST(r.chats, "chats");
        QTEST(r.mensajes, "total");
        QTEST(nombres(r.top), "top");
        // The list has to give each partner an id as well, which the comparison of names and
        // counts does not look at.
        for (const auto &t : r.top)
            QVERIFY(!t.id.isNull());
    }

    void chatGrande()
    {
        // Far longer than any piece the count reads at once: lines and
        // characters of every length fall across the ends of the pieces, and
        // a single wrong byte at the very end still makes it no chat.
        QByteArray texto;
        // The expected number is added up while the text is built, so it does not depend on the
        // code under test.
        int mensajes = 0;
        for (int i = 0; texto.size() < 3 * 1024 * 1024; ++i) {
            // One line in three continues the message before it, beginning with i = 0, so the text
            // opens with a line that is no message.
            const bool mensaje = i % 3 != 0;
            // The lengths repeat with periods that share no factor (29, 7, 4 and 11), so line ends
            // drift over nearly every position. The group of characters takes 2, 3, 4 and 1 bytes,
            // which lets a cut fall inside a character of each length. Some lines end in CR LF,
            // and some are followed by blank lines.
            texto += (mensaje ? "[05/03/2024 18:42] Ana: " : "y sigue ") + QByteArray("ñ€😀 ").repeated(i % 29)
                     + QByteArray(i % 7, 'x') + (i % 4 ? "\n" : "\r\n") + (i % 11 ? "" : "\r\n\n");
            mensajes += mensaje;
        }
        // The second file is the same text plus the first three bytes of a four-byte character, so
        // it turns out to be wrong only once it has been read to its end.
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", texto}, {"Roto.txt", texto + "\xf0\x9f\x98"}});
        // The long text ends in a line feed, so the second heading starts a line of its own. The
        // two notes stand before and after some three megabytes that hold no heading.
        escribir(datos(), {{"Notas.txt", "── a\n" + texto + "── b\r\n"}});
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 1);
        QCOMPARE(r.mensajes, mensajes);
        QCOMPARE(r.notas, 2);
    }

    void mensajesEnLosBordesDeLoQueSeLeeDeUnaVez()
    {
        // A file is read some kilobytes at a time: a message whose line feed
        // ends one read and whose "[" begins the next is still a message, and
        // a "[" that begins a read in the middle of a line is not.
        QByteArray texto = "[0] primero\n";
        int mensajes = 1;
        // The positions have to rise, because the filler is as long as the distance left to the
        // next one. At 4096 the text is 12 bytes long, so 4083 letters follow, the line feed is
        // byte 4095 and the "[" is byte 4096. Where no message is wanted, at 8192, 196608 and
        // 393216, the filler runs up to the position itself and the "[" stands inside the line.
        // Four messages at the positions and the first line make 5.
        for (const qsizetype borde : {4096, 8192, 65536, 131072, 196608, 262144, 393216}) {
            const bool mensaje = borde != 8192 && borde != 196608 && borde != 393216;
            texto += QByteArray(borde - texto.size() - (mensaje ? 1 : 0), 'y');
            texto += mensaje ? "\n[1] ñ\n" : "[no]\n";
            mensajes += mensaje;
        }
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", texto}});
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 1);
        QCOMPARE(r.mensajes, mensajes);
    }

    void enlacesEnLugarDeChats()
    {
        // A link to a chat is read as that chat; one to a pipe or to nothing
        // is no chat, and the pipe is never waited on.
        const QString mensajes = datos() + QStringLiteral("/Mensajes");
        // Kept next to the "Mensajes" folder, where it is not a chat by itself: it counts only
        // through the link.
        escribir(datos(), {{"guardado/Berta.txt", chat(4)}});
        escribir(mensajes, {{"Ana.txt", chat(2)}});
        QCOMPARE(::mkfifo(QFile::encodeName(datos() + QStringLiteral("/tubo")).constData(), 0600), 0);
        // A relative link is resolved from the folder that holds it, so "../" leads from
        // "Mensajes" to the data folder. Berta's 4 messages and Ana's 2 make the 6 expected.
        for (const auto &[destino, nombre] : {std::pair{"../guardado/Berta.txt", "Berta.txt"}, {"../tubo", "Tubo.txt"},
                                              {"../no-existe.txt", "Nadie.txt"}})
            QCOMPARE(::symlink(destino, QFile::encodeName(mensajes + QLatin1Char('/') + QLatin1String(nombre)).constData()), 0);
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 2);
        QCOMPARE(r.mensajes, 6);
        QCOMPARE(nombres(r.top), (QStringList{"Berta 4", "Ana 2"}));
    }

    void tuberiaEnLugarDeChat()
    {
        // Nothing is ever written to it: a count that opened it would wait for ever.
        QVERIFY(QDir().mkpath(datos() + QStringLiteral("/Mensajes")));
        // One pipe stands for a chat and another for the notes file, since each of them is opened
        // by a different part of the count.
        QCOMPARE(::mkfifo(QFile::encodeName(datos() + QStringLiteral("/Mensajes/Tubo.txt")).constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(datos() + QStringLiteral("/Notas.txt")).constData(), 0600), 0);
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(2)}});
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 1);
        QCOMPARE(r.mensajes, 2);
        QCOMPARE(r.notas, 0);
    }

    // The name is "José" in Latin-1, where the last letter is the lone byte e9. A photo with such
    // a name is counted all the same; a chat is left out entirely, from the chats, the messages
    // and the partners.
    void chatConNombreQueNoEsUtf8()
    {
        // Its partner could not be named, and the file cannot be opened by name.
        QVERIFY(crearConNombreCrudo(datos() + QStringLiteral("/Mensajes"), QByteArray("Jos\xe9.txt"), chat(3)));
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(1)}});
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 1);
        QCOMPARE(r.mensajes, 1);
        QCOMPARE(nombres(r.top), QStringList{"Ana 1"});
    }

    // Each thing is of the wrong kind: "Mensajes" is a file, though with text that would make two
    // messages, and "Ana.txt" is a folder. Neither gives a chat, and neither stops the count.
    void carpetaDeChatQueEsFichero()
    {
        banco->escribirFichero(datos() + QStringLiteral("/Mensajes"), chat(2));
        QDir().mkpath(datos() + QStringLiteral("/WhatsApp/Chats/Ana.txt"));
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 0);
        QVERIFY(r.top.isEmpty());
    }

    // The messages counted a piece at a time, many bytes at once, as the
    // lines of the whole text count them: wherever a block, a piece or the
    // sum of many blocks ends.
    void mensajesPorBloques_data()
    {
        QTest::addColumn<QByteArray>("texto");
        // 40000 bytes with a message in every two, the densest text there can be. A tally held in
        // small numbers over many blocks would overflow here first.
        QByteArray alternos;
        for (int i = 0; i < 20000; ++i)
            alternos += "\n[";
        QTest::newRow("una marca tras cada salto, miles de bloques") << alternos;
        // The mark followed by "[" makes the first line a message too: 20001 instead of 20000.
        QTest::newRow("con marca de orden de bytes") << QByteArray("\xef\xbb\xbf[") + alternos;
        // The line feeds fall at offsets 31, 63 and 127, each the last byte of a stretch of 32,
        // and each "[" is the first byte of the next. The answer is 3, and a counter that forgot
        // the last byte of a block would miss them.
        QTest::newRow("salto al final de un bloque y marca al principio del siguiente")
            << QByteArray(31, 'a') + "\n[" + QByteArray(30, 'b') + "\n[" + QByteArray(62, 'c') + "\n[x\n";
        QByteArray alAzar;
        // A fixed seed gives the same text in each run, so a failure can be repeated.
        quint32 semilla = 57;
        // Line feed and "[" appear twice each, so that the two meet often. The two bytes above 7f
        // check that bytes with the high bit set are not taken for either.
        const char letras[] = {'\n', '[', 'a', '\n', '[', '\xc3', '\xb1', ']'};
        for (int i = 0; i < 50000; ++i) {
            // The arithmetic wraps at 32 bits, as unsigned numbers do. The letter is picked from
            // the upper bits, because the low bits of such a generator repeat after a short cycle.
            semilla = semilla * 1103515245u + 12345u;
            alAzar += letras[(semilla >> 16) % sizeof letras];
        }
        QTest::newRow("al azar") << alAzar;
        // One line only, so 1 message out of 9000 brackets. The row below has 9000 line feeds and
        // no message.
        QTest::newRow("sin saltos") << QByteArray(9000, '[');
        QTest::newRow("solo saltos") << QByteArray(9000, '\n');
    }

    void mensajesPorBloques()
    {
        QFETCH(QByteArray, texto);
        // The counter skips a mark at the start by itself; the plain split used for the expected
        // number does not, so it is taken off here.
        QByteArray sinMarca = texto;
        if (sinMarca.startsWith("\xef\xbb\xbf"))
            sinMarca.remove(0, 3);
        // The reference is the slow and obvious way: split the whole text into lines and look at
        // the first byte of each.
        int esperados = 0;
        for (const QByteArray &linea : sinMarca.split('\n'))
            esperados += linea.startsWith('[');
        // A piece of 1 byte splits even the three-byte mark over three calls; 31, 32 and 33 fall
        // just short of a block of 32, on it and past it; the last size hands over the whole text
        // in one call.
        for (const qsizetype pieza : {qsizetype(1), qsizetype(5), qsizetype(16), qsizetype(31), qsizetype(32),
                                      qsizetype(33), qsizetype(8161), texto.size()}) {
            // The counter carries the end of one piece into the next, so each size needs a new
            // one. The last piece is cut to what is left of the text.
            InicioDeLineas corchetes('[');
            for (qsizetype i = 0; i < texto.size(); i += pieza)
                corchetes.anadir(texto.constData() + i, std::min(pieza, texto.size() - i));
            QCOMPARE(corchetes.lineas(), esperados);
        }
    }

    // --- Chats already counted ---------------------------------------------------------

    void registroDeChats_data()
    {
        QTest::addColumn<CambioDeHuella>("cambio");
        QTest::addColumn<bool>("sabido");
        // The only row in which the file must be found. Each of the others alters one field, which
        // has to be enough to make the file unknown.
        auto igual = [](RegistroDeChats::Huella &) {};
        QTest::newRow("el mismo fichero sin cambios") << CambioDeHuella(igual) << true;
        QTest::newRow("otro tamaño") << CambioDeHuella([](auto &h) { ++h.tamano; }) << false;
        QTest::newRow("modificado un nanosegundo después")
            << CambioDeHuella([](auto &h) { h.modificado = mas(h.modificado, 0, 1); }) << false;
        QTest::newRow("cambiado sin tocar la hora de modificación")
            << CambioDeHuella([](auto &h) { h.cambiado = mas(h.cambiado, 1); }) << false;
        QTest::newRow("otro fichero en su lugar") << CambioDeHuella([](auto &h) { ++h.inodo; }) << false;
        QTest::newRow("el mismo inodo en otro disco") << CambioDeHuella([](auto &h) { ++h.dispositivo; }) << false;
        // A disk that numbers its files anew at each mount gives a file the
        // number another had.
        QTest::newRow("el mismo inodo bajo otro nombre") << CambioDeHuella([](auto &h) { ++h.nombre; }) << false;
        QTest::newRow("un fichero sin nombre conocido") << CambioDeHuella([](auto &h) { h.nombre = 0; }) << false;
    }

    void registroDeChats()
    {
        QFETCH(CambioDeHuella, cambio);
        QFETCH(bool, sabido);
        RegistroDeChats registro;
        // One state is stored and a copy of it altered, so the two differ in nothing but the row's
        // change.
        const RegistroDeChats::Huella contada = antigua();
        registro.guardar(contada, 37, ahora());
        RegistroDeChats::Huella ahoraEs = contada;
        cambio(ahoraEs);
        // The answer has two layers: the outer one tells whether the file is known, the inner one
        // holds its messages, or nothing when the file was found not to be a chat.
        const auto hallado = registro.buscar(ahoraEs);
        QCOMPARE(hallado.has_value(), sabido);
        if (sabido)
            QCOMPARE(*hallado, std::optional<int>(37));
        // The same at the next start, from what this one kept.
        const QString fichero = banco->raiz() + QStringLiteral("/registro");
        QVERIFY(registro.guardarEn(fichero));
        RegistroDeChats siguiente;
        QVERIFY(siguiente.cargar(fichero));
        // Compared with the first answer and not with a number, so that a file unknown before
        // saving has to stay unknown after loading.
        QCOMPARE(siguiente.buscar(ahoraEs), hallado);
    }

    // What is kept is trusted only whole and as written: a file damaged,
    // cut, of another program or of numbers no count gives adds nothing, and
    // the chats are read again.
    void registroGuardadoQueNoSeCree_data()
    {
        // A keyword that the test below turns into one kind of damage to the saved file.
        QTest::addColumn<QString>("dano");
        QTest::newRow("cortado") << QStringLiteral("cortar");
        QTest::newRow("un byte cambiado") << QStringLiteral("byte");
        QTest::newRow("un byte cambiado cientos de registros después") << QStringLiteral("byteLejos");
        // With the checksum made right again, only a check of the numbers themselves can refuse
        // the file, and it has to reach a record far from the start.
        QTest::newRow("más mensajes que bytes cientos de registros después, con su suma al día")
            << QStringLiteral("imposibleLejos");
        QTest::newRow("de otro programa") << QStringLiteral("ajeno");
        QTest::newRow("vacío") << QStringLiteral("vacio");
        QTest::newRow("más mensajes que bytes, con su suma al día") << QStringLiteral("imposible");
        QTest::newRow("una tubería en su lugar") << QStringLiteral("tuberia");
        QTest::newRow("enorme") << QStringLiteral("enorme");
    }

    void registroGuardadoQueNoSeCree()
    {
        QFETCH(QString, dano);
        const QString ruta = datos() + QStringLiteral("/Mensajes/Ana.txt");
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(4)}});
        // The third argument is the moment the count began. Set an hour ahead, it makes the file
        // just written look old enough to be kept. Ana has 4 messages, so a 99 in the result would
        // mean that the damaged record was believed; 99 is also below the file's 116 bytes and is
        // not refused as impossible.
        RegistroDeChats::comun().guardar(huellaDe(ruta), 99, mas(ahora(), 3600));
        // Files long gone, so that the record runs over more than one read.
        RegistroDeChats::Huella otra = antigua();
        // A new inode each time makes 700 separate records. With Ana's that is 701 of 56 bytes,
        // and a file of 16 + 39256 + 32 = 39304 bytes.
        for (int i = 0; i < 700; ++i, ++otra.inodo)
            RegistroDeChats::comun().guardar(otra, i, ahora());
        const QString fichero = RegistroDeChats::ficheroComun();
        QVERIFY(RegistroDeChats::comun().guardarEn(fichero));
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // Header of 16 bytes, records of 56 (size at 16, messages at 48), and the SHA-256.
        if (dano == QStringLiteral("cortar"))
            bytes.chop(1);
        else if (dano == QStringLiteral("byte"))
            bytes[16 + 48] = char(bytes.at(16 + 48) ^ 1);
        else if (dano == QStringLiteral("byteLejos"))
            bytes[16 + 56 * 600 + 20] = char(bytes.at(16 + 56 * 600 + 20) ^ 1);
        else if (dano == QStringLiteral("ajeno"))
            bytes = "[General]\nclave=valor\n";
        else if (dano == QStringLiteral("vacio"))
            bytes.clear();
        else if (dano == QStringLiteral("imposible") || dano == QStringLiteral("imposibleLejos")) {
            // 1073741824 messages, far more than the 4096 or 116 bytes of the files on record,
            // whichever of them the altered record describes.
            const qint32 muchos = 1 << 30;
            bytes.replace(16 + (dano == QStringLiteral("imposible") ? 0 : 56 * 600) + 48, 4,
                          reinterpret_cast<const char *>(&muchos), 4);
            // Takes off the old 32-byte checksum, so that the new one covers the altered bytes and
            // ends up in the same place.
            bytes.chop(32);
            bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        } else if (dano == QStringLiteral("enorme")) {
            // Twenty megabytes of zeros behind a file that was good. The checksum is no longer at
            // the end, and the size alone is far beyond what the record needs.
            bytes.append(QByteArray(20 * 1024 * 1024, '\0'));
        }
        // The path has to be free before mkfifo, which fails when something is already there.
        QVERIFY(QFile::remove(fichero));
        if (dano == QStringLiteral("tuberia")) {
            QCOMPARE(::mkfifo(QFile::encodeName(fichero).constData(), 0600), 0);
        } else {
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
            f.close();
        }
        RegistroDeChats siguiente;
        QVERIFY(!siguiente.cargar(fichero));
        // Refused as a whole: the good records that come before the damaged one must not stay
        // loaded either.
        QCOMPARE(siguiente.tamano(), qsizetype(0));
        // The next start reads the chat.
        RegistroDeChats::comun().olvidar();
        // With the memory emptied, this count meets the damaged file at the usual place of the
        // record. It has to get past it, the pipe included, and read Ana's 4 messages.
        QCOMPARE(nombres(contar().top), QStringList{QStringLiteral("Ana 4")});
    }

    // The count and the search may start together, each on its own thread:
    // neither goes on before what an earlier start kept is loaded.
    void registroCargadoUnaVezParaTodos()
    {
        const QString fichero = banco->raiz() + QStringLiteral("/registro-lleno");
        RegistroDeChats::Huella h = antigua();
        {
            RegistroDeChats escrito;
            // Fills the record up to its bound, so that loading takes as long as it can and a
            // thread that did not wait would be noticed. The counts stay under 1000 and thus under
            // the 4096 bytes of the file.
            for (qsizetype i = 0; i < RegistroDeChats::kMaximo; ++i, ++h.inodo)
                escrito.guardar(h, int(i % 1000), ahora());
            QVERIFY(escrito.guardarEn(fichero));
        }
        // A record loads only once, so each round needs a new one. Several rounds give the threads
        // more chances to interleave differently.
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            RegistroDeChats registro;
            // Holds the three threads until the last has arrived, so that their calls to load
            // overlap as much as possible.
            std::latch salida(3);
            // Each thread writes to its own place and the places are read after the threads are
            // joined, so no lock is needed.
            std::array<qsizetype, 3> vistos{};
            std::array<std::thread, 3> hilos;
            for (int i = 0; i < 3; ++i)
                hilos[size_t(i)] = std::thread([&, i] {
                    salida.arrive_and_wait();
                    registro.cargarUnaVez(fichero);
                    // Read straight after the thread's own call returns. A thread let through
                    // while another was still loading would see fewer records than the full
                    // number.
                    vistos[size_t(i)] = registro.tamano();
                });
            // Joined before any comparison: QCOMPARE leaves the function when it fails, and
            // destroying a thread that has not been joined ends the program.
            for (std::thread &t : hilos)
                t.join();
            for (qsizetype visto : vistos)
                QCOMPARE(visto, RegistroDeChats::kMaximo);
        }
    }

    void registroDeUnChatQueNoEsUtf8()
    {
        RegistroDeChats registro;
        const RegistroDeChats::Huella h = antigua();
        // No number means that the file was read and is not UTF-8. That is remembered too, so that
        // the file need not be read again only to be refused.
        registro.guardar(h, std::nullopt, ahora());
        const auto hallado = registro.buscar(h);
        QVERIFY(hallado.has_value());
        QVERIFY(!hallado->has_value());
    }

    // A file changed just before the count began could change again, after
    // it was read, within the same rounded time: it is never taken as known.
    void registroDeUnFicheroRecien_data()
    {
        // Both columns are seconds before the start of the count; a negative number lies after it.
        QTest::addColumn<int>("modificadoHace");
        QTest::addColumn<int>("cambiadoHace");
        QTest::addColumn<bool>("sabido");
        QTest::newRow("escrito ahora") << 0 << 0 << false;
        QTest::newRow("escrito hace un segundo") << 1 << 1 << false;
        // A file exactly as old as the margin is still too recent; one second more, as in the last
        // row, is enough.
        QTest::newRow("justo en el margen") << RegistroDeChats::kMargenSegundos << RegistroDeChats::kMargenSegundos << false;
        // The modification time can be set by hand, so an old one is not enough: the change time
        // has to be old as well.
        QTest::newRow("modificado hace mucho, cambiado ahora") << 3600 << 0 << false;
        QTest::newRow("con la hora de modificación en el futuro") << -3600 << 3600 << false;
        QTest::newRow("pasado el margen") << RegistroDeChats::kMargenSegundos + 1 << RegistroDeChats::kMargenSegundos + 1
                                          << true;
    }

    void registroDeUnFicheroRecien()
    {
        QFETCH(int, modificadoHace);
        QFETCH(int, cambiadoHace);
        QFETCH(bool, sabido);
        RegistroDeChats registro;
        // Read once and used for both times and for the start of the count. With a second reading,
        // the row that stands exactly on the margin would already be past it.
        const timespec inicio = ahora();
        RegistroDeChats::Huella h = antigua();
        h.modificado = mas(inicio, -modificadoHace);
        h.cambiado = mas(inicio, -cambiadoHace);
        registro.guardar(h, 5, inicio);
        QCOMPARE(registro.buscar(h).has_value(), sabido);
    }

    // Files long replaced pile up with each extraction: past the bound the
    // record starts again rather than grow for ever.
    void registroConLimite()
    {
        RegistroDeChats registro;
        RegistroDeChats::Huella h = antigua();
        for (qsizetype i = 0; i < RegistroDeChats::kMaximo; ++i, ++h.inodo)
            registro.guardar(h, 1, ahora());
        // A record filled exactly to the bound keeps everything; only the next file makes it start
        // again.
        QCOMPARE(registro.tamano(), RegistroDeChats::kMaximo);
        // The loop has already moved the inode on, so this is a new file and not an update of one
        // on record. It is then the only one left, with its 2 messages.
        registro.guardar(h, 2, ahora());
        QCOMPARE(registro.tamano(), qsizetype(1));
        QCOMPARE(registro.buscar(h), std::optional<std::optional<int>>(2));
    }

    // What the record knows stands for the file only while the file stays as
    // it was: a known chat is not read again, and one that changed in any way
    // is counted afresh.
    void cuentaConChatsYaContados_data()
    {
        QTest::addColumn<QString>("cambio");
        // What Ana must show: 99 only if the file was not read. Read afresh it gives 4 + 1 with a
        // message added, 2 with two of its messages undone, and 4 when another file takes its
        // place.
        QTest::addColumn<int>("mensajes");
        QTest::newRow("sin cambios: lo guardado") << QString() << 99;
        QTest::newRow("un mensaje más") << QStringLiteral("añadir") << 5;
        QTest::newRow("otro texto del mismo tamaño") << QStringLiteral("reescribir") << 2;
        QTest::newRow("otro fichero en su lugar") << QStringLiteral("sustituir") << 4;
    }

    void cuentaConChatsYaContados()
    {
        QFETCH(QString, cambio);
        const QString ruta = datos() + QStringLiteral("/Mensajes/Ana.txt");
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(4)}, {"Berta.txt", chat(1)}});
        // As if it had been counted long after it was written, with a number
        // no reading would give.
        RegistroDeChats::comun().guardar(huellaDe(ruta), 99, mas(ahora(), 3600));
        // Taken before the change, as the state against which the rewritten file is later matched.
        const RegistroDeChats::Huella antes = huellaDe(ruta);
        if (cambio == QStringLiteral("añadir")) {
            // The file closes at the end of this branch, which puts the added line on disk before
            // the count.
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write(chat(1)) > 0);
        } else if (cambio == QStringLiteral("reescribir")) {
            // Same size, same modification time: only the change time tells,
            // once the file system's clock has moved on from the first write.
            QTRY_VERIFY(despues(ahoraComoElSistema(), antes.cambiado));
            // The first message has no line feed before it and is not found. The first search
            // turns the second message into an ordinary line, the next search then finds the
            // third, and the first and fourth remain: 2 messages in the same number of bytes.
            QByteArray texto = chat(4);
            texto.replace(texto.indexOf("\n[") + 1, 1, "(");
            texto.replace(texto.indexOf("\n[") + 1, 1, "(");
            QFile f(ruta);
            // Opened for reading and writing, the file is not emptied: the new text goes over the
            // old in the same inode.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(texto), qint64(texto.size()));
            // Closed before the time is put back, since bytes still in the buffer would set a new
            // modification time when written.
            f.close();
            // The first is the access time, the second the modification time, both given the old
            // modification time to the nanosecond. Setting them moves the change time, which no
            // call can put back.
            const timespec tiempos[2] = {antes.modificado, antes.modificado};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), tiempos, 0), 0);
            QCOMPARE(huellaDe(ruta).tamano, antes.tamano);
        } else if (cambio == QStringLiteral("sustituir")) {
            // Prepared outside the chat folder and then moved over the old chat. The text and size
            // are the same as Ana's, but the inode is another, so the count must be the 4 read and
            // not the 99 kept.
            banco->escribirFichero(datos() + QStringLiteral("/nuevo.txt"), chat(4));
            QCOMPARE(::rename(QFile::encodeName(datos() + QStringLiteral("/nuevo.txt")).constData(),
                              QFile::encodeName(ruta).constData()),
                     0);
        }
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 2);
        QFETCH(int, mensajes);
        QCOMPARE(nombres(r.top), (QStringList{QStringLiteral("Ana %1").arg(mensajes), QStringLiteral("Berta 1")}));
    }

    // The next start of the application finds what this one counted, in the
    // application's cache and nowhere in the person's folders: a known chat
    // is not read, a changed one is.
    void cuentaDeOtroArranque()
    {
        const QString ruta = datos() + QStringLiteral("/Mensajes/Ana.txt");
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(4)}, {"Berta.txt", chat(1)}});
        // The person's folder as it stood before any count, to check afterwards that nothing was
        // added to it.
        const QStringList antes = QDir(base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        RegistroDeChats::comun().guardar(huellaDe(ruta), 99, mas(ahora(), 3600));
        // Ana comes from the record and Berta from her file. The count also saves the record, as
        // the next check shows.
        QCOMPARE(nombres(contar().top), (QStringList{QStringLiteral("Ana 99"), QStringLiteral("Berta 1")}));
        QVERIFY(QFileInfo(banco->raiz() + QStringLiteral("/cache/chats-contados")).isFile());
        QCOMPARE(QDir(base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), antes);

        // Stands for a new start: with the memory emptied, the 99 can come only from the file in
        // the cache.
        RegistroDeChats::comun().olvidar();
        QCOMPARE(nombres(contar().top), (QStringList{QStringLiteral("Ana 99"), QStringLiteral("Berta 1")}));

        QFile f(ruta);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(chat(1)) > 0);
        f.close();
        // The record reloaded from the cache still holds 99 for Ana as she was. The added line
        // changed her file, so its 4 + 1 messages are read.
        RegistroDeChats::comun().olvidar();
        QCOMPARE(nombres(contar().top), (QStringList{QStringLiteral("Ana 5"), QStringLiteral("Berta 1")}));
    }

    // An exFAT disk, as its FUSE driver shows it: its files are numbered
    // anew at each mount, in the order they are looked up, and their times
    // kept to the second. 40 chats of one size written in one second, the
    // disk taken out and put back, looked at in another order: each count
    // gives each chat its own messages, and nothing that was kept of a file
    // there is trusted, at this start or the next.
    void discoQueNumeraDeNuevo()
    {
        const QString carpeta = datos() + QStringLiteral("/Mensajes");
        // Mounts the disk on the chat folder itself. Where that cannot be done the test is skipped
        // and tells the reason.
        DiscoExfat disco(carpeta);
        if (!disco.montado())
            QSKIP(qPrintable(disco.porQueNo()));
        constexpr int kChats = 40;
        // Each one of kChats lines of one length: the first `n` of them
        // messages, the rest the lines of a message that goes on.
        auto chatDe = [](int n) {
            // Each line takes 9 bytes whether it begins with "[" or "(", so each chat is 360 bytes
            // long and the size cannot tell one from another.
            QByteArray t;
            for (int i = 0; i < kChats; ++i)
                t += (i < n ? "[" : "(") + QByteArray::number(i % 10) + "] hola\n";
            return t;
        };
        // The number is padded to two digits, so that 7 gives "c07.txt".
        auto nombre = [](int i) { return QStringLiteral("c%1.txt").arg(i, 2, 10, QLatin1Char('0')); };
        // An hour old, so that the margin for recent files cannot be the reason why nothing is
        // remembered.
        const timespec hace = mas(ahora(), -3600);
        for (int i = 1; i <= kChats; ++i) {
            banco->escribirFichero(carpeta + QLatin1Char('/') + nombre(i), chatDe(i));
            const timespec tiempos[2] = {hace, hace};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(carpeta + QLatin1Char('/') + nombre(i)).constData(), tiempos, 0), 0);
        }
        const QStringList esperados{QStringLiteral("c40 40"), QStringLiteral("c39 39"), QStringLiteral("c38 38"),
                                    QStringLiteral("c37 37"), QStringLiteral("c36 36"), QStringLiteral("c35 35")};
        // Chat i has i messages, so the total is 1 + 2 + ... + 40 = 40 * 41 / 2 = 820, and the six
        // largest are c40 to c35. A count given to the wrong chat would change the list even if
        // the total stayed the same.
        const ResumenDatos primera = contar();
        QCOMPARE(primera.chats, kChats);
        QCOMPARE(primera.mensajes, kChats * (kChats + 1) / 2);
        QCOMPARE(nombres(primera.top), esperados);

        // A number no reading gives, for a file of that disk as it is now.
        RegistroDeChats::comun().guardar(huellaDe(carpeta + QLatin1Char('/') + nombre(kChats)), 99, mas(ahora(), 3600));
        // Were files of this disk remembered, c40 would now show the 99 just planted.
        QCOMPARE(nombres(contar().top), esperados);

        QVERIFY(disco.remontar());
        // Looked up from the last to the first: each takes the number of
        // another.
        for (int i = kChats; i >= 1; --i)
            QVERIFY(QFileInfo::exists(carpeta + QLatin1Char('/') + nombre(i)));
        QCOMPARE(nombres(contar().top), esperados);
        // As at a new start: this count has only the cache and the disk to go by.
        RegistroDeChats::comun().olvidar();
        const ResumenDatos otroArranque = contar();
        QCOMPARE(otroArranque.mensajes, kChats * (kChats + 1) / 2);
        QCOMPARE(nombres(otroArranque.top), esperados);
    }

    // Hundreds of chats in both folders known from an earlier start, and one
    // of them changed since, wherever it falls among them: that one alone is
    // read again.
    void muchosChatsDeOtroArranque_data()
    {
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<int>("cual");
        QTest::addColumn<QString>("cambio");
        // Nothing is changed in this row, so the folder and the index are not used.
        QTest::newRow("ninguno") << QStringLiteral("Mensajes") << 0 << QString();
        for (const char *carpeta : {"Mensajes", "WhatsApp/Chats"}) {
            // The first and the last of the 200, and the two on either side of 64, so that a
            // mistake at the edge of a group of files would show.
            for (int cual : {0, 63, 64, 199}) {
                for (const char *cambio : {"tamaño", "hora", "inodo"})
                    QTest::addRow("%s %d, %s", carpeta, cual, cambio) << QString::fromUtf8(carpeta) << cual << QString::fromUtf8(cambio);
            }
        }
    }

    void muchosChatsDeOtroArranque()
    {
        QFETCH(QString, carpeta);
        QFETCH(int, cual);
        QFETCH(QString, cambio);
        constexpr int kChats = 200;
        // Three digits with leading zeros, "p000.txt" to "p199.txt", so the order by name is also
        // the order by number.
        auto ruta = [this](const QString &sub, int i) { return datos() + QStringLiteral("/%1/p%2.txt").arg(sub).arg(i, 3, 10, QLatin1Char('0')); };
        int kept = 0;
        for (const QString &sub : {QStringLiteral("Mensajes"), QStringLiteral("WhatsApp/Chats")}) {
            Ficheros chats;
            // From 1 to 7 messages each. The kept numbers go from 10 to 22, so they differ from
            // the real ones for any file and stay below the 29 bytes of the shortest chat.
            for (int i = 0; i < kChats; ++i)
                chats.append({QStringLiteral("p%1.txt").arg(i, 3, 10, QLatin1Char('0')), chat(1 + i % 7)});
            escribir(datos() + QLatin1Char('/') + sub, chats);
            // Kept with a number no reading gives (yet no more than the
            // file's bytes), as if counted an hour on.
            for (int i = 0; i < kChats; ++i) {
                RegistroDeChats::comun().guardar(huellaDe(ruta(sub, i)), 10 + i % 13, mas(ahora(), 3600));
                // Adds up what a count that read nothing would give: 3180 in each folder, 6360 in
                // both.
                kept += 10 + i % 13;
            }
        }
        QVERIFY(RegistroDeChats::comun().guardarEn(RegistroDeChats::ficheroComun()));
        // Saved and then forgotten, so the count below has to load the 400 files from the cache,
        // as another start would.
        RegistroDeChats::comun().olvidar();
        int esperados = kept;
        if (!cambio.isEmpty()) {
            const QString cambiado = ruta(carpeta, cual);
            const RegistroDeChats::Huella antes = huellaDe(cambiado);
            // The changed chat gives its real messages instead of the kept number. For index 63
            // the kept one is 10 + 11 = 21 and the real one 1, or 2 with a line added, so the
            // total goes from 6360 to 6340 or 6341.
            esperados -= 10 + cual % 13;
            if (cambio == QStringLiteral("tamaño")) {
                QFile f(cambiado);
                QVERIFY(f.open(QIODevice::Append));
                QVERIFY(f.write(chat(1)) > 0);
                esperados += 2 + cual % 7;
            } else if (cambio == QStringLiteral("hora")) {
                // Only the times move, the modification time seven seconds back. The text is
                // untouched, but the file has to be read again, because an earlier time is as much
                // a change as a later one.
                const timespec tiempos[2] = {antes.modificado, mas(antes.modificado, -7)};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(cambiado).constData(), tiempos, 0), 0);
                esperados += 1 + cual % 7;
            } else {
                // The same text under another inode. Both files exist until the rename, so the new
                // one cannot have been given the old one's number.
                banco->escribirFichero(datos() + QStringLiteral("/nuevo.txt"), chat(1 + cual % 7));
                QCOMPARE(::rename(QFile::encodeName(datos() + QStringLiteral("/nuevo.txt")).constData(),
                                  QFile::encodeName(cambiado).constData()),
                         0);
                QVERIFY(huellaDe(cambiado).inodo != antes.inodo);
                esperados += 1 + cual % 7;
            }
        }
        const ResumenDatos r = contar();
        QCOMPARE(r.chats, 2 * kChats);
        QCOMPARE(r.mensajes, esperados);
    }

    // A chat just written is read, not kept: it could change again unseen.
    void cuentaDeChatsRecienEscritos()
    {
        // Started before the write, so the time it gives covers at least the whole span between
        // the write and the count.
        QElapsedTimer reloj;
        reloj.start();
        escribir(datos() + QStringLiteral("/Mensajes"), {{"Ana.txt", chat(3)}});
        QCOMPARE(contar().mensajes, 3);
        // Only a machine stalled for seconds between the write and the count
        // could make the chat old enough to keep.
        if (reloj.elapsed() >= RegistroDeChats::kMargenSegundos * 1000)
            QSKIP("la máquina se detuvo más que el margen");
        // The chat was counted, but nothing about it was put on record.
        QCOMPARE(RegistroDeChats::comun().tamano(), qsizetype(0));
    }

    // --- Notes, contacts and events -------------------------------------------------

    void notas_data()
    {
        // An optional tells a file that does not exist from one that is empty.
        QTest::addColumn<std::optional<QByteArray>>("contenido");
        QTest::addColumn<int>("notas");
        // The title and its underline of double bars are not notes. Each of the three lines
        // beginning with the dash and a space is one, also when no text follows.
        QTest::newRow("tres notas tras el encabezado")
            << std::optional<QByteArray>("MIS NOTAS\n═══════\n\n── Compra (12/03/2024)\nleche\n\n── Ideas\n── Vacía\n") << 3;
        // The first line counts because the mark before it is skipped. The second has its space
        // and nothing else, which is enough. The third lacks the space, and the fourth begins with
        // a space and a mark that is not at the start of the file.
        QTest::newRow("tras la marca de orden de bytes y con CR LF")
            << std::optional<QByteArray>("\xef\xbb\xbf── a\r\n── \r\n──\r\n \xef\xbb\xbf── c\n") << 2;
        QTest::newRow("la raya sin espacio no es una nota")
            << std::optional<QByteArray>("──sin espacio\n ── sangrada\n── sí\n") << 1;
        QTest::newRow("sin fichero") << std::optional<QByteArray>() << 0;
        // The first line would be a note, but the wrong byte in the second discards the whole
        // file.
        QTest::newRow("no es UTF-8") << std::optional<QByteArray>("── a\n── b \xff\n") << 0;
    }

    void notas()
    {
        QFETCH(std::optional<QByteArray>, contenido);
        // The folder has to exist in the row without a file too, so that only the file is missing.
        QDir().mkpath(datos());
        if (contenido)
            banco->escribirFichero(datos() + QStringLiteral("/Notas.txt"), *contenido);
        QTEST(contar().notas, "notas");
    }

    void filas_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("contenido");
        QTest::addColumn<int>("filas");
        QTest::newRow("solo la cabecera") << std::optional<QByteArray>("Nombre;Tipo;Valor\n") << 0;
        QTest::newRow("vacío") << std::optional<QByteArray>("") << 0;
        QTest::newRow("sin fichero") << std::optional<QByteArray>() << 0;
        QTest::newRow("doce líneas") << std::optional<QByteArray>("Fecha;Título\n" + QByteArray("2024;a\n").repeated(12)) << 12;
        // The blank line at the top is not the header: the first line with text is, and the three
        // lines with text after it are the rows.
        QTest::newRow("líneas en blanco no cuentan")
            << std::optional<QByteArray>("\nNombre;Tipo\n\nAna;tel;1\r\n\r\nAna;tel;2\n\n\nAna;correo;a@b\n") << 3;
        QTest::newRow("sin salto al final") << std::optional<QByteArray>("Nombre;Tipo\nAna;tel") << 1;
        QTest::newRow("no es UTF-8") << std::optional<QByteArray>("Nombre\nJos\xe9\nAna\n") << 0;
        // Line ends inside quotes belong to the field, so the first event spans four lines and is
        // one row. In the second, a doubled quote stands for a quote within the field.
        QTest::newRow("un campo citado con saltos de línea es una fila")
            << std::optional<QByteArray>("Fecha;Título\n2024;\"a\nb\r\n\nc\"\n\"2025\";\"d;\"\"e\"\"\"\r\n") << 2;
        // A quote that is never closed does not swallow the rest of the file: its two lines count
        // as two rows.
        QTest::newRow("comilla sin cerrar") << std::optional<QByteArray>("Fecha;Título\n\"2024;a\nb\n") << 2;
        // One CR before the line feed is part of the line end. A line of just one is blank; a line
        // of two keeps one as text and is a row, as is "Ana" at the end.
        QTest::newRow("líneas de un solo CR no cuentan, las de dos sí")
            << std::optional<QByteArray>("\xef\xbb\xbf\r\nNombre\r\n\r\n\r\r\nAna\r") << 2;
    }

    void filas()
    {
        QFETCH(std::optional<QByteArray>, contenido);
        QFETCH(int, filas);
        QDir().mkpath(datos());
        if (contenido) {
            banco->escribirFichero(datos() + QStringLiteral("/Contactos.csv"), *contenido);
            banco->escribirFichero(datos() + QStringLiteral("/Calendario.csv"), *contenido);
        }
        const ResumenDatos r = contar();
        QCOMPARE(r.citas, filas);
        // The same text is in both tables, but the count gives people and not rows for the
        // contacts. Their rows are therefore asked for directly.
        QCOMPARE(CuentaDatos::filas(datos(), QStringLiteral("Contactos.csv")), filas);
    }

    // Contacts are people, as the contacts page and the search count them:
    // the table has a row for each phone and e-mail of a person.
    void personas_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("contenido");
        QTest::addColumn<int>("personas");
        // The literal is split after the accent because a hex escape takes in any hex digits that
        // follow: unsplit, the "f" of "fono" would become part of it. The same goes for the other
        // split names below.
        const QByteArray cabecera("Nombre;Apellidos;Empresa;Tel\xc3\xa9" "fono o correo\n");
        // Ana's two rows, phone and e-mail, are one person. The last row has neither name nor
        // surname, only a company, and is a person too.
        QTest::newRow("tres personas en cuatro filas")
            << std::optional<QByteArray>(cabecera + "Ana;Garc\xc3\xad" "a;;600111222\nAna;Garc\xc3\xad" "a;;ana@correo.es\n"
                                                    "Luis;P\xc3\xa9rez;;600333444\n;;Bar Pepe;912345678\n")
            << 3;
        QTest::newRow("sin tel\xc3\xa9" "fono ni correo") << std::optional<QByteArray>(cabecera + "Eva;Ruiz;;\n") << 1;
        QTest::newRow("tocayos de empresas distintas")
            << std::optional<QByteArray>(cabecera + "Ana;Garc\xc3\xad" "a;Banco;1\nAna;Garc\xc3\xad" "a;Tienda;2\n") << 2;
        QTest::newRow("con CR LF y l\xc3\xad" "neas en blanco")
            << std::optional<QByteArray>(cabecera + "Ana;Sanz;;1\r\n\r\nAna;Sanz;;2\r\n") << 1;
        QTest::newRow("solo la cabecera") << std::optional<QByteArray>(cabecera) << 0;
        QTest::newRow("sin fichero") << std::optional<QByteArray>() << 0;
        QTest::newRow("no es UTF-8") << std::optional<QByteArray>(cabecera + "Jos\xe9;;;1\n") << 0;
        // The first two rows write the same name in two ways, quoted with doubled quotes and bare
        // with quotes in the middle, and are one person. In the third the surname is not quoted,
        // so its semicolon splits it into two fields and makes another person: 2.
        QTest::newRow("citados, con comillas y separadores dentro")
            << std::optional<QByteArray>("\xef\xbb\xbf" + cabecera + "\"Ana \"\"la Rubia\"\"\";\"Garc\xc3\xad" "a; L\xc3\xb3pez\";;1\n"
                                         "Ana \"la Rubia\";\"Garc\xc3\xad" "a; L\xc3\xb3pez\";;2\n"
                                         "Ana \"la Rubia\";Garc\xc3\xad" "a; L\xc3\xb3pez;;3\n")
            << 2;
        // The line feed is part of the quoted name. The first two records match in full, and the
        // plain "Ana" is someone else.
        QTest::newRow("salto de l\xc3\xad" "nea citado en el nombre")
            << std::optional<QByteArray>(cabecera + "\"Ana\nMar\xc3\xad" "a\";Sanz;;1\n\"Ana\nMar\xc3\xad" "a\";Sanz;;2\nAna\n") << 2;
        // The record between the two rows holds one empty field: it is no person itself, and the
        // rows on either side still make one.
        QTest::newRow("un registro vac\xc3\xad" "o no corta a la persona")
            << std::optional<QByteArray>(cabecera + "Ana;Sanz;;1\n\"\"\nAna;Sanz;;2\n") << 1;
        // The first three fields decide, and a missing field is not an empty one. One, two and
        // three fields are three people; the fourth row has the same first three fields as the
        // third, so it is that person again.
        QTest::newRow("menos campos es otra persona")
            << std::optional<QByteArray>(cabecera + "Ana\nAna;\nAna;;\nAna;;;4\n") << 3;
        QTest::newRow("solo el cuarto campo cambia") << std::optional<QByteArray>(cabecera + "a;b;c;1\na;b;c;\"2;3\"\n") << 1;
    }

    void personas()
    {
        QFETCH(std::optional<QByteArray>, contenido);
        QDir().mkpath(datos());
        if (contenido)
            banco->escribirFichero(datos() + QStringLiteral("/Contactos.csv"), *contenido);
        QTEST(contar().contactos, "personas");
    }

    // This table has three columns, so the value falls among the fields that tell people apart.
    // The three rows differ in it and give 3 contacts, next to the 12 events of the other table.
    void contactosYCitasSonTablasDistintas()
    {
        escribir(datos(), {{"Contactos.csv", "Nombre;Tipo;Valor\nAna;tel;1\nAna;tel;2\nAna;correo;a@b\n"},
                           {"Calendario.csv", "Fecha;Título\n" + QByteArray("2024;a\n").repeated(12)}});
        const ResumenDatos r = contar();
        QCOMPARE(r.contactos, 3);
        QCOMPARE(r.citas, 12);
    }

    // --- Total bytes ------------------------------------------------------------------

    void bytes_data()
    {
        QTest::addColumn<Ficheros>("ficheros");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("nada") << Ficheros{} << qint64(0);
        // 5 + 1000 + 2 + 3 = 1010: for the bytes, hidden files and backups count like the rest.
        QTest::newRow("ocultos y copias dentro")
            << Ficheros{{".oculto", "12345"}, {"Copias de seguridad/00008110/Manifest.db", QByteArray(1000, 'x')},
                        {"Mis datos/.DS_Store", "ab"}, {"Fotos/a.jpg", "xyz"}}
            << qint64(1010);
    }

    void bytes()
    {
        QFETCH(Ficheros, ficheros);
        // Folders without files must add nothing to the total. Making them also ensures that the
        // base folder exists in the row without files.
        QDir().mkpath(base() + QStringLiteral("/vacía/más vacía"));
        escribir(base(), ficheros);
        QTEST(contar().bytesTotales, "bytes");
    }

    // The chat folders are asked about once, for their chats and their bytes
    // alike: what they hold counts where the walk of the iPhone's folder
    // meets them, once, and nowhere else.
    void bytesDeLasCarpetasDeChats_data()
    {
        QTest::addColumn<QString>("datos");   // relative to the test's root
        QTest::addColumn<QString>("fotos");
        QTest::addColumn<Ficheros>("ficheros");
        QTest::addColumn<Enlaces>("enlaces");   // link, relative to the root, and where it points
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("chats");
        QTest::addColumn<int>("fotosContadas");
        QTest::addColumn<int>("videos");
        // Chats of 6 bytes; the rest as long as their names say.
        const QByteArray c = "[1] a\n";
        const Ficheros dentro{{"Ana/Mis datos/Mensajes/Ana.txt", c},
                              {"Ana/Mis datos/Mensajes/adjunto-7", "1234567"},
                              {"Ana/Mis datos/Mensajes/.oculto-3", "123"},
                              {"Ana/Mis datos/Mensajes/Adjuntos/foto.jpg", "12345678901"},
                              {"Ana/Mis datos/WhatsApp/Chats/Bea.txt", c},
                              {"Ana/otra-2", "12"}};
        // The picture lies in the attachments of a chat folder and not in the photo folder, so it
        // adds its 11 bytes but no photo.
        QTest::newRow("dentro de la carpeta del iPhone")
            << "Ana/Mis datos" << "Ana/Fotos" << dentro << Enlaces{} << qint64(6 + 7 + 3 + 11 + 6 + 2) << 2 << 0 << 0;
        // The chat outside is counted as a chat, but the bytes are those of the iPhone's folder
        // alone, here the 2 of the last file.
        QTest::newRow("fuera de la carpeta del iPhone")
            << "Fuera/Mis datos" << "Ana/Fotos"
            << Ficheros{{"Fuera/Mis datos/Mensajes/Ana.txt", c}, {"Fuera/Mis datos/Mensajes/Sub/x-4", "1234"}, {"Ana/otra-2", "12"}}
            << Enlaces{} << qint64(2) << 1 << 0 << 0;
        // The link leads to a folder that the walk meets by itself. Its chat is read through the
        // link and its 11 bytes are added once, where they really are.
        QTest::newRow("una carpeta de chats que es un enlace a otra de dentro")
            << "Ana/Mis datos" << "Ana/Fotos"
            << Ficheros{{"Ana/guardados/Ana.txt", c}, {"Ana/guardados/x-5", "12345"}, {"Ana/Mis datos/WhatsApp/Chats/Bea.txt", c}}
            << Enlaces{{"Ana/Mis datos/Mensajes", "../guardados"}} << qint64(6 + 5 + 6) << 2 << 0 << 0;
        // One folder is reached by its own name and through the link, yet its 9 bytes count once.
        // It holds no chat, so the only one is Ana's.
        QTest::newRow("la misma carpeta por dos caminos")
            << "Ana/Mis datos" << "Ana/Fotos"
            << Ficheros{{"Ana/Mis datos/WhatsApp/Chats/x-9", "123456789"}, {"Ana/Mis datos/Mensajes/Ana.txt", c}}
            << Enlaces{{"Ana/Mis datos/WhatsApp Business", "WhatsApp"}} << qint64(9 + 6) << 1 << 0 << 0;
        // Bytes and photos part ways here: the hidden picture and the one beside the photo folder
        // add their 3 and 4 bytes, but only a.jpg and b.mov are counted as photo and video.
        QTest::newRow("la carpeta de fotos dentro de una de chats")
            << "Ana/Mis datos" << "Ana/Mis datos/Mensajes/Adjuntos/Fotos"
            << Ficheros{{"Ana/Mis datos/Mensajes/Ana.txt", c},
                        {"Ana/Mis datos/Mensajes/Adjuntos/Fotos/a.jpg", "1"},
                        {"Ana/Mis datos/Mensajes/Adjuntos/Fotos/2024/b.mov", "12"},
                        {"Ana/Mis datos/Mensajes/Adjuntos/Fotos/.c.jpg", "123"},
                        {"Ana/Mis datos/Mensajes/Adjuntos/d.jpg", "1234"}}
            << Enlaces{} << qint64(6 + 1 + 2 + 3 + 4) << 1 << 1 << 1;
        QTest::newRow("la carpeta de fotos es una de chats")
            << "Ana/Mis datos" << "Ana/Mis datos/Mensajes"
            << Ficheros{{"Ana/Mis datos/Mensajes/Ana.txt", c}, {"Ana/Mis datos/Mensajes/a.jpg", "1"}}
            << Enlaces{} << qint64(6 + 1) << 1 << 1 << 0;
        QTest::newRow("fotos dentro de chats fuera de la carpeta del iPhone")
            << "Fuera/Mis datos" << "Fuera/Mis datos/Mensajes/Fotos"
            << Ficheros{{"Fuera/Mis datos/Mensajes/Ana.txt", c}, {"Fuera/Mis datos/Mensajes/Fotos/a.jpg", "1"},
                        {"Ana/otra-2", "12"}}
            << Enlaces{} << qint64(2) << 1 << 1 << 0;
        // The empty hidden file is there to make the folder in which the link is put. The 6 bytes
        // are those of the real file; the link adds none.
        QTest::newRow("un chat que es un enlace cuenta una vez donde está")
            << "Ana/Mis datos" << "Ana/Fotos"
            << Ficheros{{"Ana/guardado/Ana.txt", c}, {"Ana/Mis datos/Mensajes/.vacio", ""}}
            << Enlaces{{"Ana/Mis datos/Mensajes/Ana.txt", "../../guardado/Ana.txt"}} << qint64(6) << 1 << 0 << 0;
    }

    void bytesDeLasCarpetasDeChats()
    {
        QFETCH(QString, datos);
        QFETCH(QString, fotos);
        QFETCH(Ficheros, ficheros);
        QFETCH(Enlaces, enlaces);
        const QString raiz = banco->raiz() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(base()));
        for (const auto &[ruta, contenido] : std::as_const(ficheros))
            banco->escribirFichero(raiz + ruta, contenido);
        // The links come after the files, since the folders they are placed in are made by writing
        // the files.
        for (const auto &[enlace, destino] : std::as_const(enlaces))
            QCOMPARE(::symlink(QFile::encodeName(destino).constData(), QFile::encodeName(raiz + enlace).constData()), 0);
        // The fetched names hide the methods datos() and fotos() here, so the paths are put
        // together from the row and the count is called directly.
        const ResumenDatos r = CuentaDatos::contar(raiz + datos, raiz + fotos, base());
        QTEST(r.bytesTotales, "bytes");
        QTEST(r.chats, "chats");
        QTEST(r.fotos, "fotosContadas");
        QTEST(r.videos, "videos");
    }

    // Links to a file, to a folder and to the base folder itself. None is followed and none adds a
    // size of its own, so only the 100 bytes of the real file count, without the 5000 outside;
    // following the last one would go round in a circle.
    void bytesSinDobleCuentaPorEnlaces()
    {
        banco->escribirFichero(base() + QStringLiteral("/a.bin"), QByteArray(100, 'a'));
        banco->escribirFichero(banco->raiz() + QStringLiteral("/fuera/grande.bin"), QByteArray(5000, 'b'));
        QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/fuera/grande.bin"), base() + QStringLiteral("/enlace.bin")));
        QVERIFY(QFile::link(banco->raiz() + QStringLiteral("/fuera"), base() + QStringLiteral("/carpeta-enlazada")));
        QVERIFY(QFile::link(base(), base() + QStringLiteral("/bucle")));
        QCOMPARE(contar().bytesTotales, qint64(100));
    }

    // The total includes a file that Qt cannot name: 40 + 2 bytes.
    void bytesConNombreQueNoEsUtf8()
    {
        QVERIFY(crearConNombreCrudo(base(), QByteArray("informe-\xff.bin"), QByteArray(40, 'z')));
        banco->escribirFichero(base() + QStringLiteral("/a.bin"), QByteArray(2, 'a'));
        QCOMPARE(contar().bytesTotales, qint64(42));
    }

    // The photo folder is counted once wherever it is: inside the iPhone's
    // folder (in the same walk as the bytes), the folder itself, outside it,
    // behind a hidden folder, or named through a link.
    void dondeEstaLaCarpetaDeFotos_data()
    {
        QTest::addColumn<QString>("fotos");     // relative to the test's root
        QTest::addColumn<QString>("enlace");    // when set, `fotos` is this link to that folder
        QTest::addColumn<int>("cuantas");
        QTest::addColumn<int>("videos");
        QTest::addColumn<qint64>("bytes");
        // In every row: Ana/otra/x.jpg (3 bytes), Ana/.oculta/y.mov (2 bytes),
        // Fuera/z.png (4 bytes), Fuera/.w.jpg (1 byte).
        QTest::newRow("dentro") << QStringLiteral("Ana/otra") << QString() << 1 << 0 << qint64(5);
        // The walk for photos starts at the iPhone's folder and finds x.jpg. The video lies in a
        // hidden folder below that start and is left out, though its bytes count.
        QTest::newRow("es la carpeta del iPhone") << QStringLiteral("Ana") << QString() << 1 << 0 << qint64(5);
        // The same hidden folder, now given as the photo folder itself: being hidden matters only
        // below the starting point, so its video counts.
        QTest::newRow("tras una carpeta oculta") << QStringLiteral("Ana/.oculta") << QString() << 0 << 1 << qint64(5);
        // The visible picture outside is counted, but its bytes are not: the total stays at the 3
        // + 2 of the iPhone's folder, as in the other rows.
        QTest::newRow("fuera") << QStringLiteral("Fuera") << QString() << 1 << 0 << qint64(5);
        QTest::newRow("por un enlace a lo de dentro") << QStringLiteral("Enlace") << QStringLiteral("Ana/otra") << 1 << 0 << qint64(5);
        QTest::newRow("no existe") << QStringLiteral("Nada") << QString() << 0 << 0 << qint64(5);
    }

    void dondeEstaLaCarpetaDeFotos()
    {
        QFETCH(QString, fotos);
        QFETCH(QString, enlace);
        const QString raiz = banco->raiz() + QLatin1Char('/');
        banco->escribirFichero(raiz + QStringLiteral("Ana/otra/x.jpg"), "123");
        banco->escribirFichero(raiz + QStringLiteral("Ana/.oculta/y.mov"), "12");
        banco->escribirFichero(raiz + QStringLiteral("Fuera/z.png"), "1234");
        banco->escribirFichero(raiz + QStringLiteral("Fuera/.w.jpg"), "1");
        // The first argument is the folder pointed to and the second the link to be made, so the
        // photo folder given to the count is the link.
        if (!enlace.isEmpty())
            QVERIFY(QFile::link(raiz + enlace, raiz + fotos));
        const ResumenDatos r = CuentaDatos::contar(datos(), raiz + fotos, base());
        QTEST(r.fotos, "cuantas");
        QTEST(r.videos, "videos");
        QTEST(r.bytesTotales, "bytes");
    }

    // Only the photo folder exists. What would come from the data folder is 0, and the photos and
    // their 4 + 2 bytes are still counted.
    void sinCarpetaDeDatos()
    {
        escribir(fotos(), {{"a.jpg", "1234"}, {"b.mov", "12"}});
        const ResumenDatos r = contar();
        QCOMPARE(r.fotos, 1);
        QCOMPARE(r.videos, 1);
        QCOMPARE(r.bytesTotales, qint64(6));
        QCOMPARE(r.chats + r.mensajes + r.notas + r.contactos + r.citas, 0);
        QVERIFY(r.top.isEmpty());
    }

    // Three paths that do not exist give a result of zeros and an empty list, not a failure.
    void nadaExiste()
    {
        const ResumenDatos r = CuentaDatos::contar(banco->raiz() + QStringLiteral("/no"), banco->raiz() + QStringLiteral("/no"),
                                                   banco->raiz() + QStringLiteral("/no"));
        QCOMPARE(r.fotos + r.videos + r.chats + r.mensajes + r.notas + r.contactos + r.citas, 0);
        QCOMPARE(r.bytesTotales, qint64(0));
        QVERIFY(r.top.isEmpty());
    }

    // --- Number texts of the statistics page ---------------------------------------------

    void miles_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << qint64(0) << "0";
        QTest::newRow("tres cifras") << qint64(999) << "999";
        QTest::newRow("cuatro cifras") << qint64(1000) << "1.000";
        QTest::newRow("1234") << qint64(1234) << "1.234";
        QTest::newRow("seis cifras") << qint64(123456) << "123.456";
        QTest::newRow("millones") << qint64(1234567) << "1.234.567";
        QTest::newRow("negativo") << qint64(-1234567) << "-1.234.567";
        QTest::newRow("el mayor") << std::numeric_limits<qint64>::max() << "9.223.372.036.854.775.807";
        // The smallest number has no positive counterpart in 64 bits, so it cannot simply be
        // negated to group its digits.
        QTest::newRow("el menor") << std::numeric_limits<qint64>::min() << "-9.223.372.036.854.775.808";
    }

    void miles()
    {
        QFETCH(qint64, n);
        QTEST(Formato::miles(n), "texto");
    }

    // Whatever the language the process runs in, the point stays.
    void milesEnOtroIdioma()
    {
        const QLocale antes;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char *previo = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because the text returned belongs to the C library and a later call to setlocale
        // may overwrite it.
        const std::string guardado = previo ? previo : "C";
        // Where this language is not installed the call fails and leaves the C locale as it was;
        // the change of Qt's default still applies.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QString cifras = Formato::miles(1234567);
        // Both settings belong to the whole process. They are put back before the comparison,
        // because a failing QCOMPARE returns at once and would leave them changed for the tests
        // that follow.
        std::setlocale(LC_NUMERIC, guardado.c_str());
        QLocale::setDefault(antes);
        QCOMPARE(cifras, QStringLiteral("1.234.567"));
    }
};

// Gives the program a main without a graphical application, so the tests need no screen. The
// include after it brings in the meta-object code, needed here because the class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(PruebaResumenDatos)
#include "tst_resumendatos.moc"
