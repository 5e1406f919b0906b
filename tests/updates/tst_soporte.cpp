#include "Banco.h"
#include "ServidorPrueba.h"

#include "updates/Soporte.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

class PruebaSoporte : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<ServidorPrueba> servidor;

    std::optional<bool> enviarYEsperar()
    {
        std::optional<bool> resultado;
        Soporte::enviar(QStringLiteral("Dudas"), QStringLiteral(" Ana "), QStringLiteral("a@b"),
                        QStringLiteral("Hola\n\"qué\" tal"), [&](bool bien) { resultado = bien; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 10000); }();
        return resultado;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        servidor = std::make_unique<ServidorPrueba>();
        QSettings().setValue(QStringLiteral("direccionSoporte"), servidor->url(QStringLiteral("/api")));
    }

    void cleanup()
    {
        Soporte::ponerPlazoMs(0);
        servidor.reset();
        banco.reset();
    }

    void listo_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<bool>("listo");
        QTest::newRow("todo bien") << "Ana" << "ana@x.es" << "Hola, una duda" << true;
        QTest::newRow("nombre de blancos") << " \t " << "a@b" << "123456" << false;
        QTest::newRow("una letra entre blancos") << "  A  " << "a@b" << "123456" << true;
        QTest::newRow("salto de línea cuenta como nombre") << "\n" << "a@b" << "123456" << true;
        QTest::newRow("letra y arroba") << "Ana" << "a@" << "123456" << true;
        QTest::newRow("sin arroba") << "Ana" << "ana.x.es" << "123456" << false;
        QTest::newRow("cinco caracteres") << "Ana" << "a@b" << "12345" << false;
        QTest::newRow("seis blancos") << "Ana" << "a@b" << "      " << true;
        QTest::newRow("cinco acentos compuestos") << "Ana" << "a@b" << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301") << false;
        QTest::newRow("seis emojis") << "Ana" << "a@b" << QStringLiteral("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽") << true;
    }

    void listo()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, correo);
        QFETCH(QString, mensaje);
        QFETCH(bool, listo);
        QCOMPARE(Soporte::listo(nombre, correo, mensaje), listo);
    }

    void respuestas_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("aceptado");
        QTest::newRow("ok true") << 200 << QByteArray("{\"ok\":true}") << true;
        QTest::newRow("500 con ok true") << 500 << QByteArray("{\"ok\":true}") << true;
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false}") << false;
        QTest::newRow("ok como texto") << 200 << QByteArray("{\"ok\":\"true\"}") << false;
        QTest::newRow("vacío") << 200 << QByteArray() << false;
        QTest::newRow("sin ok") << 200 << QByteArray("{\"bien\":true}") << false;
        QTest::newRow("lista") << 200 << QByteArray("[true]") << false;
    }

    void respuestas()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, aceptado);
        servidor->responder(QStringLiteral("/api/contacto"), {estado, cuerpo});
        QCOMPARE(enviarYEsperar(), std::optional<bool>(aceptado));
        QCOMPARE(servidor->recibidas().size(), 1);
    }

    void laPeticionLlevaLosCuatroValoresTalCual()
    {
        servidor->responder(QStringLiteral("/api/contacto"), {200, "{\"ok\":true}"});
        QCOMPARE(enviarYEsperar(), std::optional<bool>(true));
        const auto r = servidor->recibidas().first();
        QCOMPARE(r.ruta, QStringLiteral("/api/contacto"));
        QCOMPARE(r.metodo, QByteArray("POST"));
        QCOMPARE(r.tipo, QByteArray("application/json"));
        const QJsonObject o = QJsonDocument::fromJson(r.cuerpo).object();
        QCOMPARE(o.size(), 4);
        QCOMPARE(o.value(QStringLiteral("tipo")).toString(), QStringLiteral("Dudas"));
        QCOMPARE(o.value(QStringLiteral("nombre")).toString(), QStringLiteral(" Ana "));
        QCOMPARE(o.value(QStringLiteral("correo")).toString(), QStringLiteral("a@b"));
        QCOMPARE(o.value(QStringLiteral("mensaje")).toString(), QStringLiteral("Hola\n\"qué\" tal"));
        QVERIFY(!r.cuerpo.contains('\n'));
    }

    void sinServidorNoSeAcepta()
    {
        servidor.reset();
        QCOMPARE(enviarYEsperar(), std::optional<bool>(false));
    }

    void unServidorQueGoteaNoLoRetieneMasDelPlazo()
    {
        // It answers one byte every 100 ms of a body of a thousand: never
        // silent for long, never done before the bound.
        QTcpServer goteo;
        QVERIFY(goteo.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> clientes;
        QTimer gota;
        QObject::connect(&goteo, &QTcpServer::newConnection, &goteo, [&] {
            QTcpSocket *c = goteo.nextPendingConnection();
            clientes.append(c);
            c->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
        });
        QObject::connect(&gota, &QTimer::timeout, &goteo, [&] {
            for (QTcpSocket *c : clientes)
                c->write(" ");
        });
        gota.start(100);
        QSettings().setValue(QStringLiteral("direccionSoporte"),
                             QStringLiteral("http://127.0.0.1:%1/api").arg(goteo.serverPort()));
        Soporte::ponerPlazoMs(1000);
        QCOMPARE(enviarYEsperar(), std::optional<bool>(false));
        QVERIFY(!clientes.isEmpty());
    }

    void direccionesQueNoSeUsan_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("no es una dirección") << QStringLiteral("::no es url");
        QTest::newRow("http fuera de esta máquina") << QStringLiteral("http://example.org/api");
        QTest::newRow("con usuario y contraseña") << QStringLiteral("https://yo:clave@example.org");
    }

    void direccionesQueNoSeUsan()
    {
        QFETCH(QString, base);
        QSettings().setValue(QStringLiteral("direccionSoporte"), base);
        QVERIFY(!Soporte::direccion());
        QCOMPARE(enviarYEsperar(), std::optional<bool>(false));
        QVERIFY(servidor->recibidas().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaSoporte)
#include "tst_soporte.moc"
