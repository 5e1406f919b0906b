#include "core/Motor.h"
#include "security/EstadoParaVender.h"

#include <QVariant>
#include <QtTest>

class PruebaEstadoParaVender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void desdeAviso_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<EstadoParaVender>("estado");
        QTest::newRow("listo para borrar, con código")
            << QByteArray(R"({"tipo":"estado_venta","bloqueado":false,"codigo":true,)"
                          R"("modelo":"iPhone 13","sistema":"17.5","serie":"X7Q2"})")
            << EstadoParaVender{false, QString(), QString(), QStringLiteral("iPhone 13"), QStringLiteral("17.5"),
                                QStringLiteral("X7Q2"), true};
        QTest::newRow("todo")
            << QByteArray(R"({"tipo":"estado_venta","bloqueado":true,"cuenta":"ana@ejemplo.es","nombre":"iPhone de Ana",)"
                          R"("modelo":"iPhone 12","sistema":"16.1","serie":"ABC","codigo":false})")
            << EstadoParaVender{true, QStringLiteral("ana@ejemplo.es"), QStringLiteral("iPhone de Ana"),
                                QStringLiteral("iPhone 12"), QStringLiteral("16.1"), QStringLiteral("ABC"), false};
        QTest::newRow("solo el tipo: bloqueado") << QByteArray(R"({"tipo":"estado_venta"})") << EstadoParaVender();
        QTest::newRow("bloqueado como texto cuenta como bloqueado")
            << QByteArray(R"({"tipo":"estado_venta","bloqueado":"false","codigo":"true"})") << EstadoParaVender();
        QTest::newRow("bloqueado nulo") << QByteArray(R"({"tipo":"estado_venta","bloqueado":null})") << EstadoParaVender();
        QTest::newRow("textos de otro tipo quedan vacíos")
            << QByteArray(R"({"tipo":"estado_venta","bloqueado":false,"cuenta":12,"nombre":null,"serie":["A"]})")
            << EstadoParaVender{false, QString(), QString(), QString(), QString(), QString(), false};
    }

    void desdeAviso()
    {
        QFETCH(QByteArray, json);
        QFETCH(EstadoParaVender, estado);
        const auto aviso = Motor::interpretar(QString::fromUtf8(json));
        QVERIFY(aviso);
        QCOMPARE(EstadoParaVender::desdeAviso(*aviso), estado);
    }

    void porDefectoBloqueado()
    {
        const EstadoParaVender e;
        QVERIFY(e.bloqueado);
        QVERIFY(!e.conCodigo);
        QVERIFY(e.cuenta.isEmpty() && e.nombre.isEmpty() && e.modelo.isEmpty() && e.sistema.isEmpty() && e.serie.isEmpty());
    }

    void igualdad()
    {
        EstadoParaVender a, b;
        QVERIFY(a == b);
        b.nombre = QStringLiteral("otro");
        QVERIFY(!(a == b));
        a.nombre = QStringLiteral("otro");
        QVERIFY(a == b);
        QCOMPARE(QVariant::fromValue(a).value<EstadoParaVender>(), a);
    }
};

QTEST_GUILESS_MAIN(PruebaEstadoParaVender)
#include "tst_estadoparavender.moc"
