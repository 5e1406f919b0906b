/*
 * Turns JSON lines into notices with Motor::interpretar and checks the InfoRed that
 * InfoRed::desdeAviso builds from each. A table pairs raw bytes with the value they must give,
 * from a full notice down to one with nothing but its type. The closing test covers the default
 * state, the equality that the table's comparison relies on, and the trip through a QVariant.
 */
#include "core/Motor.h"
#include "tasks/InfoRed.h"

#include <QVariant>
#include <QtTest>

class PruebaInfoRed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void desdeAviso_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<InfoRed>("red");
        QTest::newRow("completo")
            << QByteArray(R"({"tipo":"red","operador":"Movistar","telefono":"+34 600 000 000",)"
                          R"("sim_estado":"Lista","wifi_on":true,"avion":false})")
            << InfoRed{QStringLiteral("Movistar"), QStringLiteral("+34 600 000 000"), QStringLiteral("Lista"), true, false};
        QTest::newRow("sin operador") << QByteArray(R"({"tipo":"red","avion":true})")
                                      << InfoRed{QString(), QString(), QString(), false, true};
        QTest::newRow("vacío") << QByteArray(R"({"tipo":"red"})") << InfoRed();
        // A member of the wrong JSON type counts as absent: 7 is not turned into text, and neither
        // the string true nor the number 1 sets a flag.
        QTest::newRow("tipos equivocados")
            << QByteArray(R"({"tipo":"red","operador":7,"telefono":null,"sim_estado":["x"],"wifi_on":"true","avion":1})")
            << InfoRed();
    }

    void desdeAviso()
    {
        QFETCH(QByteArray, json);
        QFETCH(InfoRed, red);
        const auto aviso = Motor::interpretar(QString::fromUtf8(json));
        QVERIFY(aviso);
        QCOMPARE(InfoRed::desdeAviso(*aviso), red);
    }

    void igualdadYVariante()
    {
        const InfoRed vacia;
        QVERIFY(vacia.operador.isEmpty() && vacia.telefono.isEmpty() && vacia.simEstado.isEmpty());
        QVERIFY(!vacia.wifiOn && !vacia.avion);
        InfoRed otra = vacia;
        otra.wifiOn = true;
        QVERIFY(!(otra == vacia));
        QCOMPARE(QVariant::fromValue(otra).value<InfoRed>(), otra);
    }
};

QTEST_GUILESS_MAIN(PruebaInfoRed)
#include "tst_infored.moc"
