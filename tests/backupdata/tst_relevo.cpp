#include "Banco.h"
#include "CopiaDePrueba.h"
#include "DiscoExfat.h"
#include "RegistroAnterior.h"

#include "backupdata/CarpetaRelevada.h"
#include "backupdata/RegistroDeEscritos.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "platform/Entorno.h"
#include "ui/CuentaDatos.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <memory>

// A new reading of the chats over the folder an earlier one left: each chat
// it writes replaces its earlier file whole, every other file of the folder
// stays byte for byte (the chats the backup no longer holds, what the person
// keeps there), and a reading killed at any moment leaves each file whole.

using Ficheros = QMap<QString, QByteArray>;

namespace {

const char *const kHijo = "BREZAL_RELEVO_HIJO";

// Every file below the folder (hidden ones included) with its contents, but
// the record of what the readings wrote there (and what it learns on the way).
QMap<QString, QByteArray> contenido(const QString &carpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        if (it.fileName().startsWith(RegistroDeEscritos::kNombre))
            continue;
        QFile f(ruta);
        r.insert(QDir(carpeta).relativeFilePath(ruta), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return r;
}

// The chat files alone, as every reader of the folder sees them.
QMap<QString, QByteArray> chats(const QString &carpeta)
{
    QMap<QString, QByteArray> r = contenido(carpeta);
    r.removeIf([](const auto &par) { return !par.key().endsWith(QLatin1String(".txt")) || par.key().contains(QLatin1Char('/')); });
    return r;
}

ino_t inodo(const QString &ruta)
{
    struct stat info {};
    return ::stat(QFile::encodeName(ruta).constData(), &info) == 0 ? info.st_ino : 0;
}

bool escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A Messages database of `chats` 1:1 chats, each with a few messages that
// carry `marca`, so that two readings of two such databases give files of
// the same names and different contents.
QStringList baseDeChats(int chats, const QByteArray &marca, int desde = 1)
{
    QStringList filas = CopiaDePrueba::kMensajes;
    filas << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                            "INSERT INTO handle (ROWID, id) SELECT i, '+34600' || i FROM n")
                 .arg(desde)
                 .arg(desde + chats - 1);
    filas << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO message (text, handle_id, date, is_from_me) "
                            "SELECT '%2 ' || i, %3 + i % %4, 726000000 + i, i % 2 FROM n")
                 .arg(chats * 5)
                 .arg(QString::fromUtf8(marca))
                 .arg(desde)
                 .arg(chats);
    return filas;
}

// Two conversations whose names make one file name, each with its own
// messages: two groups called "Familia", or two addresses that differ in "/"
// and "-". `cuales` says which of them the backup holds (1, 2 or both);
// each holds one message of its own and, when `mas` is given, one more.
QStringList dosDeUnNombre(const QString &forma, const QList<int> &cuales, const QString &mas = {}, const QString &comun = {})
{
    QStringList filas = CopiaDePrueba::kMensajes;
    // "mayúsculas": two addresses that differ in letter case only, one name
    // on a disk that folds it.
    if (forma == QStringLiteral("mayúsculas"))
        filas << "INSERT INTO handle (ROWID, id) VALUES (1, 'pepe@correo.es'), (2, 'Pepe@correo.es'), (3, '+34600111222')";
    else
        filas << "INSERT INTO handle (ROWID, id) VALUES (1, 'ana/b@correo.es'), (2, 'ana-b@correo.es'), (3, '+34600111222')";
    for (const int c : cuales) {
        const QString n = QString::number(c);
        if (forma == QLatin1String("grupos")) {
            filas << "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name) VALUES (" + n
                         + ", 'iMessage;+;chat" + n + "', 43, 'chat" + n + "', 'iMessage', 'Familia')"
                  << "INSERT INTO chat_handle_join VALUES (" + n + ", " + n + "), (" + n + ", 3)";
        }
        filas << "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (" + n + ", 'm" + n + "', 'de la "
                     + n + "', " + n + ", 726000000)";
        if (!mas.isEmpty())
            filas << "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (1" + n + ", 'n" + n + "', '" + mas
                         + " " + n + "', " + n + ", 727000000)";
        // A message sent to both in the same minute, before or after the
        // rest: the same line in both files.
        if (!comun.isEmpty())
            filas << "INSERT INTO message (ROWID, guid, text, handle_id, date, is_from_me) VALUES (2" + n + ", 'c" + n
                         + "', '¡Feliz Navidad a todos!', " + n + ", " + (comun == QLatin1String("primera") ? "725000000" : "728000000")
                         + ", 1)";
        if (forma == QLatin1String("grupos"))
            filas << "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (" + n + ", " + n
                         + ", 0), (" + n + ", 1" + n + ", 0), (" + n + ", 2" + n + ", 0)";
    }
    return filas;
}

// Drops every mark kept with the files of the folder, as a copy to another
// disk (or a disk that keeps none) does.
void sinMarcas(const QString &carpeta)
{
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QByteArray r = QFile::encodeName(it.next());
        char nombres[4096];
        const ssize_t n = ::listxattr(r.constData(), nombres, sizeof nombres);
        for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(nombres + i)) + 1) {
            if (std::strncmp(nombres + i, "user.", 5) == 0)
                QCOMPARE(::removexattr(r.constData(), nombres + i), 0);
        }
    }
}

} // namespace

