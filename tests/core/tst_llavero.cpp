/*
 * Drives Llavero from two sides. Most cases use a real Secret Service keyring, where a separate
 * libsecret search and a second handle on the store show what was really kept; the others install
 * an in-memory store that can be told to refuse or to spoil what it is given. What they pin down
 * is how the two service names relate: passwords are written under the current one, and an item
 * found under the old one is moved across without ever being lost. The installed store is shared
 * by the whole process, so it is reset after each case.
 */
#include "AlmacenEnMemoria.h"

#include "core/Llavero.h"
#include "platform/AlmacenLibsecret.h"

#include <QUuid>
#include <QtConcurrent>
#include <QtTest>

#include <libsecret/secret.h>

namespace {

// Llavero writes under this first name; the second is where the cases plant items that Llavero
// must find and move.
const QString kActual = QStringLiteral("es.brezal.copia");
const QString kAntiguo = QStringLiteral("es.tordo.zuranos.copia");

// The keyring cases write to the desktop's Secret Service, so they run only
// against the throwaway keyring that scripts/con-llavero starts; there they
// must not be skipped.
const char *motivoSinLlavero()
{
    // A null answer means the case may run. Here being set is enough, even to an empty value,
    // while the bus address below must also have some text.
    if (qEnvironmentVariableIsSet("BREZAL_LLAVERO_DE_PRUEBA"))
        return nullptr;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return "Sin bus de sesión: estas pruebas corren con scripts/test";
    return "El bus de sesión no tiene un llavero de pruebas: estas pruebas corren con scripts/test";
}

// A macro and not a function, because QSKIP returns from the function it is expanded in: it has to
// leave the test itself, before the test makes any account.
#define REQUIERE_LLAVERO()                       \
    do {                                         \
        if (const char *m = motivoSinLlavero())  \
            QSKIP(m);                            \
    } while (false)

// Counts the items of the keyring itself, apart from the code under test.
int itemsEnElLlavero(const QString &servicio, const QString &cuenta)
{
    // Built once, on the first call. The braces zero the whole struct, and the null name after the
    // two attributes is what ends the list for libsecret.
    static const SecretSchema porAtributos = [] {
        SecretSchema s {};
        s.name = "pruebas.recuento";
        // Matches on service and account alone, whatever schema name the item was stored with, so
        // the count does not depend on the schema the code under test uses.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    GError *error = nullptr;
    // Without SECRET_SEARCH_ALL at most one match comes back, and a duplicate would go unseen. The
    // temporary byte arrays live until the call returns, which keeps the constData pointers valid,
    // and the last nullptr ends the attribute list.
    GList *items = secret_password_search_sync(&porAtributos, SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", servicio.toUtf8().constData(),
                                               "account", cuenta.toUtf8().constData(), nullptr);
    // A failed search gives -1, which no case expects, so it can pass neither for an empty keyring
    // nor for a single item.
    if (error) {
        g_error_free(error);
        return -1;
    }
    const int n = int(g_list_length(items));
    // The search hands over both the list and a reference to each item. No match is a null list,
    // which GLib takes as one of length 0.
    g_list_free_full(items, g_object_unref);
    return n;
}

} // namespace

class PruebaLlavero : public QObject
{
    Q_OBJECT

    QStringList cuentas;
    // Reaches the same keyring without going through Llavero: it plants items under the old
    // service and looks at them without setting off the move.
    AlmacenLibsecret secretos;

