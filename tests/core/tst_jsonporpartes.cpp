#include "core/JsonPorPartes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// An array parsed an element at a time answers exactly as the whole parse:
// the same elements, and no array where that finds none.
class PruebaJsonPorPartes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comoElTodo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("vacía") << QByteArray("[]");
        QTest::newRow("vacía con blancos") << QByteArray(" [\n] \r\n");
        QTest::newRow("dos objetos") << QByteArray("[{\"a\":1} ,\n {\"b\":[1,{\"c\":true}]}]");
        QTest::newRow("blancos de todas clases") << QByteArray("\t[{\"a\":1}\t,\r{\"b\":null}]\n");
        QTest::newRow("llaves dentro de un texto") << QByteArray("[{\"a\":\"}]{[\"},{\"b\":\"\\\"}\"}]");
        QTest::newRow("barra al final de un texto") << QByteArray("[{\"a\":\"x\\\\\"},{\"b\":2}]");
        QTest::newRow("escape unicode") << QByteArray("[{\"a\":\"\\u00e9\\ud83d\\ude00\"}]");
        QTest::newRow("clave repetida") << QByteArray("[{\"a\":1,\"a\":2}]");
        QTest::newRow("número enorme") << QByteArray("[{\"a\":1e400}]");
        QTest::newRow("números sueltos") << QByteArray("[1,2]");
        QTest::newRow("un número entre objetos") << QByteArray("[{},1,{}]");
        QTest::newRow("un texto suelto") << QByteArray("[\"x\"]");
        QTest::newRow("coma de más") << QByteArray("[{},]");
        QTest::newRow("coma al principio") << QByteArray("[,{}]");
        QTest::newRow("sin coma") << QByteArray("[{}{}]");
        QTest::newRow("algo tras el final") << QByteArray("[{}] x");
        QTest::newRow("cierre de más") << QByteArray("[{}]]");
        QTest::newRow("llave de más") << QByteArray("[{}}]");
        QTest::newRow("cierres cruzados") << QByteArray("[{]}]");
        QTest::newRow("sin cerrar") << QByteArray("[{\"a\":1}");
        QTest::newRow("objeto a medias") << QByteArray("[{\"a\":");
        QTest::newRow("texto sin cerrar") << QByteArray("[{\"a\":\"}]");
        QTest::newRow("un objeto, no una lista") << QByteArray("{\"a\":[]}");
        QTest::newRow("nada") << QByteArray();
        QTest::newRow("solo blancos") << QByteArray("  ");
        QTest::newRow("marca de orden de bytes") << QByteArray("\xef\xbb\xbf[{}]");
        QTest::newRow("coma de más dentro") << QByteArray("[{},{\"a\":1,}]");
        QTest::newRow("UTF-8 roto en un texto") << QByteArray("[{\"a\":\"\xff\"},{}]");
        QTest::newRow("salto de línea en un texto") << QByteArray("[{},{\"a\":\"x\ny\"}]");
        QTest::newRow("escape que no existe") << QByteArray("[{\"x\":\"\\q\"}]");
        QTest::newRow("palabra mal escrita") << QByteArray("[{},{\"x\":nul}]");
        QTest::newRow("un nulo al final") << QByteArray(QByteArray("[{}]") + '\0');
        // Qt refuses a text nested too deep; an element parsed alone is one
        // level less deep.
        for (const int n : {1021, 1022, 1023, 1100}) {
            const QByteArray hondo = "[{\"a\":" + QByteArray(n, '[') + QByteArray(n, ']') + "}]";
            QTest::addRow("anidado %d veces", n) << hondo;
        }
    }

    void comoElTodo()
    {
        QFETCH(QByteArray, json);
        const QJsonDocument todo = QJsonDocument::fromJson(json);
        QJsonArray partes;
        const bool lista = JsonPorPartes::elementos(json, [&partes](const QJsonValue &v) { partes.append(v); });
        QCOMPARE(lista, todo.isArray());
        if (lista)
            QCOMPARE(partes, todo.array());
    }

    // A zero byte before the array's end is no text the analysis writes
    // (what is left of a write cut short, or of a file of holes): the text
    // is no list there, and nothing of it is given, where Qt's whole parse
    // would take a zero inside a string.
    void conUnCero_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("en un texto") << QByteArray("[{\"a\":\"x\0y\"}]", 13);
        QTest::newRow("entre claves") << QByteArray("[{\"a\":1,\0\"b\":2}]", 16);
        QTest::newRow("en el segundo") << QByteArray("[{\"a\":1},{\"b\":\"\0\"}]", 19);
        QTest::newRow("texto abierto y ceros") << QByteArray("[{\"ruta\":\"") + QByteArray(8 << 20, '\0');
    }

    void conUnCero()
    {
        QFETCH(QByteArray, json);
        int dados = 0;
        QVERIFY(!JsonPorPartes::elementos(json, [&dados](const QJsonValue &) { ++dados; }));
        QCOMPARE(dados, 0);
    }
};

QTEST_GUILESS_MAIN(PruebaJsonPorPartes)
#include "tst_jsonporpartes.moc"
