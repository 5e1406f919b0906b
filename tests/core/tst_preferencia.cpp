#include "Banco.h"

#include "core/Preferencia.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

class PruebaPreferencia : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void init() { banco = std::make_unique<Banco>(); }
    void cleanup() { banco.reset(); }

    void sinEscribirDaElValorPorDefecto()
    {
        Preferencia falso(QStringLiteral("iconoEnLaBarra"), false);
        Preferencia verdadero(QStringLiteral("otraCosa"), true);
        QVERIFY(!falso.activada());
        QVERIFY(verdadero.activada());
    }

    // A switch writes through its own instance; whoever follows the same key
    // hears it at once, without waiting for the event loop.
    void quienSigueLaClaveLoOyeAlMomento()
    {
        Preferencia interruptor(QStringLiteral("iconoEnLaBarra"), false);
        Preferencia seguidor(QStringLiteral("iconoEnLaBarra"), false);
        Preferencia ajena(QStringLiteral("avisarTelegram"), false);
        QSignalSpy oye(&seguidor, &Preferencia::cambiado);
        QSignalSpy oyeAjena(&ajena, &Preferencia::cambiado);

        interruptor.ponerValor(true);
        QCOMPARE(oye.size(), 1);
        QVERIFY(seguidor.activada());
        QVERIFY(interruptor.activada());

        // The same value again changes nothing.
        interruptor.ponerValor(true);
        QCOMPARE(oye.size(), 1);

        interruptor.ponerValor(false);
        QCOMPARE(oye.size(), 2);
        QVERIFY(!seguidor.activada());
        QCOMPARE(oyeAjena.size(), 0);
    }

    void quedaGuardadaEnLosAjustes()
    {
        {
            Preferencia p(QStringLiteral("iconoEnLaBarra"), false);
            p.ponerValor(true);
        }
        QVERIFY(QSettings().value(QStringLiteral("iconoEnLaBarra")).toBool());
        // A later instance reads what is stored, not its default.
        Preferencia despues(QStringLiteral("iconoEnLaBarra"), false);
        QVERIFY(despues.activada());
    }

    // Read back from the file, "false" is the default false: writing it is no change.
    void escribirElValorPorDefectoNoAvisa()
    {
        Preferencia p(QStringLiteral("iconoEnLaBarra"), false);
        QSignalSpy oye(&p, &Preferencia::cambiado);
        p.ponerValor(false);
        QCOMPARE(oye.size(), 0);
        QCOMPARE(p.valor().metaType(), QMetaType::fromType<bool>());
    }
};

QTEST_GUILESS_MAIN(PruebaPreferencia)
#include "tst_preferencia.moc"