    // Each case its own account, so that cases never see each other's items.
    QString cuentaNueva()
    {
        // Noted down before the case stores anything, so cleanup finds the account even if a check
        // fails halfway.
        cuentas << QStringLiteral("prueba-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        return cuentas.last();
    }

private Q_SLOTS:
    // QtTest runs this after every case and every data row, failed ones included.
    void cleanup()
    {
        // Drops the in-memory store a case may have installed; the keyring cases install none and
        // count on Llavero's default.
        Llavero::ponerAlmacen(nullptr);
        if (!motivoSinLlavero()) {
            for (const QString &c : std::as_const(cuentas)) {
                // Both names, since a case may stop before the old item has been moved or erased.
                secretos.borrar(kActual, c);
                secretos.borrar(kAntiguo, c);
            }
        }
        cuentas.clear();
    }

    // Each row must come back exactly as it went in; the one with blanks around it would show any
    // trimming.
    void guardarLeerYBorrar_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::newRow("ascii") << QStringLiteral("clave123");
        QTest::newRow("acentos y eñes") << QStringLiteral("contraseña de Íñigo €");
        QTest::newRow("formato de telegram") << QStringLiteral("123456:ABC-def_ghi|-100987654");
        QTest::newRow("blancos alrededor") << QStringLiteral("  con espacios \t");
        QTest::newRow("larga") << QString(5000, QLatin1Char('x'));
        // An empty password is still a stored one: leer must give a value and not nullopt,
        // hayClave must say yes and the keyring must hold one item. QString compares null and
        // empty as equal, so either form passes.
        QTest::newRow("vacía") << QString();
    }

    void guardarLeerYBorrar()
    {
        REQUIERE_LLAVERO();
        QFETCH(QString, valor);
        const QString cuenta = cuentaNueva();
        QVERIFY(Llavero::guardar(valor, cuenta));
        QCOMPARE(Llavero::leer(cuenta), std::optional<QString>(valor));
        QVERIFY(Llavero::hayClave(cuenta));
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 1);

