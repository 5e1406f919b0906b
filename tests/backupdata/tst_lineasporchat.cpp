#include "backupdata/LineasPorChat.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

// The lines of the chats, read in whatever order the table gives and handed
// back as SQLite's own ORDER BY on the key, the date and the order the rows
// came would give them: SQLite itself says what the right order is.

namespace {

struct Entrega
{
    QByteArray nombre;
    QByteArray texto;
    qint64 lineas;
    bool operator==(const Entrega &) const = default;
};

QDebug operator<<(QDebug d, const Entrega &e)
{
    return d << e.nombre << e.texto << e.lineas;
}

class Base
{
public:
    Base() { sqlite3_open(":memory:", &db); }
    ~Base() { sqlite3_close(db); }
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    bool ejecutar(const QByteArray &sql)
    {
        char *error = nullptr;
        const bool bien = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!bien)
            qWarning("%s: %s", sql.constData(), error);
        sqlite3_free(error);
        return bien;
    }

    // Rows of (key, date, text) in the table's order, through the lines of
    // the chats: the key's own text names the chat. With `desborde`, the
    // lines past `enMemoria` bytes wait in a file there.
    QList<Entrega> porLineas(int paraTras = -1, const QString &desborde = {},
                             qsizetype enMemoria = LineasPorChat::kEnMemoria)
    {
        LineasPorChat lineas(desborde, enMemoria);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT k, d, t FROM filas", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const LineasPorChat::Valor fecha = lineas.fecha(s, 1);
            // The date read as text too, as a line that shows it does.
            sqlite3_column_text(s, 1);
            const int chat = lineas.chat(s, 0, 0);
            const QByteArray linea(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
            lineas.anadir(chat, fecha, linea);
        }
        sqlite3_finalize(s);
        QList<Entrega> r;
        if (!lineas.entregar([&](const QByteArray &nombre, const QByteArray &texto, qint64 n) {
                r << Entrega{nombre, texto, n};
                return r.size() != paraTras;
            }))
            r << Entrega{"no se pudo volver a leer", {}, 0};
        return r;
    }

    // The same rows as SQLite orders them, one chat per run of equal keys.
    QList<Entrega> porSqlite()
    {
        QList<Entrega> r;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT k, typeof(k), t FROM filas ORDER BY k, d, rowid", -1, &s, nullptr);
        QByteArray anterior;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QByteArray tipo(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
            const QByteArray clave(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
            const QByteArray texto(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
            if (r.isEmpty() || tipo + '\0' + clave != anterior) {
                r << Entrega{clave, texto, 1};
                anterior = tipo + '\0' + clave;
            } else {
                r.last().texto += '\n' + texto;
                ++r.last().lineas;
            }
        }
        sqlite3_finalize(s);
        return r;
    }

    sqlite3 *db = nullptr;
};

} // namespace

class PruebaLineasPorChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comoOrdenaSqlite_data()
    {
        QTest::addColumn<QStringList>("filas");   // key, date, text: SQL values, in the table's order
        QTest::newRow("claves por sus bytes, la más corta antes")
            << QStringList{"'b', 1, 'b1'", "'ab', 1, 'ab1'", "'a', 2, 'a2'", "'B', 1, 'B1'",
                           "'\u00e1', 1, 'acento'", "'a', 1, 'a1'", "'', 1, 'vacia'"};
        QTest::newRow("un grupo tras todo nombre, por su número como texto")
            << QStringList{"char(1114111) || 10, 5, 'g10'", "'\U0001F468\u200D\U0001F469\u200D\U0001F467', 1, 'emoji'",
                           "char(1114111) || 9, 5, 'g9'", "'zeta', 1, 'z'", "char(1114111) || 10, 4, 'g10 antes'"};
        QTest::newRow("clases de clave: nada, números, textos, blobs")
            << QStringList{"x'61', 1, 'blob'", "'a', 1, 'texto'", "7, 1, 'siete'", "NULL, 1, 'nada'", "2.5, 1, 'real'",
                           "-3, 1, 'negativo'"};
        QTest::newRow("fechas: nada, números enteros y reales juntos, textos y blobs al final")
            << QStringList{"'c', x'00', 'blob'", "'c', '1', 'texto'", "'c', 9007199254740993, 'entero mayor'",
                           "'c', 9007199254740992.0, 'real menor'", "'c', NULL, 'sin fecha'", "'c', 1.5, 'uno y medio'",
                           "'c', 2, 'dos'", "'c', -1e300, 'muy antigua'"};
        QTest::newRow("misma fecha: en el orden en que llegaron")
            << QStringList{"'c', 5, 'primera'", "'c', 3, 'antes'", "'c', 5, 'segunda'", "'c', 5.0, 'tercera'",
                           "'d', 1, 'otra'", "'c', 5, 'cuarta'"};
    }