class PruebaRelevo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QString datos() const { return banco->raiz() + QStringLiteral("/Mis datos"); }
    QString mensajes() const { return datos() + QStringLiteral("/Mensajes"); }
    QString copia(const QString &n) const { return banco->raiz() + QLatin1Char('/') + n; }
    // What "Mis datos" holds besides its folders' names: nothing hidden.
    QStringList enMisDatos() const
    {
        return QDir(datos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // One reading of the backup in `cual` into "Mis datos": its summary, and
    // what it said in the log in `avisos`.
    std::optional<QString> leerCon(const QString &cual, QStringList *avisos) const
    {
        Extraccion::Vigia vigia;
        std::optional<QString> resumen;
        {
            const Extraccion::ConVigia con(vigia);
            resumen = Extraccion::mensajes(copia(cual), datos());
        }
        *avisos = vigia.avisos;
        return resumen;
    }

    // The notice of a chat that goes beside the file of its name.
    static QString alLado(const QString &chat)
    {
        return QStringLiteral("La conversación «%1» va en «%1 (2).txt», porque el archivo que lleva su nombre no se sabe "
                              "si es suyo; ese archivo sigue como estaba.").arg(chat);
    }

    // "Mis datos" on the disk a row names: one that keeps no marks and
    // folds names as FAT does, or a real exFAT disk, kept in `exfat`. Why
    // not, when that disk cannot be had here.
    QString enDisco(const QString &disco, std::optional<DiscoExfat> &exfat) const
    {
        if (disco == QLatin1String("fat"))
            Entorno::ponerComoFat(datos());
        if (disco != QLatin1String("exfat"))
            return {};
        exfat.emplace(datos());
        return exfat->montado() ? QString() : exfat->porQueNo();
    }

private Q_SLOTS:
    void initTestCase() { CopiaDePrueba::horaDeMadrid(); }

    void init() { banco = std::make_unique<Banco>(); }

    void cleanup() { banco.reset(); }

    // A reading of two chats (+346001, +346002) over a folder of what an
    // earlier reading or the person left: the files listed in `nuevos` hold
    // this reading's chats; every other file is as it was, byte for byte.
    void releer_data()
    {
        QTest::addColumn<Ficheros>("antes");
        QTest::addColumn<QStringList>("nuevos");

        // An earlier reading's files of the two chats, written by a version
        // that kept neither record nor mark: their older messages are gone
        // from the backup, the rest is still there.
        const Ficheros chatsViejos = {{"+346001.txt", "[02/01/2024 10:00] A: viejo\n[03/01/2024 19:40] +346001: nuevo 2"},
                                      {"+346002.txt", "[01/01/2024 09:00] B: viejo\nde dos líneas\n[03/01/2024 19:40] YO: nuevo 1"}};
        // Files an older version would have taken for its own.
        const Ficheros dePersona = {{"copia de Ana.txt", "[05/03/2024 18:42] Ana: la guardé yo"},
                                    {"Grupo viejo.txt", "[] YO: hola\n[05/03/2024 18:42] Ana: ey"},
                                    {"mi lista.txt", "comprar pan\n"},
                                    {"[corchetes].txt", "[nota] sin fecha\n"},
                                    {"apuntes/nota.txt", "[05/03/2024 18:42] Yo: guardado a mano"},
                                    {".oculto", "x"}};
        const QStringList losDos = {"+346001.txt", "+346002.txt"};

        QTest::newRow("sin chats anteriores") << dePersona << losDos;
        Ficheros antigua = dePersona;
        antigua.insert(chatsViejos);
        antigua.insert("+346009.txt", "[] C: ya no está en la copia");
        QTest::newRow("carpeta antigua, sin lista") << antigua << losDos;
        Ficheros vacia = antigua;
        vacia.insert(".brezal-escritos", "");
        QTest::newRow("lista vacía") << vacia << losDos;
        Ficheros rota = antigua;
        rota.insert(".brezal-escritos", QByteArray("+346001.t\xff\x00+34", 14));
        QTest::newRow("lista dañada") << rota << losDos;
        Ficheros conLista = antigua;
        conLista.insert(".brezal-escritos", QByteArray("+346001.txt\0+346002.txt\0+346009.txt\0", 36));
        QTest::newRow("lista que nombra un chat que ya no está") << conLista << losDos;
        // A name the person gave to a file of other words keeps it; the chat
        // goes beside it, the same name at every reading.
        QTest::newRow("un fichero de la persona con nombre de chat")
            << Ficheros{{"+346001.txt", "[05/03/2024 18:42] A: viejo\n[03/01/2024 19:40] +346001: nuevo 10"},
                        {"+346002.txt", "mi diario"}}
            << QStringList{"+346001 (2).txt", "+346002 (2).txt"};
        // A note of the person's that quotes a chat's message, or a chat
        // file with a later message not in the backup: a line a chat shares
        // proves nothing, and the file stays as it is.
        QTest::newRow("una nota que empieza con la línea de un chat")
            << Ficheros{{"+346001.txt", "[03/01/2024 19:40] +346001: nuevo 2\nmi nota: llevar el turrón"}}
            << QStringList{"+346001 (2).txt", "+346002.txt"};
        QTest::newRow("una nota que acaba con la línea de un chat")
            << Ficheros{{"+346002.txt", "[03/01/2024 19:40] YO: mi nota\n[03/01/2024 19:40] YO: nuevo 1"}}
            << QStringList{"+346001.txt", "+346002 (2).txt"};
        QTest::newRow("un mensaje más nuevo que la copia no trae")
            << Ficheros{{"+346001.txt", "[03/01/2024 19:40] +346001: nuevo 2\n[05/03/2024 18:42] A: viejo"}}
            << QStringList{"+346001 (2).txt", "+346002.txt"};
        QTest::newRow("y su chat de una lectura anterior")
            << Ficheros{{"+346002.txt", "mi diario"}, {"+346002 (2).txt", "[01/01/2024 09:00] B: viejo\n[03/01/2024 19:40] YO: nuevo 1"}}
            << QStringList{"+346001.txt", "+346002 (2).txt"};
        // A chat file whose lines are of no chat of this reading (a chat gone
        // from the iPhone, written by a version that kept no marks) may be the
        // only copy of that chat: nobody takes its name.
        QTest::newRow("un chat que no se sabe de quién es")
            << Ficheros{{"+346001.txt", "[05/03/2024 18:42] +346001: de otra conversación"}}
            << QStringList{"+346001 (2).txt", "+346002.txt"};
        QTest::newRow("y su chat, que ya va a su lado")
            << Ficheros{{"+346001.txt", "[05/03/2024 18:42] +346001: de otra conversación"},
                        {"+346001 (2).txt", "[03/01/2024 19:40] +346001: nuevo 2"}}
            << QStringList{"+346001 (2).txt", "+346002.txt"};
    }

    void releer()
    {
        QFETCH(Ficheros, antes);
        QFETCH(QStringList, nuevos);
        for (auto it = antes.cbegin(); it != antes.cend(); ++it)
            QVERIFY(escribir(mensajes() + QLatin1Char('/') + it.key(), it.value()));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "nuevo")));

        QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("una")), datos()),
                 std::optional<QString>(QStringLiteral("Mensajes: 10 en 2 conversaciones (carpeta Mensajes)")));
        Ficheros quedan = antes;
        // What an older version kept of its own files serves no more.
        quedan.remove(QStringLiteral(".brezal-escritos"));
        for (const QString &n : nuevos)
            quedan.remove(n);
        const Ficheros hay = contenido(mensajes());
        QStringList esperados = QStringList(quedan.keys()) + nuevos;
        esperados.sort();
        QCOMPARE(QStringList(hay.keys()), esperados);
        for (auto it = quedan.cbegin(); it != quedan.cend(); ++it)
            QCOMPARE(hay.value(it.key()), it.value());
        for (const QString &n : nuevos) {
            QVERIFY2(hay.value(n).startsWith("[03/01/2024 19:40] ") && hay.value(n).contains(": nuevo "), qPrintable(n));
            QVERIFY(!hay.value(n).contains("viejo"));
        }
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});

        // A second reading of the same backup writes the same names again:
        // nothing piles up beside them, and a chat with nothing new is left
        // as it was, the same file.
        QMap<QString, ino_t> inodos;
        for (const QString &n : nuevos)
            inodos.insert(n, inodo(mensajes() + QLatin1Char('/') + n));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        QCOMPARE(contenido(mensajes()), hay);
        for (const QString &n : nuevos)
            QCOMPARE(inodo(mensajes() + QLatin1Char('/') + n), inodos.value(n));
    }

    // A chat of the first reading that the second does not write again (gone
    // from the backup, renamed) keeps its file, and so does what the person
    // added in between.
    void releerGuardaLosChatsQueYaNoEstan()
    {
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(3, "primera")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        const Ficheros primera = chats(mensajes());
        QCOMPARE(QStringList(primera.keys()), (QStringList{"+346001.txt", "+346002.txt", "+346003.txt"}));

        QVERIFY(escribir(mensajes() + QStringLiteral("/+346004.txt"), "lo escribí yo"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/notas.txt"), "[05/03/2024 18:42] Ana: copiado por mí"));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(2, "segunda", 3)));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()));

        const Ficheros hay = chats(mensajes());
        QCOMPARE(QStringList(hay.keys()),
                 (QStringList{"+346001.txt", "+346002.txt", "+346003.txt", "+346004 (2).txt", "+346004.txt", "notas.txt"}));
        QCOMPARE(hay.value(QStringLiteral("+346001.txt")), primera.value(QStringLiteral("+346001.txt")));
        QCOMPARE(hay.value(QStringLiteral("+346002.txt")), primera.value(QStringLiteral("+346002.txt")));
        QVERIFY(hay.value(QStringLiteral("+346003.txt")).contains("segunda"));
        QVERIFY(!hay.value(QStringLiteral("+346003.txt")).contains("primera"));
        QCOMPARE(hay.value(QStringLiteral("+346004.txt")), QByteArray("lo escribí yo"));
        QCOMPARE(hay.value(QStringLiteral("notas.txt")), QByteArray("[05/03/2024 18:42] Ana: copiado por mí"));
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // Two conversations whose names make one file name, and then one of
    // them deleted on the iPhone: the next reading writes the other into
    // its own file and the deleted one's file stays as it was, its only
    // copy. Told by the mark each file keeps or, where there is none (a disk
    // that keeps no marks, a folder copied without them), by the folder's
    // record of what was written; a message both share (the same line in
    // both files) never tells. Without a record that holds (missing,
    // damaged, copied from another folder), a file goes to a chat only when
    // every line of it is that chat's.
    void mismoNombreUnoBorrado_data()
    {
        QTest::addColumn<QString>("forma");
        QTest::addColumn<int>("queda");
        QTest::addColumn<QString>("disco");
        QTest::addColumn<QString>("comun");
        QTest::addColumn<QString>("registro");
        QTest::addColumn<QStringList>("ficheros");

        const QStringList familia = {"Familia (2).txt", "Familia.txt"};
        const QStringList ana = {"ana-b@correo.es (2).txt", "ana-b@correo.es.txt"};
        for (const int queda : {1, 2}) {
            for (const QString disco : {"con marcas", "sin marcas"}) {
                QTest::addRow("dos grupos Familia, queda el %d, %s", queda, qPrintable(disco))
                    << "grupos" << queda << disco << "" << "" << familia;
                // "ana-b" comes first: it takes the name, "ana/b" the next one.
                QTest::addRow("ana/b y ana-b, queda %d, %s", queda, qPrintable(disco))
                    << "personas" << queda << disco << "" << "" << ana;
            }
            for (const QString comun : {"primera", "última"}) {
                for (const QString disco : {"sin marcas", "copiada sin atributos", "fat", "exfat"}) {
                    QTest::addRow("dos grupos Familia, %s línea común, queda el %d, %s", qPrintable(comun), queda,
                                  qPrintable(disco))
                        << "grupos" << queda << disco << comun << "" << familia;
                }
                QTest::addRow("ana/b y ana-b, %s línea común, queda %d, fat", qPrintable(comun), queda)
                    << "personas" << queda << "fat" << comun << "" << ana;
                for (const QString disco : {"fat", "exfat"}) {
                    QTest::addRow("pepe y Pepe, %s línea común, queda %d, %s", qPrintable(comun), queda, qPrintable(disco))
                        << "mayúsculas" << queda << disco << comun << "" << QStringList{"Pepe@correo.es.txt", "pepe@correo.es (2).txt"};
                }
                for (const QString registro : {"sin registro", "registro dañado", "registro de otra carpeta"}) {
                    QTest::addRow("dos grupos Familia, %s línea común, queda el %d, %s", qPrintable(comun), queda,
                                  qPrintable(registro))
                        << "grupos" << queda << "fat" << comun << registro << familia;
                }
            }
        }
    }

    void mismoNombreUnoBorrado()
    {
        QFETCH(QString, forma);
        QFETCH(int, queda);
        QFETCH(QString, disco);
        QFETCH(QString, comun);
        QFETCH(QString, registro);
        QFETCH(QStringList, ficheros);
        std::optional<DiscoExfat> exfat;
        if (const QString porque = enDisco(disco, exfat); !porque.isEmpty())
            QSKIP(qPrintable(porque));

        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), dosDeUnNombre(forma, {1, 2}, {}, comun)));
        QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("una")), datos()),
                 std::optional<QString>(QStringLiteral("Mensajes: %1 en 2 conversaciones (carpeta Mensajes)").arg(comun.isEmpty() ? 2 : 4)));
        const Ficheros antes = contenido(mensajes());
        QCOMPARE(QStringList(antes.keys()), ficheros);
        // Whose each file is, by its message of its own.
        QMap<int, QString> de;
        for (auto it = antes.cbegin(); it != antes.cend(); ++it)
            de.insert(it.value().contains("de la 1") ? 1 : 2, it.key());
        QCOMPARE(de.size(), 2);
        if (!comun.isEmpty()) {
            for (const QByteArray &texto : antes)
                QVERIFY(texto.contains("YO: ¡Feliz Navidad a todos!"));
        }
        const int borrada = queda == 1 ? 2 : 1;
        if (disco == QLatin1String("sin marcas"))
            sinMarcas(mensajes());
        if (disco == QLatin1String("copiada sin atributos")) {
            // To another disk and back, as a plain copy does: no marks, new
            // files, the record among them.
            const QString fuera = copia(QStringLiteral("memoria USB"));
            QVERIFY(QDir(mensajes()).rename(mensajes(), fuera));
            QVERIFY(QDir().mkpath(mensajes()));
            for (const QString &n : QDir(fuera).entryList(QDir::Files | QDir::Hidden))
                QVERIFY(QFile::copy(fuera + QLatin1Char('/') + n, mensajes() + QLatin1Char('/') + n));
            QVERIFY(QFileInfo::exists(mensajes() + QLatin1Char('/') + RegistroDeEscritos::kNombre));
        }
        const QString enRegistro = mensajes() + QLatin1Char('/') + RegistroDeEscritos::kNombre;
        if (!registro.isEmpty()) {
            const RegistroDeEscritos escrito(mensajes());
            QVERIFY(escrito.leido());
            QVERIFY(escrito.de(de.value(queda)));
            QVERIFY(QFile::remove(enRegistro));
            // A record that would give the deleted chat's file to the one
            // that stays, were it believed.
            const QHash<QString, RegistroDeEscritos::Escrito> miente = {
                {de.value(borrada), {escrito.de(de.value(queda))->clave, antes.value(de.value(borrada)).size(),
                                     QCryptographicHash::hash(antes.value(de.value(borrada)), QCryptographicHash::Sha256), {}}}};
            if (registro == QLatin1String("registro dañado")) {
                QByteArray bytes = RegistroDeEscritos::formar(RegistroDeEscritos::lugarDe(mensajes()), miente);
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
                QVERIFY(escribir(enRegistro, bytes));
            } else if (registro == QLatin1String("registro de otra carpeta")) {
                QVERIFY(escribir(enRegistro, RegistroDeEscritos::formar(
                                                 RegistroDeEscritos::lugarDe(copia(QStringLiteral("otro iPhone/Mis datos/Mensajes"))), miente)));
            }
        }

        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), dosDeUnNombre(forma, {queda}, "y otra", comun)));
        Extraccion::Vigia vigia;
        std::optional<QString> resumen;
        {
            const Extraccion::ConVigia con(vigia);
            resumen = Extraccion::mensajes(copia(QStringLiteral("otra")), datos());
        }
        QCOMPARE(resumen, std::optional<QString>(QStringLiteral("Mensajes: %1 en 1 conversación (carpeta Mensajes)").arg(comun.isEmpty() ? 2 : 3)));
        QCOMPARE(vigia.avisos, QStringList());
        const Ficheros hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), ficheros);
        QCOMPARE(hay.value(de.value(borrada)), antes.value(de.value(borrada)));
        const QByteArray suyo = hay.value(de.value(queda));
        QVERIFY2(suyo.contains("de la " + QByteArray::number(queda)) && suyo.contains("y otra " + QByteArray::number(queda)),
                 suyo.constData());
        // The record holds for this folder again.
        QVERIFY(RegistroDeEscritos(mensajes()).leido());
    }

    // Chats whose names a FAT32 or exFAT disk holds as one, or refuses, on a
    // folder that takes names as those disks do: each is written, under a
    // name such a disk takes, none over another, and the next reading, with
    // the first one gone from the backup, writes each into the same file
    // again (those disks keep no marks: the files' lines tell). On a disk
    // that takes every name, the names are the chats' own.
    void nombresDeUnDiscoFat_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::addColumn<QStringList>("quienes");
        QTest::addColumn<QStringList>("ficheros");

        const QStringList mayusculas = {"'pepe@correo.es'", "'Pepe@correo.es'", "'PEPE@correo.es'"};
        QTest::newRow("mayúsculas y minúsculas")
            << true << mayusculas
            << QStringList{"PEPE@correo.es.txt", "Pepe@correo.es (2).txt", "pepe@correo.es (3).txt"};
        QTest::newRow("mayúsculas y minúsculas, en ext4")
            << false << mayusculas << QStringList{"PEPE@correo.es.txt", "Pepe@correo.es.txt", "pepe@correo.es.txt"};
        const QStringList rehusados = {"'a:b'", "'a-b'", "'c?d*'", "'x<y>|\"z\\w'", "'tab' || char(9) || 'x'", "'fin. '"};
        QTest::newRow("caracteres que FAT no admite")
            << true << rehusados
            << QStringList{"a-b (2).txt", "a-b.txt", "c-d-.txt", "fin. .txt", "tab-x.txt", "x-y---z-w.txt"};
        QTest::newRow("caracteres que FAT no admite, en ext4")
            << false << rehusados
            << QStringList{"a-b.txt", "a:b.txt", "c?d*.txt", "fin. .txt", "tab\tx.txt", "x<y>|\"z\\w.txt"};
    }

    void nombresDeUnDiscoFat()
    {
        QFETCH(bool, fat);
        QFETCH(QStringList, quienes);
        QFETCH(QStringList, ficheros);
        if (fat)
            Entorno::ponerComoFat(datos());
        auto base = [&quienes](int desde, const QByteArray &marca) {
            QStringList filas = CopiaDePrueba::kMensajes;
            for (int i = desde; i < quienes.size(); ++i)
                filas << QStringLiteral("INSERT INTO handle (ROWID, id) VALUES (%1, %2)").arg(i + 1).arg(quienes.at(i))
                      << QStringLiteral("INSERT INTO message (text, handle_id, date) VALUES ('%1 %2', %2, %3)")
                             .arg(QString::fromUtf8(marca))
                             .arg(i + 1)
                             .arg(726000000 + 60 * i);
            return filas;
        };
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), base(0, "primera")));
        QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("una")), datos()),
                 std::optional<QString>(QStringLiteral("Mensajes: %1 en %1 conversaciones (carpeta Mensajes)").arg(quienes.size())));
        const Ficheros antes = contenido(mensajes());
        QCOMPARE(QStringList(antes.keys()), ficheros);

        // The chat whose name comes first is gone from the next backup; the
        // others have a message more.
        QStringList filas = base(1, "primera");
        filas << "INSERT INTO message (text, handle_id, date) SELECT 'segunda', handle_id, 727000000 FROM message";
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), filas));
        Extraccion::Vigia vigia;
        {
            const Extraccion::ConVigia con(vigia);
            QVERIFY(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()));
        }
        QCOMPARE(vigia.avisos, QStringList());
        const Ficheros hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), ficheros);
        int iguales = 0;
        for (auto it = hay.cbegin(); it != hay.cend(); ++it) {
            if (it.value() == antes.value(it.key())) {
                ++iguales;
                QVERIFY2(it.value().endsWith(" primera 1"), qPrintable(it.key()));
            } else {
                QVERIFY2(it.value().startsWith(antes.value(it.key()) + '\n') && it.value().endsWith(": segunda"),
                         qPrintable(it.key()));
            }
        }
        QCOMPARE(iguales, 1);
    }

    // A chat file that shows whose it is in no way (no mark, none of its
    // lines in this reading) keeps its name, and the log says where the
    // chat of that name went; the next reading writes the chat there again
    // and says nothing more.
    void nombreQueNoSeSabeDeQuienEs()
    {
        QVERIFY(escribir(mensajes() + QStringLiteral("/+346001.txt"), "[05/03/2024 18:42] +346001: de otra conversación"));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "nuevo")));
        for (const QStringList &dice : {QStringList{alLado(QStringLiteral("+346001"))}, QStringList()}) {
            QStringList avisos;
            QVERIFY(leerCon(QStringLiteral("una"), &avisos));
            QCOMPARE(avisos, dice);
            const Ficheros hay = chats(mensajes());
            QCOMPARE(QStringList(hay.keys()), (QStringList{"+346001 (2).txt", "+346001.txt", "+346002.txt"}));
            QCOMPARE(hay.value(QStringLiteral("+346001.txt")), QByteArray("[05/03/2024 18:42] +346001: de otra conversación"));
            QVERIFY(hay.value(QStringLiteral("+346001 (2).txt")).endsWith("+346001: nuevo 10"));
        }
    }

    // Readings whose chats' lines all change while the chats stay: the clock
    // moved to another time zone (every date of the file is another), or
    // three backups 40 days apart whose older messages left the iPhone
    // («Conservar mensajes: 30 días»). On a disk without marks each chat
    // keeps its one file, told by the bytes the record says were written:
    // no file beside it, and each file holds the messages of the backup.
    void lineasQueCambian_data()
    {
        QTest::addColumn<QString>("disco");
        QTest::addColumn<bool>("otraZona");
        for (const QString disco : {"sin marcas", "fat", "exfat"}) {
            QTest::addRow("cambio de zona horaria, %s", qPrintable(disco)) << disco << true;
            QTest::addRow("mensajes que se van del iPhone, %s", qPrintable(disco)) << disco << false;
        }
    }

    void lineasQueCambian()
    {
        QFETCH(QString, disco);
        QFETCH(bool, otraZona);
        std::optional<DiscoExfat> exfat;
        if (const QString porque = enDisco(disco, exfat); !porque.isEmpty())
            QSKIP(qPrintable(porque));
        const auto madrid = qScopeGuard([] { CopiaDePrueba::horaDeMadrid(); });
        // Three chats, three messages each, `desde` days of 40 on.
        auto base = [this](int copia, int desde) {
            QStringList filas = CopiaDePrueba::kMensajes;
            filas << "INSERT INTO handle (ROWID, id) VALUES (1, '+346001'), (2, '+346002'), (3, 'ana@correo.es')";
            for (int chat = 1; chat <= 3; ++chat) {
                for (int i = 0; i < 3; ++i)
                    filas << QStringLiteral("INSERT INTO message (text, handle_id, date, is_from_me) VALUES ('día %1, %2', %3, %4, %5)")
                                 .arg(desde)
                                 .arg(i)
                                 .arg(chat)
                                 .arg(726000000 + qint64(desde) * 86400 + i * 3600)
                                 .arg(i % 2);
            }
            const QString carpeta = this->copia(QStringLiteral("copia %1").arg(copia));
            return CopiaDePrueba::crear(carpeta + QStringLiteral("/sms.db"), filas) ? carpeta : QString();
        };
        const QStringList ficheros = {"+346001.txt", "+346002.txt", "ana@correo.es.txt"};
        for (int vez = 0; vez < 3; ++vez) {
            const int desde = otraZona ? 0 : 40 * vez;
            if (otraZona && vez > 0) {
                qputenv("TZ", vez == 1 ? "America/New_York" : "Asia/Tokyo");
                tzset();
            }
            const QString carpeta = base(vez, desde);
            QVERIFY(!carpeta.isEmpty());
            Extraccion::Vigia vigia;
            std::optional<QString> resumen;
            {
                const Extraccion::ConVigia con(vigia);
                resumen = Extraccion::mensajes(carpeta, datos());
            }
            QCOMPARE(resumen, std::optional<QString>(QStringLiteral("Mensajes: 9 en 3 conversaciones (carpeta Mensajes)")));
            QCOMPARE(vigia.avisos, QStringList());
            const Ficheros hay = contenido(mensajes());
            QCOMPARE(QStringList(hay.keys()), ficheros);
            for (const QByteArray &texto : hay) {
                QCOMPARE(texto.count('\n'), 2);
                QVERIFY2(texto.contains(": día " + QByteArray::number(desde) + ", 0"), texto.constData());
            }
            // The statistics count what the folder holds: each chat once.
            const ResumenDatos cuenta = CuentaDatos::contar(datos(), copia(QStringLiteral("fotos")), banco->raiz());
            QCOMPARE(cuenta.chats, 3);
            QCOMPARE(cuenta.mensajes, 9);
            if (disco == QLatin1String("sin marcas"))
                sinMarcas(mensajes());
        }
    }

    // A folder as the previous version left it on a disk that keeps no
    // marks (its files as they were written, no record): two groups
    // "Familia" that share their first line, and a note of the person's.
    // The first reading proves what it can by the lines alone: the group
    // that stays takes its own file only; the record it leaves tells the
    // next reading, which brings the deleted group back, that its file is
    // not the other's, and that group goes beside the file no one can
    // prove its own, which stays as it is.
    void carpetaDeLaVersionAnterior()
    {
        const QString muestra = QStringLiteral(BREZAL_MUESTRAS "/version-anterior/Mensajes");
        const Ficheros anterior = contenido(muestra);
        QCOMPARE(QStringList(anterior.keys()), (QStringList{"Familia (2).txt", "Familia.txt", "mis notas.txt"}));
        Entorno::ponerComoFat(datos());
        for (auto it = anterior.cbegin(); it != anterior.cend(); ++it)
            QVERIFY(escribir(mensajes() + QLatin1Char('/') + it.key(), it.value()));

        auto leer = [this](const QString &cual, const QList<int> &grupos, QStringList *avisos) {
            const bool creada = CopiaDePrueba::crear(copia(cual + QStringLiteral("/sms.db")),
                                                     dosDeUnNombre(QStringLiteral("grupos"), grupos, "y otra", "primera"));
            const auto resumen = leerCon(cual, avisos);
            return creada ? resumen : std::nullopt;
        };
        QStringList avisos;
        QCOMPARE(leer(QStringLiteral("solo la 2"), {2}, &avisos),
                 std::optional<QString>(QStringLiteral("Mensajes: 3 en 1 conversación (carpeta Mensajes)")));
        QCOMPARE(avisos, QStringList());
        Ficheros hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), QStringList(anterior.keys()));
        QCOMPARE(hay.value(QStringLiteral("Familia.txt")), anterior.value(QStringLiteral("Familia.txt")));
        QCOMPARE(hay.value(QStringLiteral("mis notas.txt")), anterior.value(QStringLiteral("mis notas.txt")));
        const QByteArray dos = hay.value(QStringLiteral("Familia (2).txt"));
        QVERIFY2(dos.startsWith(anterior.value(QStringLiteral("Familia (2).txt")) + '\n') && dos.endsWith(": y otra 2"),
                 dos.constData());
        QVERIFY(RegistroDeEscritos(mensajes()).leido());

        QCOMPARE(leer(QStringLiteral("las dos"), {1, 2}, &avisos),
                 std::optional<QString>(QStringLiteral("Mensajes: 6 en 2 conversaciones (carpeta Mensajes)")));
        QCOMPARE(avisos, QStringList{QStringLiteral("La conversación «Familia» va en «Familia (3).txt», porque el archivo "
                                                    "que lleva su nombre no se sabe si es suyo; ese archivo sigue como estaba.")});
        hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), (QStringList{"Familia (2).txt", "Familia (3).txt", "Familia.txt", "mis notas.txt"}));
        QCOMPARE(hay.value(QStringLiteral("Familia.txt")), anterior.value(QStringLiteral("Familia.txt")));
        QVERIFY(hay.value(QStringLiteral("Familia (2).txt")).endsWith(": y otra 2"));
        QVERIFY(hay.value(QStringLiteral("Familia (3).txt")).endsWith(": y otra 1"));

        // And from then on, each group in its file, told by the record.
        const Ficheros tras = hay;
        QCOMPARE(leer(QStringLiteral("las dos"), {1, 2}, &avisos),
                 std::optional<QString>(QStringLiteral("Mensajes: 6 en 2 conversaciones (carpeta Mensajes)")));
        QCOMPARE(avisos, QStringList());
        QCOMPARE(contenido(mensajes()), tras);
    }

    // A chat file the person changed since it was written (a note added at
    // its end) is theirs from then on, on any disk: it stays as it is, the
    // chat goes beside it, and the log says so once.
    void ficheroCambiadoPorLaPersona_data()
    {
        QTest::addColumn<QString>("disco");
        for (const QString disco : {"con marcas", "fat", "exfat"})
            QTest::newRow(qPrintable(disco)) << disco;
    }

    void ficheroCambiadoPorLaPersona()
    {
        QFETCH(QString, disco);
        std::optional<DiscoExfat> exfat;
        if (const QString porque = enDisco(disco, exfat); !porque.isEmpty())
            QSKIP(qPrintable(porque));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "primera")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        const QString suyo = mensajes() + QStringLiteral("/+346001.txt");
        QFile f(suyo);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write("\nmi nota: llevar el turrón") > 0);
        f.close();
        const Ficheros antes = contenido(mensajes());

        QStringList filas = baseDeChats(2, "primera");
        filas << "INSERT INTO message (text, handle_id, date) VALUES ('segunda', 1, 727000000)";
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), filas));
        for (const QStringList &dice : {QStringList{alLado(QStringLiteral("+346001"))}, QStringList()}) {
            QStringList avisos;
            QVERIFY(leerCon(QStringLiteral("otra"), &avisos));
            QCOMPARE(avisos, dice);
            const Ficheros hay = contenido(mensajes());
            QCOMPARE(QStringList(hay.keys()), (QStringList{"+346001 (2).txt", "+346001.txt", "+346002.txt"}));
            QCOMPARE(hay.value(QStringLiteral("+346001.txt")), antes.value(QStringLiteral("+346001.txt")));
            QVERIFY(hay.value(QStringLiteral("+346001 (2).txt")).endsWith("+346001: segunda"));
        }
    }

    // The record is read as any file from outside: a record cut short,
    // changed by one bit, claiming more files than it holds, naming a path
    // out of the folder or written for another folder is none at all, and
    // the reading never trusts any of it, nor a search the time it keeps for
    // a file of UTF-8 ("testigo"). A record of the version before, which
    // kept no times, is read as it was.
    void registroQueNoSeCree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("vale");
        QTest::addColumn<bool>("testigo");
        const QString lugar = QStringLiteral("iPhone de Ana/Mis datos/Mensajes");
        const RegistroDeEscritos::Escrito uno{"41", 3, QByteArray(32, 'a'), timespec{1700000000, 5}};
        const QByteArray bueno = RegistroDeEscritos::formar(lugar, {{"Ana.txt", uno}, {"sub/b.jpg", uno}});
        QTest::newRow("entero") << bueno << true << true;
        const RegistroDeEscritos::Escrito sinHora{"41", 3, QByteArray(32, 'a'), std::nullopt};
        QTest::newRow("de la versión anterior")
            << registroAnterior(lugar, {{"Ana.txt", sinHora}, {"sub/b.jpg", sinHora}}) << true << false;
        QTest::newRow("entero, sin hora") << RegistroDeEscritos::formar(lugar, {{"Ana.txt", sinHora}, {"sub/b.jpg", uno}})
                                          << true << false;
        // The time of the last file (whether one is kept, its seconds, its
        // nanoseconds) changed, the hash made again.
        auto conHora = [&bueno](int marca, quint64 segundos, quint32 nanosegundos) {
            QByteArray b = bueno.chopped(32);
            const qsizetype donde = b.size() - 13;
            b[donde] = char(marca);
            for (int i = 0; i < 8; ++i)
                b[donde + 1 + i] = char((segundos >> (8 * i)) & 0xff);
            for (int i = 0; i < 4; ++i)
                b[donde + 9 + i] = char((nanosegundos >> (8 * i)) & 0xff);
            return b + QCryptographicHash::hash(b, QCryptographicHash::Sha256);
        };
        QTest::newRow("hora como la escrita") << conHora(1, 1700000000, 5) << true << true;
        QTest::newRow("hora sin parte de segundo") << conHora(1, 1700000000, 0) << false << false;
        QTest::newRow("hora de más de un segundo") << conHora(1, 1700000000, 1000000000) << false << false;
        QTest::newRow("hora que dice no tenerla") << conHora(0, 1700000000, 5) << false << false;
        QTest::newRow("ni con hora ni sin ella") << conHora(2, 1700000000, 5) << false << false;
        QTest::newRow("vacío") << QByteArray() << false << false;
        QTest::newRow("cortado") << bueno.chopped(1) << false << false;
        QByteArray cambiado = bueno;
        cambiado[20] = char(cambiado[20] ^ 0x10);
        QTest::newRow("un bit cambiado") << cambiado << false << false;
        QTest::newRow("de otra carpeta")
            << RegistroDeEscritos::formar(QStringLiteral("iPhone de Luis/Mis datos/Mensajes"), {{"Ana.txt", uno}}) << false
            << false;
        QTest::newRow("fuera de la carpeta") << RegistroDeEscritos::formar(lugar, {{"../Ana.txt", uno}}) << false << false;
        QTest::newRow("desde la raíz") << RegistroDeEscritos::formar(lugar, {{"/etc/passwd", uno}}) << false << false;
        // The number of files raised past what the bytes hold, the hash made
        // again so that only the count is wrong.
        QByteArray demasiados = bueno.chopped(32);
        const qsizetype cuenta = 8 + 4 + 4 + lugar.toUtf8().size();
        demasiados[cuenta] = char(0xff);
        demasiados[cuenta + 1] = char(0xff);
        demasiados[cuenta + 2] = char(0xff);
        demasiados += QCryptographicHash::hash(demasiados, QCryptographicHash::Sha256);
        QTest::newRow("más ficheros de los que caben") << demasiados << false << false;
    }

    void registroQueNoSeCree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, vale);
        QFETCH(bool, testigo);
        const QString carpeta = banco->raiz() + QStringLiteral("/iPhone de Ana/Mis datos/Mensajes");
        const auto leido = RegistroDeEscritos::leer(bytes, RegistroDeEscritos::lugarDe(carpeta));
        QCOMPARE(leido.has_value(), vale);
        if (vale)
            QCOMPARE(QStringList(leido->keys()).size(), 2);
        // In the folder, the same.
        QVERIFY(escribir(carpeta + QLatin1Char('/') + RegistroDeEscritos::kNombre, bytes));
        const RegistroDeEscritos registro(carpeta);
        QCOMPARE(registro.leido(), vale);
        QCOMPARE(registro.de(QStringLiteral("Ana.txt")) != nullptr, vale);
        QCOMPARE(vale && registro.de(QStringLiteral("Ana.txt"))->modificadoUtf8.has_value(), testigo);
        // A file of the size and time kept, as a search sees it; and one of
        // another time.
        struct stat comoEsta {};
        comoEsta.st_mode = S_IFREG | 0600;
        comoEsta.st_size = 3;
        comoEsta.st_mtim = timespec{1700000000, 5};
        const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const RegistroDeEscritos::Testigos testigos = RegistroDeEscritos::testigos(fd, RegistroDeEscritos::lugarDe(carpeta));
        ::close(fd);
        QCOMPARE(testigos.utf8("Ana.txt", comoEsta), testigo);
        comoEsta.st_mtim.tv_nsec = 6;
        QVERIFY(!testigos.utf8("Ana.txt", comoEsta));
        if (vale)
            QCOMPARE(RegistroDeEscritos::leer(RegistroDeEscritos::formar(RegistroDeEscritos::lugarDe(carpeta), *leido),
                                              RegistroDeEscritos::lugarDe(carpeta))
                         ->value(QStringLiteral("Ana.txt"))
                         .modificadoUtf8.has_value(),
                     testigo);
    }

    // What a killed reading said in its journal before each file took its
    // name holds up to where the journal was torn, and only for a file that
    // still holds those bytes; the next record keeps it, and the journal
    // goes.
    void diarioDeUnaLecturaMatada()
    {
        const QString carpeta = mensajes();
        QVERIFY(QDir().mkpath(carpeta));
        {
            RegistroDeEscritos registro(carpeta);
            registro.prometer(QStringLiteral("a.txt"), "1", "[] a");
            registro.prometer(QStringLiteral("b.txt"), "2", "[] b");
            registro.prometer(QStringLiteral("c.txt"), "3", "[] c");
        }
        QVERIFY(escribir(carpeta + QStringLiteral("/a.txt"), "[] a"));
        QVERIFY(escribir(carpeta + QStringLiteral("/b.txt"), "[] b, cambiado"));
        QVERIFY(escribir(carpeta + QStringLiteral("/c.txt"), "[] c"));
        // Killed while it wrote its last entry.
        const QString diario = carpeta + QLatin1Char('/') + RegistroDeEscritos::kDiario;
        QFile f(diario);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() - 5));
        f.close();

        RegistroDeEscritos registro(carpeta);
        QVERIFY(!registro.leido());
        QVERIFY(registro.intacto(QStringLiteral("a.txt")));
        QVERIFY(!registro.intacto(QStringLiteral("b.txt")));
        QVERIFY(!registro.de(QStringLiteral("c.txt")));
        QVERIFY(registro.guardar());
        QVERIFY(!QFileInfo::exists(diario));
        const RegistroDeEscritos despues(carpeta);
        QVERIFY(despues.leido());
        QVERIFY(despues.intacto(QStringLiteral("a.txt")));
        QCOMPARE(despues.de(QStringLiteral("a.txt"))->clave, QByteArray("1"));
        QVERIFY(!despues.de(QStringLiteral("b.txt")));
    }

    // A disk that fills up half-way through the writing: a chat whose new
    // file does not fit keeps its earlier file whole, and the log names it;
    // the chats that fit are brought up to date.
    void discoLlenoGuardaLoAnterior()
    {
        // A long chat of a long handle (every line names it), and a short one.
        QStringList filas = CopiaDePrueba::kMensajes;
        filas << "INSERT INTO handle (ROWID, id) VALUES (1, '+346001'), (2, 'ana.maria.de.los.angeles.garcia.fernandez.de.la.torre.y.montes.de.oca@correo-personal.es')"
              << "INSERT INTO message (text, handle_id, date) VALUES ('uno', 1, 726000000)"
              << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                 "INSERT INTO message (text, handle_id, date) SELECT 'a', 2, 726000000 + i FROM n";
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), filas));
        filas.replace(filas.indexOf("INSERT INTO message (text, handle_id, date) VALUES ('uno', 1, 726000000)"),
                      "INSERT INTO message (text, handle_id, date) VALUES ('dos', 1, 726000000)");
        filas << "INSERT INTO message (text, handle_id, date) VALUES ('b', 2, 727000000)";
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), filas));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        const Ficheros antes = contenido(mensajes());

        // No file may grow past what the database takes: its private copy is
        // made, the long chat's file is not.
        const qint64 tope = QFileInfo(copia(QStringLiteral("otra/sms.db"))).size() + 4096;
        const QString largo = QStringLiteral("ana.maria.de.los.angeles.garcia.fernandez.de.la.torre.y.montes.de.oca@correo-personal.es.txt");
        QVERIFY2(antes.value(largo).size() > tope, qPrintable(QStringLiteral("%1 %2").arg(antes.value(largo).size()).arg(tope)));
        Extraccion::Vigia vigia;
        std::optional<QString> resumen;
        {
            const auto previa = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limite {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limite), 0);
            const rlimit lleno {rlim_t(tope), limite.rlim_max};
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &lleno), 0);
            const Extraccion::ConVigia con(vigia);
            resumen = Extraccion::mensajes(copia(QStringLiteral("otra")), datos());
            ::setrlimit(RLIMIT_FSIZE, &limite);
            std::signal(SIGXFSZ, previa);
        }
        QCOMPARE(resumen, std::optional<QString>(QStringLiteral("Mensajes: 1 en 1 conversación (carpeta Mensajes)")));
        QCOMPARE(vigia.avisos, QStringList{QStringLiteral("No pude guardar la conversación «ana.maria.de.los.angeles.garcia.fernandez.de.la.torre.y.montes.de.oca@correo-personal.es»: ")
                                           + QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.')});
        const Ficheros hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), QStringList(antes.keys()));
        QCOMPARE(hay.value(largo), antes.value(largo));
        QCOMPARE(hay.value(QStringLiteral("+346001.txt")), QByteArray("[03/01/2024 19:40] +346001: dos"));
    }

    // "Mensajes" as a link to a folder elsewhere (another disk, where there
    // is one): the chats go into that folder, the link stays a link, and
    // nothing of the person's there is touched.
    void mensajesEnlazadaAOtroDisco()
    {
        QTemporaryDir otroDisco(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/brezal-XXXXXX")
                                                                           : banco->raiz() + QStringLiteral("/otro-XXXXXX"));
        QVERIFY(otroDisco.isValid());
        const QString lejos = otroDisco.path() + QStringLiteral("/Mensajes de Ana");
        QVERIFY(escribir(lejos + QStringLiteral("/mío.txt"), "[05/03/2024 18:42] Ana: mío"));
        QVERIFY(escribir(lejos + QStringLiteral("/+346001.txt"), "[02/01/2024 10:00] A: viejo\n[03/01/2024 19:40] +346001: nuevo 2"));
        QVERIFY(QDir().mkpath(datos()));
        QVERIFY(QFile::link(lejos, mensajes()));

        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "nuevo")));
        Extraccion::Vigia vigia;
        std::optional<QString> resumen;
        {
            const Extraccion::ConVigia con(vigia);
            resumen = Extraccion::mensajes(copia(QStringLiteral("una")), datos());
        }
        QCOMPARE(vigia.avisos, QStringList());
        QCOMPARE(resumen, std::optional<QString>(QStringLiteral("Mensajes: 10 en 2 conversaciones (carpeta Mensajes)")));
        QVERIFY(QFileInfo(mensajes()).isSymLink());
        const Ficheros hay = contenido(lejos);
        QCOMPARE(QStringList(hay.keys()), (QStringList{"+346001.txt", "+346002.txt", "mío.txt"}));
        QVERIFY(hay.value(QStringLiteral("+346001.txt")).contains("nuevo"));
        QCOMPARE(hay.value(QStringLiteral("mío.txt")), QByteArray("[05/03/2024 18:42] Ana: mío"));
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // A reading that finds nothing, or is cancelled, leaves the earlier
    // chats as they were and nothing beside them; a backup whose database
    // holds no message any more says so.
    void sinDatosNadaCambia()
    {
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("vacia/sms.db")), CopiaDePrueba::kMensajes));
        {
            Extraccion::Vigia vigia;
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("vacia")), datos()), std::nullopt);
            QCOMPARE(vigia.avisos, QStringList{QStringLiteral("sms.db no tiene ningún mensaje.")});
        }
        QCOMPARE(enMisDatos(), QStringList());

        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "primera")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        const QMap<QString, QByteArray> antes = contenido(mensajes());
        {
            Extraccion::Vigia vigia;
            const Extraccion::ConVigia con(vigia);
            QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("vacia")), datos()), std::nullopt);
            QCOMPARE(vigia.avisos, QStringList{QStringLiteral("sms.db no tiene ningún mensaje: las conversaciones que "
                                                              "ya tenías en la carpeta Mensajes siguen como estaban.")});
        }
        QCOMPARE(contenido(mensajes()), antes);

        Extraccion::Vigia vigia;
        vigia.seguir->store(false);
        {
            const Extraccion::ConVigia con(vigia);
            QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(2, "segunda")));
            QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()), std::nullopt);
        }
        QCOMPARE(contenido(mensajes()), antes);
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // What an older version, which swapped the whole folder for a new one,
    // left when it was killed at each step, and what the start of the
    // application makes of it: every chat and every file of the person's
    // back in the folder, the earlier chat of a name only where the newer
    // one replaced it, and nothing left beside it. A file a writer of this
    // version left half-written goes too.
    void recuperarTrasMorir_data()
    {
        QTest::addColumn<Ficheros>("quedo");
        QTest::addColumn<Ficheros>("queda");

        const QByteArray lista("+346001.txt\0+346002.txt\0", 24);
        const QByteArray nuevos("+346009.txt\0", 12);
        using M = Ficheros;
        const M viejo = {{"Mensajes/+346001.txt", "[] A: viejo"},
                         {"Mensajes/+346002.txt", "[] B: viejo"},
                         {"Mensajes/.brezal-escritos", lista},
                         {"Mensajes/mío.txt", "mío"}};
        M escribiendo = viejo;
        escribiendo.insert(M{{".Mensajes.nueva/.brezal-nuevos", ""}, {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}});
        QTest::newRow("escribiendo la nueva")
            << escribiendo << M{{"+346001.txt", "[] A: viejo"}, {"+346002.txt", "[] B: viejo"}, {"mío.txt", "mío"}};
        // A new set written whole is the only copy of what that reading
        // brought: it comes in, each chat over the earlier one of its name.
        QTest::newRow("con la nueva escrita")
            << M{{"Mensajes/+346001.txt", "[] A: viejo"},
                 {"Mensajes/mío.txt", "mío"},
                 {"Mensajes/.brezal-escritos", lista},
                 {".Mensajes.nueva/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}}
            << M{{"+346001.txt", "[] A: viejo"}, {"+346009.txt", "[] C: nuevo"}, {"mío.txt", "mío"}};
        QTest::newRow("con la nueva escrita, con nombres de antes")
            << M{{"Mensajes/+346001.txt", "[] A: viejo"},
                 {"Mensajes/+346002.txt", "[] B: viejo"},
                 {"Mensajes/mío.txt", "mío"},
                 {"Mensajes/.brezal-escritos", lista},
                 {".Mensajes.nueva/.brezal-nuevos", QByteArray("+346001.txt\0mío.txt\0", 21)},
                 {".Mensajes.nueva/+346001.txt", "[] A: nuevo"},
                 {".Mensajes.nueva/mío.txt", "[] M: nuevo"}}
            << M{{"+346001.txt", "[] A: nuevo"},
                 {"+346002.txt", "[] B: viejo"},
                 {"mío (2).txt", "[] M: nuevo"},
                 {"mío.txt", "mío"}};
        QTest::newRow("recién cambiadas")
            << M{{"Mensajes/+346009.txt", "[] C: nuevo"},
                 {"Mensajes/+346002.txt", "[] B: nuevo"},
                 {"Mensajes/mío.txt", "otro mío"},
                 {"Mensajes/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346001.txt", "[] A: viejo"},
                 {".Mensajes.nueva/+346002.txt", "[] B: viejo"},
                 {".Mensajes.nueva/.brezal-escritos", lista},
                 {".Mensajes.nueva/mío.txt", "mío"}}
            << M{{"+346001.txt", "[] A: viejo"},
                 {"+346002.txt", "[] B: nuevo"},
                 {"+346009.txt", "[] C: nuevo"},
                 {"mío (2).txt", "mío"},
                 {"mío.txt", "otro mío"}};
        QTest::newRow("vaciando la anterior")
            << M{{"Mensajes/+346009.txt", "[] C: nuevo"},
                 {"Mensajes/.brezal-escritos", nuevos},
                 {".Mensajes.anterior/+346002.txt", "[] B: viejo"},
                 {".Mensajes.anterior/.brezal-escritos", lista},
                 {".Mensajes.anterior/mío.txt", "mío"}}
            << M{{"+346002.txt", "[] B: viejo"}, {"+346009.txt", "[] C: nuevo"}, {"mío.txt", "mío"}};
        // Killed between its two renames, where the two folders cannot be
        // exchanged in one step (FAT): both sets come back, merged.
        QTest::newRow("entre los dos nombres, sin cambio en un paso")
            << M{{".Mensajes.anterior/+346001.txt", "[] A: viejo"},
                 {".Mensajes.anterior/.brezal-escritos", lista},
                 {".Mensajes.anterior/mío.txt", "mío"},
                 {".Mensajes.nueva/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}}
            << M{{"+346001.txt", "[] A: viejo"}, {"+346009.txt", "[] C: nuevo"}, {"mío.txt", "mío"}};
        QTest::newRow("entre los dos nombres, con nombres de antes")
            << M{{".Mensajes.anterior/+346001.txt", "[] A: viejo"},
                 {".Mensajes.anterior/+346002.txt", "[] B: viejo"},
                 {".Mensajes.anterior/.brezal-escritos", lista},
                 {".Mensajes.anterior/mío.txt", "mío"},
                 {".Mensajes.nueva/.brezal-nuevos", QByteArray("+346001.txt\0", 12)},
                 {".Mensajes.nueva/+346001.txt", "[] A: nuevo"}}
            << M{{"+346001.txt", "[] A: nuevo"}, {"+346002.txt", "[] B: viejo"}, {"mío.txt", "mío"}};
        QTest::newRow("un chat a medio escribir")
            << M{{"Mensajes/+346001.txt", "[] A: viejo"},
                 {"Mensajes/.zurano-Ab12Cd", "[] A: vie"},
                 {"Mensajes/.zurano-mío.txt", "mío"},
                 {"Mensajes/.zurano-carpeta/x", "mío"}}
            << M{{"+346001.txt", "[] A: viejo"}, {".zurano-mío.txt", "mío"}, {".zurano-carpeta/x", "mío"}};
        // What the trial of how the disk takes names leaves when killed.
        QTest::newRow("una prueba de nombres a medias")
            << M{{"Mensajes/+346001.txt", "[] A: viejo"}, {"Mensajes/.zurano-Ab12C:", ""}, {"Mensajes/.zurano-Ab:12C", "mío"}}
            << M{{"+346001.txt", "[] A: viejo"}, {".zurano-Ab:12C", "mío"}};
    }

    void recuperarTrasMorir()
    {
        QFETCH(Ficheros, quedo);
        QFETCH(Ficheros, queda);
        for (auto it = quedo.cbegin(); it != quedo.cend(); ++it)
            QVERIFY(escribir(datos() + QLatin1Char('/') + it.key(), it.value()));
        CarpetaRelevada::recuperarDatos(datos());
        QCOMPARE(contenido(mensajes()), queda);
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});

        // The next reading writes its own beside it as usual.
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(1, "siguiente", 5)));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()));
        Ficheros hay = contenido(mensajes());
        QVERIFY(hay.take(QStringLiteral("+346005.txt")).contains("siguiente"));
        QCOMPARE(hay, queda);
    }

    // What a copy of recordings, or the trial of how their disk takes names,
    // left half-way when killed goes at start too; the person's files stay.
    void recuperarGrabaciones_data()
    {
        QTest::addColumn<QString>("carpeta");
        QTest::newRow("notas de voz") << "Grabadora";
        QTest::newRow("buzón de voz") << "Buzón de voz";
        QTest::newRow("fotos y audios") << "WhatsApp/Fotos y audios";
    }

    void recuperarGrabaciones()
    {
        QFETCH(QString, carpeta);
        const QString en = datos() + QLatin1Char('/') + carpeta;
        const Ficheros queda = {{"nota.m4a", "audio"}, {".zurano-nota.m4a", "mío"}, {".zurano-Ab:12C", "mío"}};
        Ficheros quedo = queda;
        quedo.insert(QStringLiteral(".zurano-Ab12Cd"), "aud");
        quedo.insert(QStringLiteral(".zurano-Ab12C:"), "");
        for (auto it = quedo.cbegin(); it != quedo.cend(); ++it)
            QVERIFY(escribir(en + QLatin1Char('/') + it.key(), it.value()));
        CarpetaRelevada::recuperarDatos(datos());
        QCOMPARE(contenido(en), queda);
    }

    // The reading killed (kill -9) at moments spread over its whole run: each
    // chat file holds its earlier chat or its new one, whole, none is
    // missing, and after the recovery the start of the application runs
    // nothing else is left beside them.
    // On a disk that keeps no marks too: there the record alone tells a
    // chat's file, also the file a killed reading wrote before it could
    // keep the record.
    void matadaEnCualquierMomento_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::newRow("con marcas") << false;
        QTest::newRow("en un disco FAT") << true;
    }

    void matadaEnCualquierMomento()
    {
        QFETCH(bool, fat);
        if (fat) {
            Entorno::ponerComoFat(datos());
            QVERIFY(escribir(banco->raiz() + QStringLiteral("/fat"), {}));
        }
        constexpr int kChats = 400;
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(kChats, "primera")));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(kChats, "segunda")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        QVERIFY(escribir(mensajes() + QStringLiteral("/mío.txt"), "mío"));
        auto nuestros = [this] {
            QMap<QString, QByteArray> r = chats(mensajes());
            r.remove(QStringLiteral("mío.txt"));
            return r;
        };
        const QMap<QString, QByteArray> viejo = nuestros();

        auto hijo = [this](QProcess &p) {
            QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
            entorno.insert(QString::fromLatin1(kHijo), banco->raiz());
            p.setProcessEnvironment(entorno);
            p.start(QCoreApplication::applicationFilePath(), {});
            return p.waitForStarted();
        };
        // How long a whole reading takes here, to spread the kills over it.
        QProcess entero;
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(hijo(entero));
        QVERIFY(entero.waitForFinished(kEsperaMaxima));
        QCOMPARE(entero.exitCode(), 0);
        const qint64 dura = std::max<qint64>(reloj.elapsed(), 20);
        const QMap<QString, QByteArray> nuevo = nuestros();
        QVERIFY(nuevo != viejo);
        QCOMPARE(chats(mensajes()).value(QStringLiteral("mío.txt")), QByteArray("mío"));

        int mezclas = 0, aMedias = 0;
        for (int vuelta = 0; vuelta < 12; ++vuelta) {
            // Each round reads the other database over what the last left.
            const QString cual = vuelta % 2 ? QStringLiteral("otra") : QStringLiteral("una");
            QVERIFY(escribir(banco->raiz() + QStringLiteral("/cual"), cual.toUtf8()));
            QProcess p;
            QVERIFY(hijo(p));
            QThread::usleep(ulong(QRandomGenerator::global()->bounded(dura * 1000 * 5 / 4)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(kEsperaMaxima));
            const QMap<QString, QByteArray> ahora = nuestros();
            QCOMPARE(QStringList(ahora.keys()), QStringList(viejo.keys()));
            for (auto it = ahora.cbegin(); it != ahora.cend(); ++it)
                QVERIFY2(it.value() == viejo.value(it.key()) || it.value() == nuevo.value(it.key()),
                         qPrintable(QStringLiteral("vuelta %1: %2 a medias").arg(vuelta).arg(it.key())));
            mezclas += ahora != viejo && ahora != nuevo;
            aMedias += contenido(mensajes()).size() != ahora.size() + 1;
            CarpetaRelevada::recuperarDatos(datos());
            QVERIFY(!QFileInfo::exists(mensajes() + QLatin1Char('/') + RegistroDeEscritos::kDiario));
            QCOMPARE(nuestros(), ahora);
            QCOMPARE(contenido(mensajes()).size(), ahora.size() + 1);
            QCOMPARE(chats(mensajes()).value(QStringLiteral("mío.txt")), QByteArray("mío"));
            QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
        }
        qInfo("tras matarla: %d veces unos chats al día y otros no, %d con un fichero a medio escribir", mezclas, aMedias);
    }
};

// The child: one reading of the database named in the file "cual" (the
// first by default) into the folder of the test that started it.
int leerComoHijo(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString raiz = qEnvironmentVariable(kHijo);
    Banco banco(raiz);
    CopiaDePrueba::horaDeMadrid();
    if (QFileInfo::exists(raiz + QStringLiteral("/fat")))
        Entorno::ponerComoFat(raiz + QStringLiteral("/Mis datos"));
    QFile cual(raiz + QStringLiteral("/cual"));
    const QString base = cual.open(QIODevice::ReadOnly) ? QString::fromUtf8(cual.readAll()) : QStringLiteral("otra");
    return Extraccion::mensajes(raiz + QLatin1Char('/') + base, raiz + QStringLiteral("/Mis datos")) ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(kHijo))
        return leerComoHijo(argc, argv);
    QCoreApplication app(argc, argv);
    PruebaRelevo prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_relevo.moc"
