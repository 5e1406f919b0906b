#include "Banco.h"

#include "platform/AutenticadorPam.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Autenticador::Resultado)

class PruebaPam : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir carpeta;
    const QString claveBuena = QStringLiteral("clave de prueba ñ");

    QString servicios() const { return carpeta.filePath(QStringLiteral("pam.d")); }

    void escribir(const QString &ruta, const QByteArray &contenido)
    {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(contenido), contenido.size());
    }

    static QJsonObject linea(const QString &t) { return QJsonObject{{QStringLiteral("linea"), t}}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(carpeta.isValid());
        QVERIFY(QDir().mkpath(servicios()));
        const QByteArray permitir = "account required pam_permit.so\n";
        escribir(servicios() + QStringLiteral("/permite"), "auth required pam_permit.so\n" + permitir);
        escribir(servicios() + QStringLiteral("/niega"), "auth required pam_deny.so\n" + permitir);
        escribir(servicios() + QStringLiteral("/cuenta-niega"),
                 "auth required pam_permit.so\naccount required pam_deny.so\n");
        escribir(servicios() + QStringLiteral("/modulo-roto"), "auth required pam_brezal_no_existe.so\n" + permitir);
        // What PAM falls back to for a service without its own file: it lets
        // anyone in, so a missing service must be refused before PAM is asked.
        escribir(servicios() + QStringLiteral("/other"), "auth required pam_permit.so\n" + permitir);

        // A module that asks for the password through the conversation and
        // hands it to a program, which accepts only the right one; a notice
        // from pam_echo comes through the conversation before the prompt.
        const QString programa = carpeta.filePath(QStringLiteral("comprueba"));
        escribir(programa, "#!/bin/sh\nIFS= read -r clave\n[ \"$clave\" = '" + claveBuena.toUtf8() + "' ]\n");
        QVERIFY(QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        escribir(servicios() + QStringLiteral("/conversa"),
                 "auth optional pam_echo.so Hola\nauth required pam_exec.so expose_authtok quiet "
                     + QFile::encodeName(programa) + "\n" + permitir);
    }

    void comprobar_data()
    {
        QTest::addColumn<QString>("servicio");
        QTest::addColumn<QString>("contrasena");
        QTest::addColumn<Autenticador::Resultado>("resultado");
        using R = Autenticador::Resultado;
        QTest::newRow("permite") << QStringLiteral("permite") << QStringLiteral("cualquiera") << R::Aceptada;
        QTest::newRow("niega") << QStringLiteral("niega") << claveBuena << R::Rechazada;
        QTest::newRow("cuenta que no se puede usar") << QStringLiteral("cuenta-niega") << claveBuena << R::Rechazada;
        QTest::newRow("modulo que falta") << QStringLiteral("modulo-roto") << claveBuena << R::NoDisponible;
        QTest::newRow("servicio que falta") << QStringLiteral("brezal") << claveBuena << R::NoDisponible;
        QTest::newRow("conversacion con la buena") << QStringLiteral("conversa") << claveBuena << R::Aceptada;
        // pam_exec reports a program that says no as a system error.
        QTest::newRow("conversacion con otra") << QStringLiteral("conversa") << QStringLiteral("clave de prueba n")
                                               << R::NoDisponible;
        QTest::newRow("conversacion vacia") << QStringLiteral("conversa") << QString() << R::NoDisponible;
    }

    void comprobar()
    {
        QFETCH(QString, servicio);
        QFETCH(QString, contrasena);
        QFETCH(Autenticador::Resultado, resultado);
        AutenticadorPam pam(servicios(), servicio);
        QCOMPARE(pam.comprobar(contrasena), resultado);
    }

    void carpetaQueFalta()
    {
        AutenticadorPam pam(carpeta.filePath(QStringLiteral("no-hay")), QStringLiteral("permite"));
        QCOMPARE(pam.comprobar(claveBuena), Autenticador::Resultado::NoDisponible);
    }

    void estadoDeLaCuenta_data()
    {
        const QString u = AutenticadorPam::usuarioActual();
        QTest::addColumn<bool>("instalada");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("configurada");
        const QString resto = QStringLiteral(" 2025-05-20 0 99999 7 -1");
        QTest::newRow("con contraseña") << true << QJsonArray{linea(u + QStringLiteral(" P") + resto)} << 0 << true;
        QTest::newRow("sin contraseña") << true << QJsonArray{linea(u + QStringLiteral(" NP") + resto)} << 0 << false;
        QTest::newRow("bloqueada") << true << QJsonArray{linea(u + QStringLiteral(" L") + resto)} << 0 << false;
        QTest::newRow("tras un aviso") << true
                                       << QJsonArray{linea(QStringLiteral("aviso: algo")), linea(u + QStringLiteral(" NP") + resto)}
                                       << 0 << false;
        QTest::newRow("estado desconocido") << true << QJsonArray{linea(u + QStringLiteral(" LK") + resto)} << 0 << true;
        QTest::newRow("otra cuenta") << true << QJsonArray{linea(QStringLiteral("alguien-mas NP") + resto)} << 0 << true;
        QTest::newRow("basura") << true << QJsonArray{linea(QStringLiteral("passwd: opción desconocida"))} << 0 << true;
        QTest::newRow("nada") << true << QJsonArray{} << 0 << true;
        QTest::newRow("termina mal") << true << QJsonArray{linea(u + QStringLiteral(" NP") + resto)} << 1 << true;
        QTest::newRow("no responde") << true
                                     << QJsonArray{linea(u + QStringLiteral(" NP") + resto), QJsonObject{{QStringLiteral("colgar"), true}}}
                                     << 0 << true;
        QTest::newRow("no está") << false << QJsonArray{} << 0 << true;
    }

    void estadoDeLaCuenta()
    {
        QFETCH(bool, instalada);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, configurada);
        const QString u = AutenticadorPam::usuarioActual();
        QVERIFY(!u.isEmpty());

        Banco banco;
        if (instalada)
            banco.instalarFalsos({QStringLiteral("passwd")});
        banco.escenario(QStringLiteral("passwd"),
                        QJsonArray{QJsonObject{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}}});
        AutenticadorPam pam(servicios(), QStringLiteral("permite"), banco.bin() + QStringLiteral("/passwd"));
        QCOMPARE(pam.configurada(), configurada);

        const QList<QJsonObject> llamadas = banco.llamadas(QStringLiteral("passwd"));
        QCOMPARE(llamadas.size(), instalada ? 1 : 0);
        if (instalada)
            QCOMPARE(llamadas[0].value(QStringLiteral("argv")).toArray(),
                     (QJsonArray{QStringLiteral("-S"), QStringLiteral("--"), u}));
    }
};

QTEST_GUILESS_MAIN(PruebaPam)
#include "tst_pam.moc"