    void comoOrdenaSqlite()
    {
        QFETCH(QStringList, filas);
        Base base;
        QVERIFY(base.ejecutar("CREATE TABLE filas (k, d, t)"));
        for (const QString &f : filas)
            QVERIFY(base.ejecutar("INSERT INTO filas VALUES (" + f.toUtf8() + ")"));
        const QList<Entrega> esperado = base.porSqlite();
        QVERIFY(!esperado.isEmpty());
        QCOMPARE(base.porLineas(), esperado);
    }

    // Many rows out of order, more than one piece of memory holds, keys and
    // dates repeated: the same as SQLite, line for line, whether the lines
    // wait in memory or, past a bound, on disk.
    void muchasFilasDesordenadas_data()
    {
        QTest::addColumn<bool>("enDisco");
        QTest::addColumn<qsizetype>("enMemoria");
        QTest::newRow("en memoria") << false << LineasPorChat::kEnMemoria;
        QTest::newRow("en disco") << true << LineasPorChat::kEnMemoria;
        QTest::newRow("en disco pasados 8 MB") << true << (qsizetype(8) << 20);
    }

    void muchasFilasDesordenadas()
    {
        QFETCH(bool, enDisco);
        QFETCH(qsizetype, enMemoria);
        QTemporaryDir desborde;
        QVERIFY(desborde.isValid());
        Base base;
        QVERIFY(base.ejecutar("CREATE TABLE filas (k, d, t)"));
        QVERIFY(base.ejecutar("BEGIN"));
        sqlite3_stmt *s = nullptr;
        QCOMPARE(sqlite3_prepare_v2(base.db, "INSERT INTO filas VALUES (?, ?, ?)", -1, &s, nullptr), SQLITE_OK);
        QRandomGenerator azar(20261215);
        for (int i = 0; i < 300000; ++i) {
            const QByteArray clave = "chat " + QByteArray::number(azar.bounded(500));
            sqlite3_bind_text(s, 1, clave.constData(), int(clave.size()), SQLITE_TRANSIENT);
            if (azar.bounded(10) == 0)
                sqlite3_bind_double(s, 2, azar.bounded(1000) + 0.5);
            else
                sqlite3_bind_int64(s, 2, azar.bounded(1000));
            const QByteArray texto = "l\xc3\xadnea " + QByteArray::number(i) + QByteArray(azar.bounded(40), 'x');
            sqlite3_bind_text(s, 3, texto.constData(), int(texto.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(s), SQLITE_DONE);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        // One line larger than a whole piece.
        QVERIFY(base.ejecutar("INSERT INTO filas VALUES ('chat 7', 500, 'grande ' || hex(zeroblob(5000000)))"));
        QVERIFY(base.ejecutar("COMMIT"));
        const QList<Entrega> esperado = base.porSqlite();
        QCOMPARE(esperado.size(), 500);
        const QList<Entrega> dados = base.porLineas(-1, enDisco ? desborde.path() : QString(), enMemoria);
        QCOMPARE(dados.size(), esperado.size());
        for (qsizetype i = 0; i < dados.size(); ++i)
            QVERIFY2(dados[i] == esperado[i], esperado[i].nombre.constData());
    }

    // Whoever takes the chats can stop: no chat comes after it said no.
    void seDetiene()
    {
        Base base;
        QVERIFY(base.ejecutar("CREATE TABLE filas (k, d, t)"));
        QVERIFY(base.ejecutar("INSERT INTO filas VALUES ('c', 1, 'c'), ('a', 1, 'a'), ('b', 1, 'b')"));
        const QList<Entrega> dados = base.porLineas(2);
        QCOMPARE(dados, (QList<Entrega>{{"a", "a", 1}, {"b", "b", 1}}));
    }

    // No rows, no chats.
    void sinFilas()
    {
        Base base;
        QVERIFY(base.ejecutar("CREATE TABLE filas (k, d, t)"));
        QCOMPARE(base.porLineas(), QList<Entrega>());
    }
};

QTEST_GUILESS_MAIN(PruebaLineasPorChat)
#include "tst_lineasporchat.moc"
