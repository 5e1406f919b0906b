/*
 * Checks the readers that turn a QJsonValue into an integer, a list of strings or a list of
 * objects, and that answer with an empty optional when the value has another type. Every case
 * starts as JSON text that Qt parses, so the readers get values as a real document yields them.
 * Integers and strings are table driven; the object cases are checked directly.
 */
#include "core/LecturaJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

namespace {

// Qt parses a document only when its top level is an object or an array, so a bare 42 is wrapped
// as {"v":42} and taken out again. Text that fails to parse gives an Undefined value, not an
// error.
QJsonValue valor(const QByteArray &json)
{
    return QJsonDocument::fromJson("{\"v\":" + json + "}").object().value(QStringLiteral("v"));
}

} // namespace

class PruebaLecturaJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entero_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<qint64>>("esperado");
        QTest::newRow("entero") << QByteArray("42") << std::optional<qint64>(42);
        QTest::newRow("fracción truncada") << QByteArray("91.7") << std::optional<qint64>(91);
        // Separates truncation from rounding down, which would give -4.
        QTest::newRow("negativo hacia cero") << QByteArray("-3.9") << std::optional<qint64>(-3);
        // Out of range values stick to the nearest limit; a plain cast of such a double is
        // undefined in C++.
        QTest::newRow("demasiado grande") << QByteArray("1e300") << std::optional<qint64>(std::numeric_limits<qint64>::max());
        QTest::newRow("demasiado pequeño") << QByteArray("-1e300") << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("texto con cifras") << QByteArray("\"42\"") << std::optional<qint64>();
        QTest::newRow("booleano") << QByteArray("true") << std::optional<qint64>();
        QTest::newRow("nulo") << QByteArray("null") << std::optional<qint64>();
    }

    void entero()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<qint64>, esperado);
        QCOMPARE(LecturaJson::entero(valor(json)), esperado);
    }

    void textos_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<QStringList>>("esperado");
        QTest::newRow("lista de textos") << QByteArray(R"(["Cámara","NFC"])")
                                         << std::optional(QStringList{QStringLiteral("Cámara"), QStringLiteral("NFC")});
        QTest::newRow("vacía") << QByteArray("[]") << std::optional(QStringList{});
        // One wrong element rejects the whole list; the good "a" is not returned alone.
        QTest::newRow("un elemento que no es texto") << QByteArray(R"(["a",1])") << std::optional<QStringList>();
        QTest::newRow("no es lista") << QByteArray(R"("a")") << std::optional<QStringList>();
    }

    void textos()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<QStringList>, esperado);
        QCOMPARE(LecturaJson::textos(valor(json)), esperado);
    }

    void objetos()
    {
        QCOMPARE(LecturaJson::objetos(valor(R"([{"a":1},{}])"))->size(), 2);
        QVERIFY(!LecturaJson::objetos(valor(R"([{"a":1},[]])")));
        QVERIFY(!LecturaJson::objetos(valor(R"({"a":1})")));
        // An empty array is a valid empty list, distinct from the empty optional of a wrong type.
        QVERIFY(LecturaJson::objetos(valor("[]"))->isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaLecturaJson)
#include "tst_lecturajson.moc"