        QVERIFY(Llavero::borrar(cuenta));
        QCOMPARE(Llavero::leer(cuenta), std::nullopt);
        QVERIFY(!Llavero::hayClave(cuenta));
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 0);
    }

    void borrarLoQueNuncaHubo()
    {
        REQUIERE_LLAVERO();
        const QString cuenta = cuentaNueva();
        // Having nothing to erase counts as success, and asking leaves no item behind under either
        // name.
        QVERIFY(Llavero::borrar(cuenta));
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 0);
        QCOMPARE(itemsEnElLlavero(kAntiguo, cuenta), 0);
    }

    void guardarDosVecesDejaUnoConElSegundo()
    {
        REQUIERE_LLAVERO();
        const QString cuenta = cuentaNueva();
        const QString otra = cuentaNueva();
        // A neighbour under the same service: if storing matched on the service alone, the later
        // calls would overwrite it.
        QVERIFY(Llavero::guardar(QStringLiteral("de otra cuenta"), otra));
        QVERIFY(Llavero::guardar(QStringLiteral("primera"), cuenta));
        QVERIFY(Llavero::guardar(QStringLiteral("segunda"), cuenta));
        QCOMPARE(Llavero::leer(cuenta), std::optional<QString>(QStringLiteral("segunda")));
        // The value read would look right even with two items stored; only the count shows that
        // the second replaced the first.
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 1);
        QCOMPARE(Llavero::leer(otra), std::optional<QString>(QStringLiteral("de otra cuenta")));
    }

    void elAntiguoSeMudaAlActual_data()
    {
        // Both ways of asking must set off the move, and the flag picks which one goes first.
        QTest::addColumn<bool>("porHayClave");
        QTest::newRow("al leer") << false;
        QTest::newRow("al preguntar si hay") << true;
    }

    void elAntiguoSeMudaAlActual()
    {
        REQUIERE_LLAVERO();
        QFETCH(bool, porHayClave);
        const QString cuenta = cuentaNueva();
        QVERIFY(secretos.guardar(kAntiguo, cuenta, QStringLiteral("de antes"), "la de siempre"));

        if (porHayClave)
            QVERIFY(Llavero::hayClave(cuenta));
        else
            QCOMPARE(Llavero::leer(cuenta), std::optional<QString>(QStringLiteral("la de siempre")));

        // Asked of the store directly, because Llavero would give the same answer whether or not
        // the item had moved.
        QCOMPARE(secretos.leer(kAntiguo, cuenta).estado, AlmacenSecretos::Estado::Ausente);
        const AlmacenSecretos::Lectura actual = secretos.leer(kActual, cuenta);
        QCOMPARE(actual.estado, AlmacenSecretos::Estado::Hallado);
        QCOMPARE(actual.valor, QByteArray("la de siempre"));
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 1);
        QCOMPARE(itemsEnElLlavero(kAntiguo, cuenta), 0);
        QCOMPARE(Llavero::leer(cuenta), std::optional<QString>(QStringLiteral("la de siempre")));
    }

    void guardarSustituyeAlAntiguo()
    {
        REQUIERE_LLAVERO();
        const QString cuenta = cuentaNueva();
        QVERIFY(secretos.guardar(kAntiguo, cuenta, QStringLiteral("de antes"), "vieja"));
        QVERIFY(Llavero::guardar(QStringLiteral("nueva"), cuenta));
        // Storing must clear the old name by itself: no read came first that could have moved the
        // item.
        QCOMPARE(itemsEnElLlavero(kAntiguo, cuenta), 0);
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 1);
        QCOMPARE(Llavero::leer(cuenta), std::optional<QString>(QStringLiteral("nueva")));
    }

    void preguntarNoCreaNada()
    {
        REQUIERE_LLAVERO();
        const QString cuenta = cuentaNueva();
        QVERIFY(!Llavero::hayClave(cuenta));
        QCOMPARE(Llavero::leer(cuenta), std::nullopt);
        QCOMPARE(itemsEnElLlavero(kActual, cuenta), 0);
        QCOMPARE(itemsEnElLlavero(kAntiguo, cuenta), 0);
    }

    void valorQueNoEsUtf8_data()
    {
        QTest::addColumn<QString>("servicio");
        QTest::newRow("en el servicio actual") << kActual;
        QTest::newRow("en el antiguo") << kAntiguo;
    }

    void valorQueNoEsUtf8()
    {
        REQUIERE_LLAVERO();
        QFETCH(QString, servicio);
        const QString cuenta = cuentaNueva();
        // The bytes 0xff and 0xfe never occur in UTF-8, and 0xc3 opens a two-byte sequence that
        // the end of the string cuts short.
        const QByteArray crudo("clave\xff\xfe\xc3");
        QVERIFY(secretos.guardar(servicio, cuenta, QStringLiteral("bytes"), crudo));
        QCOMPARE(Llavero::leer(cuenta), std::nullopt);
        QVERIFY(!Llavero::hayClave(cuenta));
        // Unreadable is not the same as absent: the bytes are left as they were.
        const AlmacenSecretos::Lectura lectura = secretos.leer(servicio, cuenta);
        QCOMPARE(lectura.estado, AlmacenSecretos::Estado::Hallado);
        QCOMPARE(lectura.valor, crudo);
        // The name that was not planted must stay empty: in the second row this shows that
        // unreadable bytes are not moved to the current service.
        QCOMPARE(itemsEnElLlavero(servicio == kActual ? kAntiguo : kActual, cuenta), 0);
    }

    void desdeOtrosHilos()
    {
        REQUIERE_LLAVERO();
        // Accounts are made here, on the test's thread, because cuentaNueva appends to a member
        // list that has no lock.
        QStringList propias;
        for (int i = 0; i < 6; ++i)
            propias << cuentaNueva();
        // Runs on pool threads but gives the results in the order of the input, which is what lets
        // position i be checked against account i below.
        const QList<bool> guardadas = QtConcurrent::blockingMapped(propias, [](const QString &c) {
            return bool(Llavero::guardar(QStringLiteral("clave de ") + c, c));
        });
        QCOMPARE(guardadas, QList<bool>(propias.size(), true));
        const QList<std::optional<QString>> leidas = QtConcurrent::blockingMapped(propias, [](const QString &c) {
            return Llavero::leer(c);
        });
        for (int i = 0; i < propias.size(); ++i) {
            QCOMPARE(leidas.at(i), std::optional<QString>(QStringLiteral("clave de ") + propias.at(i)));
            QCOMPARE(Llavero::leer(propias.at(i)), leidas.at(i));
        }
    }

    // What no real keyring does on request: refuse, or answer yes and keep
    // something else. The old item may be the only copy of a backup password.
    void laMudanzaFallidaConservaElAntiguo_data()
    {
        QTest::addColumn<bool>("rechaza");
        QTest::addColumn<bool>("estropea");
        QTest::newRow("no se guarda") << true << false;
        QTest::newRow("se guarda otra cosa") << false << true;
    }

    void laMudanzaFallidaConservaElAntiguo()
    {
        QFETCH(bool, rechaza);
        QFETCH(bool, estropea);
        // The test keeps its own pointer to the store it hands over, so it can change the flags
        // and look inside while Llavero is using it.
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        almacen->poner(kAntiguo, QStringLiteral("udid"), "única copia");
        almacen->rechazaGuardar = rechaza;
        almacen->estropeaLoGuardado = estropea;

        QCOMPARE(Llavero::leer(QStringLiteral("udid")), std::optional<QString>(QStringLiteral("única copia")));
        // In the second row the store says yes but keeps something else, so a successful answer
        // alone is not reason enough to erase the old item.
        QCOMPARE(almacen->valor(kAntiguo, QStringLiteral("udid")), QByteArray("única copia"));
        QVERIFY(Llavero::hayClave(QStringLiteral("udid")));
        QVERIFY(almacen->tiene(kAntiguo, QStringLiteral("udid")));

        // Once the store behaves, the next read finishes the move.
        almacen->rechazaGuardar = false;
        almacen->estropeaLoGuardado = false;
        // Whatever the spoiled attempt may have left under the current name must not win over the
        // old copy.
        QCOMPARE(Llavero::leer(QStringLiteral("udid")), std::optional<QString>(QStringLiteral("única copia")));
        QVERIFY(!almacen->tiene(kAntiguo, QStringLiteral("udid")));
        QCOMPARE(almacen->valor(kActual, QStringLiteral("udid")), QByteArray("única copia"));
    }

    void guardarRechazadoNoPierdeLoAnterior_data()
    {
        QTest::addColumn<QString>("servicio");
        QTest::newRow("en el servicio actual") << kActual;
        QTest::newRow("en el antiguo") << kAntiguo;
    }

    void guardarRechazadoNoPierdeLoAnterior()
    {
        QFETCH(QString, servicio);
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        almacen->poner(servicio, QStringLiteral("udid"), "anterior");
        almacen->rechazaGuardar = true;

        QVERIFY(!Llavero::guardar(QStringLiteral("nueva"), QStringLiteral("udid")));
        QCOMPARE(almacen->valor(servicio, QStringLiteral("udid")), QByteArray("anterior"));
        // One item in all: the refused password has left nothing under the other name either.
        QCOMPARE(almacen->cuantos(), 1);
    }

    void sinAlmacenQueResponda()
    {
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        almacen->poner(kActual, QStringLiteral("udid"), "guardada");
        almacen->rechazaGuardar = almacen->rechazaLeer = almacen->rechazaBorrar = true;

        QVERIFY(!Llavero::guardar(QStringLiteral("nueva"), QStringLiteral("udid")));
        QCOMPARE(Llavero::leer(QStringLiteral("udid")), std::nullopt);
        QVERIFY(!Llavero::hayClave(QStringLiteral("udid")));
        // borrar answers true even when the store refuses, so it is the value checked next, not
        // this result, that tells the item is still there.
        QVERIFY(Llavero::borrar(QStringLiteral("udid")));
        QCOMPARE(almacen->valor(kActual, QStringLiteral("udid")), QByteArray("guardada"));
    }

    void cuentaVaciaNoHallaNada()
    {
        auto almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // An item really is there under the empty account, so the answers below come from turning
        // that account down and not from an empty store.
        almacen->poner(kActual, QString(), "de nadie");
        QVERIFY(!Llavero::hayClave(QString()));
        QCOMPARE(Llavero::leer(QString()), std::nullopt);
        QVERIFY(!Llavero::guardar(QStringLiteral("algo"), QString()));
        QCOMPARE(almacen->cuantos(), 1);
    }
};

QTEST_GUILESS_MAIN(PruebaLlavero)
#include "tst_llavero.moc"
