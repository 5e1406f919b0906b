/*
 * Checks how iPhones are listed and read through the command-line tools idevice_id and
 * ideviceinfo, with scripted fakes of them set up on a Banco. A test makes its bench, installs the
 * fakes it wants, writes a scenario that pairs arguments with raw output, and only then calls
 * Detector and compares the udids or the Dispositivo it gets back. The readings share a single
 * turn, reached through Detector::turno(), so several tests end by checking that it is free again.
 * The tests of Dispositivo's name table and equality, and those of the turn by itself, need no
 * bench.
 */
#include "Banco.h"

#include "core/Detector.h"
#include "core/Dispositivo.h"

#include <QJsonArray>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace {

// Used both in the scripted arguments and in the calls to Detector, so the two match. At 25
// characters it is well over the 11 that a listed line needs to count as a udid.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

QJsonArray comoJson(const QStringList &lista)
{
    return QJsonArray::fromStringList(lista);
}

// A case of the fake tool that answers exactly these arguments with this raw output.
QJsonObject caso(const QStringList &args, const QString &salida)
{
    return QJsonObject{{QStringLiteral("args"), comoJson(args)},
                       {QStringLiteral("pasos"), QJsonArray{QJsonObject{{QStringLiteral("crudo"), salida}}}}};
}

// Answers `-u <udid> -k <name>`, the question for a single value. The output goes out as given, so
// the caller writes the line's newline itself.
QJsonObject clave(const QString &nombre, const QString &salida)
{
    return caso({QStringLiteral("-u"), kUdid, QStringLiteral("-k"), nombre}, salida);
}

// Answers `-u <udid> -q <name>`, the question for a whole domain. Lines "a" and "b" go out as
// "a\nb\n"; an empty list gives no output at all rather than one blank line.
QJsonObject dominio(const QString &nombre, const QStringList &lineas)
{
    return caso({QStringLiteral("-u"), kUdid, QStringLiteral("-q"), nombre},
                lineas.isEmpty() ? QString() : lineas.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Lets a data row say "no value" with an invalid QVariant, which a plain number could not do: an
// absent charge must not look like a charge of 0.
template <typename T>
QVariant comoVariante(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// An iPhone that answers every reading, for the tests that only need one.
void iphoneCompleto(Banco &banco)
{
    // Writes only the scenario; the caller installs the fake ideviceinfo. No disk domain is
    // scripted, so a test that uses this should not count on storage figures.
    banco.escenario(QStringLiteral("ideviceinfo"), QJsonArray{
        clave(QStringLiteral("DeviceName"), QStringLiteral("iPhone de Ana\n")),
        clave(QStringLiteral("ProductType"), QStringLiteral("iPhone15,4\n")),
        clave(QStringLiteral("ProductVersion"), QStringLiteral("18.1\n")),
        dominio(QStringLiteral("com.apple.mobile.battery"), {QStringLiteral("BatteryCurrentCapacity: 80")}),
    });
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt then runs once
// per row. Tests that use the tools make a new Banco on each run, so each row writes its own
// scenario.
class PruebaDetector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rules for a line of the list: trim it, keep it if more than 10 characters remain, and
    // leave the order alone.
    void conectados_data()
    {
        QTest::addColumn<QString>("salida");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("uno") << kUdid + QLatin1Char('\n') << QStringList{kUdid};
        // Both sides of the limit at once: the first line has 10 characters and is dropped, the
        // second has 11 and stays.
        QTest::newRow("10 caracteres no es un udid, 11 sí")
            << QStringLiteral("0123456789\n0123456789A\n") << QStringList{QStringLiteral("0123456789A")};
        // The first line is 15 characters long with its padding and 10 without, so measuring
        // before trimming would wrongly let it in.
        QTest::newRow("se cuenta tras quitar espacios y tabuladores")
            << QStringLiteral("   0123456789 \t\n\t0123456789A  \n") << QStringList{QStringLiteral("0123456789A")};
        // The b line comes before the a line, so sorting the list would fail here. The last line
        // has no newline and must still count.
        QTest::newRow("orden de la herramienta y lineas vacias")
            << QStringLiteral("\n\nbbbbbbbbbbbbbbbb\n\naaaaaaaaaaaaaaaa") 
            << QStringList{QStringLiteral("bbbbbbbbbbbbbbbb"), QStringLiteral("aaaaaaaaaaaaaaaa")};
        // The tool runs and prints nothing, unlike conectadosSinHerramienta(), where it is not
        // there to run; both give an empty list.
        QTest::newRow("nada conectado") << QString() << QStringList();
    }

    void conectados()
    {
        QFETCH(QString, salida);
        QFETCH(QStringList, esperados);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("idevice_id")});
        banco.escenario(QStringLiteral("idevice_id"), QJsonArray{caso({QStringLiteral("-l")}, salida)});
        QCOMPARE(Detector::conectados(), esperados);
    }

    // With idevice_id absent the list is empty, and the detector does not turn to ideviceinfo
    // instead: that fake is installed and its record of calls stays empty.
    void conectadosSinHerramienta()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("ideviceinfo")});
        QCOMPARE(Detector::conectados(), QStringList());
        QVERIFY(banco.llamadas(QStringLiteral("ideviceinfo")).isEmpty());
    }

    // The first four columns feed the fake and the rest are what leer() must find. A null type or
    // version means the fake gets no case for that key, and an invalid QVariant means the field
    // must be absent.
    void leer_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("bateria");
        QTest::addColumn<QStringList>("disco");
        QTest::addColumn<QString>("modeloCrudo");
        QTest::addColumn<QString>("modelo");
        QTest::addColumn<QString>("sistema");
        QTest::addColumn<QVariant>("carga");
        QTest::addColumn<bool>("cargando");
        QTest::addColumn<QVariant>("libres");
        QTest::addColumn<QVariant>("total");

        const QStringList bateria{QStringLiteral("BatteryCurrentCapacity: 57"), QStringLiteral("BatteryIsCharging: true")};
        // Both totals are given with different numbers, so the rows that expect 128000000000 also
        // prove that TotalDiskCapacity is preferred to TotalDataCapacity.
        const QStringList disco{QStringLiteral("AmountDataAvailable: 12345678901"),
                                QStringLiteral("TotalDiskCapacity: 128000000000"),
                                QStringLiteral("TotalDataCapacity: 110000000000")};
        const QString v = QStringLiteral("17.5.1");

        QTest::newRow("completo, con nombre comercial")
            << QStringLiteral("iPhone14,6") << v << bateria << disco << QStringLiteral("iPhone14,6")
            << QStringLiteral("iPhone SE (3.ª gen)") << v << QVariant(57) << true << QVariant(qint64(12345678901))
            << QVariant(qint64(128000000000));
        // The code stands in as the display name, so a model newer than the table still shows
        // something.
        QTest::newRow("tipo fuera de la tabla se muestra tal cual")
            << QStringLiteral("iPhone99,9") << v << bateria << disco << QStringLiteral("iPhone99,9")
            << QStringLiteral("iPhone99,9") << v << QVariant(57) << true << QVariant(qint64(12345678901))
            << QVariant(qint64(128000000000));
        // Only the name is indispensable: without type and version the reading still succeeds,
        // with a placeholder for each, and battery and disk are read as usual.
        QTest::newRow("tipo y version ilegibles")
            << QString() << QString() << bateria << disco << QStringLiteral("desconocido")
            << QStringLiteral("desconocido") << QStringLiteral("—") << QVariant(57) << true
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // The whole value must be a number. "57%" gives no charge, not 57.
        QTest::newRow("carga con signo de porcentaje")
            << QStringLiteral("iPhone12,1") << v
            << QStringList{QStringLiteral("BatteryCurrentCapacity: 57%"), QStringLiteral("BatteryIsCharging: false")}
            << disco << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant() << false
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // The value is trimmed before it is converted and a leading plus is accepted, so "\t+57
        // \t" gives 57. With no BatteryIsCharging line the iPhone counts as not charging.
        QTest::newRow("carga con signo delante y tabuladores")
            << QStringLiteral("iPhone12,1") << v << QStringList{QStringLiteral("BatteryCurrentCapacity:\t+57 \t")}
            << disco << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant(57) << false
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // The charge is read as an integer, so even a decimal with nothing after the point is
        // refused.
        QTest::newRow("carga decimal")
            << QStringLiteral("iPhone12,1") << v << QStringList{QStringLiteral("BatteryCurrentCapacity: 57.0")}
            << disco << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant() << false
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // The comparison with "true" is exact, case included.
        QTest::newRow("True con mayuscula no es cargando")
            << QStringLiteral("iPhone12,1") << v
            << QStringList{QStringLiteral("BatteryCurrentCapacity: 57"), QStringLiteral("BatteryIsCharging: True")}
            << disco << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant(57) << false
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // Later lines overwrite earlier ones: 10 and true come first, 20 and no come last, so the
        // result is 20 and not charging.
        QTest::newRow("la ultima linea de una clave manda")
            << QStringLiteral("iPhone12,1") << v
            << QStringList{QStringLiteral("BatteryCurrentCapacity: 10"), QStringLiteral("BatteryIsCharging: true"),
                           QStringLiteral("BatteryCurrentCapacity: 20"), QStringLiteral("BatteryIsCharging: no")}
            << disco << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant(20) << false
            << QVariant(qint64(12345678901)) << QVariant(qint64(128000000000));
        // A domain that answers nothing leaves its own fields unset and does not stop the disk
        // from being read.
        QTest::newRow("sin dominio de bateria")
            << QStringLiteral("iPhone12,1") << v << QStringList() << disco << QStringLiteral("iPhone12,1")
            << QStringLiteral("iPhone 11") << v << QVariant() << false << QVariant(qint64(12345678901))
            << QVariant(qint64(128000000000));
        // TotalDataCapacity serves as the total only because TotalDiskCapacity is missing: 5000
        // here.
        QTest::newRow("solo TotalDataCapacity")
            << QStringLiteral("iPhone12,1") << v << bateria
            << QStringList{QStringLiteral("AmountDataAvailable: 1000"), QStringLiteral("TotalDataCapacity: 5000")}
            << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant(57) << true
            << QVariant(qint64(1000)) << QVariant(qint64(5000));
        // The choice between the two totals goes by whether the key is present, not by whether its
        // value converts. "mucho" is present, so the total stays empty although 5000 is at hand;
        // the free space is empty because its line is missing.
        QTest::newRow("TotalDiskCapacity no numerico no cede a TotalDataCapacity")
            << QStringLiteral("iPhone12,1") << v << bateria
            << QStringList{QStringLiteral("TotalDiskCapacity: mucho"), QStringLiteral("TotalDataCapacity: 5000")}
            << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant(57) << true
            << QVariant() << QVariant();
        // Cut at the first colon only: the value keeps the second one and is no number,
        // and being present it also keeps TotalDataCapacity out.
        QTest::newRow("valor con otros dos puntos")
            << QStringLiteral("iPhone12,1") << v
            << QStringList{QStringLiteral("BatteryCurrentCapacity:57:"), QStringLiteral("BatteryIsCharging: true")}
            << QStringList{QStringLiteral("AmountDataAvailable:  7 : 5 "), QStringLiteral("TotalDiskCapacity: 64:000"),
                           QStringLiteral("TotalDataCapacity: 5000")}
            << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant() << true << QVariant()
            << QVariant();
        // A line with nothing after the colon is no entry at all.
        QTest::newRow("clave sin valor cuenta como ausente")
            << QStringLiteral("iPhone12,1") << v << QStringList{QStringLiteral("sin dos puntos"), QStringLiteral(": 40")}
            << QStringList{QStringLiteral("TotalDiskCapacity:"), QStringLiteral("TotalDataCapacity: 5000")}
            << QStringLiteral("iPhone12,1") << QStringLiteral("iPhone 11") << v << QVariant() << false << QVariant()
            << QVariant(qint64(5000));
    }

    // Builds the fake's answers from the row, reads once, and compares each field with its column.
    void leer()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, version);
        QFETCH(QStringList, bateria);
        QFETCH(QStringList, disco);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("ideviceinfo")});
        // Padded on purpose: the name expected below has no spaces around it, so every row also
        // checks the trimming.
        QJsonArray casos{clave(QStringLiteral("DeviceName"), QStringLiteral("  iPhone de Ana \n"))};
        // Tests for null, not for empty: a null type leaves the question without a case, while an
        // empty one would be answered with a blank line.
        if (!tipo.isNull())
            casos << clave(QStringLiteral("ProductType"), tipo + QLatin1Char('\n'));
        if (!version.isNull())
            casos << clave(QStringLiteral("ProductVersion"), version + QLatin1Char('\n'));
        casos << dominio(QStringLiteral("com.apple.mobile.battery"), bateria)
              << dominio(QStringLiteral("com.apple.disk_usage"), disco);
        banco.escenario(QStringLiteral("ideviceinfo"), casos);

        const auto d = Detector::leer(kUdid);
        QVERIFY(d);
        QCOMPARE(d->id, kUdid);
        QCOMPARE(d->nombre, QStringLiteral("iPhone de Ana"));
        QTEST(d->modeloCrudo, "modeloCrudo");
        QTEST(d->modelo(), "modelo");
        QTEST(d->sistema, "sistema");
        QTEST(comoVariante(d->bateria), "carga");
        QTEST(d->cargando, "cargando");
        QTEST(comoVariante(d->libresBytes), "libres");
        QTEST(comoVariante(d->totalBytes), "total");
    }

    // Three ways to end up without a name: no answer to the question, an answer of blanks only,
    // and no tool to ask.
    void leerSinNombre_data()
    {
        QTest::addColumn<bool>("herramienta");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("nombre ilegible") << true << QString();
        QTest::newRow("nombre en blanco") << true << QStringLiteral("  \n\t\n");
        QTest::newRow("sin ideviceinfo") << false << QStringLiteral("iPhone de Ana\n");
    }

    void leerSinNombre()
    {
        QFETCH(bool, herramienta);
        QFETCH(QString, nombre);
        Banco banco;
        if (herramienta)
            banco.instalarFalsos({QStringLiteral("ideviceinfo")});
        // Model and battery could be answered, so an empty result can only come from the name.
        QJsonArray casos{clave(QStringLiteral("ProductType"), QStringLiteral("iPhone15,4\n")),
                         dominio(QStringLiteral("com.apple.mobile.battery"), {QStringLiteral("BatteryCurrentCapacity: 80")})};
        if (!nombre.isNull())
            casos << clave(QStringLiteral("DeviceName"), nombre);
        banco.escenario(QStringLiteral("ideviceinfo"), casos);

        QVERIFY(!Detector::leer(kUdid));
        // Without a name nothing else is asked of the iPhone.
        QCOMPARE(banco.llamadas(QStringLiteral("ideviceinfo")).size(), herramienta ? 1 : 0);
        // Giving up early must still hand the turn back, or the next reading would wait for good.
        QCOMPARE(Detector::turno().available(), 1);
    }

    // ideviceinfo 1.3.0 with the iPhone gone: its answer on standard output,
    // status 255. It is no name, model, version or battery.
    void desenchufadoAlLeer_data()
    {
        // Decides whether the name has an answer of its own before everything else fails.
        QTest::addColumn<bool>("conNombre");   // the name was read before it left
        QTest::newRow("antes del nombre") << false;
        QTest::newRow("tras el nombre") << true;
    }

    void desenchufadoAlLeer()
    {
        QFETCH(bool, conNombre);
        Banco banco;
        banco.instalarFalsos({QStringLiteral("ideviceinfo")});
        QJsonArray casos;
        if (conNombre)
            casos << clave(QStringLiteral("DeviceName"), QStringLiteral("iPhone de Ana\n"));
        // This case names no arguments, so it serves the questions that no earlier case answers;
        // that is why it goes after the name's. The text is on standard output, where an answer
        // would be, so only the status tells it from a real value.
        casos << QJsonObject{{QStringLiteral("pasos"),
                              QJsonArray{QJsonObject{{QStringLiteral("linea"),
                                                      QStringLiteral("ERROR: Device ") + kUdid + QStringLiteral(" not found!")}}}},
                             {QStringLiteral("estado"), 255}};
        banco.escenario(QStringLiteral("ideviceinfo"), casos);

        const auto d = Detector::leer(kUdid);
        QCOMPARE(d.has_value(), conNombre);
        // Only the row with a name yields a record. Its other fields must hold the placeholders,
        // not the error text.
        if (d) {
            QCOMPARE(d->nombre, QStringLiteral("iPhone de Ana"));
            QCOMPARE(d->modeloCrudo, QStringLiteral("desconocido"));
            QCOMPARE(d->sistema, QStringLiteral("—"));
            QVERIFY(!d->bateria);
            QVERIFY(!d->totalBytes);
        }
        // Outside the condition, so it is checked in both rows: the error must not pass for a yes
        // here either.
        QVERIFY(!Detector::cifraLasCopias(kUdid));
    }

    void nombresComerciales()
    {
        const auto &tabla = Dispositivo::nombresComerciales();
        // Pins the size of the table: whoever adds a model must raise this number too.
        QCOMPARE(tabla.size(), 38);
        QCOMPARE(tabla.value(QStringLiteral("iPhone12,8")), QStringLiteral("iPhone SE (2.ª gen)"));
        QCOMPARE(tabla.value(QStringLiteral("iPhone17,5")), QStringLiteral("iPhone 16e"));
        // Two codes can share one commercial name.
        QCOMPARE(tabla.value(QStringLiteral("iPhone10,4")), tabla.value(QStringLiteral("iPhone10,1")));
        // Catches slips in the table: a key needs the "iPhone" prefix and a comma, a name needs
        // "iPhone" and a space. The failing entry is printed.
        for (auto it = tabla.cbegin(); it != tabla.cend(); ++it) {
            QVERIFY2(it.key().startsWith(QStringLiteral("iPhone")) && it.key().contains(QLatin1Char(',')),
                     qPrintable(it.key()));
            QVERIFY2(it.value().startsWith(QStringLiteral("iPhone ")), qPrintable(it.value()));
        }
        // modelo() works from modeloCrudo alone; the other fields are left at their defaults.
        Dispositivo d;
        d.modeloCrudo = QStringLiteral("iPhone18,1");
        QCOMPARE(d.modelo(), QStringLiteral("iPhone 17 Pro"));
    }

    // `campo` is the number of the change that igualdad() makes to the copy; -1 makes none.
    void igualdad_data()
    {
        QTest::addColumn<int>("campo");
        QTest::addColumn<bool>("iguales");
        QTest::newRow("idénticos") << -1 << true;
        // The position of each name is its case number in igualdad(), so a new field needs an
        // entry here and a matching case there. The battery has two: another value, and none.
        const char *campos[] = {"id", "nombre", "modeloCrudo", "sistema", "bateria", "bateria ausente",
                                "cargando", "libresBytes", "totalBytes"};
        for (int i = 0; i < int(std::size(campos)); ++i)
            QTest::newRow(campos[i]) << i << false;
    }

    void igualdad()
    {
        QFETCH(int, campo);
        QFETCH(bool, iguales);
        Dispositivo a;
        a.id = kUdid;
        a.nombre = QStringLiteral("iPhone de Ana");
        a.modeloCrudo = QStringLiteral("iPhone15,4");
        a.sistema = QStringLiteral("18.1");
        a.bateria = 80;
        a.cargando = true;
        a.libresBytes = 1000;
        a.totalBytes = 2000;
        // Starts as an exact copy, so the one change below is the only possible difference.
        Dispositivo b = a;
        // -1 matches no case and leaves the copy equal.
        switch (campo) {
        case 0: b.id = QStringLiteral("otro-udid-000000"); break;
        case 1: b.nombre = QStringLiteral("iPhone de Luis"); break;
        case 2: b.modeloCrudo = QStringLiteral("iPhone15,5"); break;
        case 3: b.sistema = QStringLiteral("18.2"); break;
        case 4: b.bateria = 81; break;
        case 5: b.bateria.reset(); break;
        case 6: b.cargando = false; break;
        case 7: b.libresBytes = 1001; break;
        case 8: b.totalBytes.reset(); break;
        }
        QCOMPARE(a == b, iguales);
        // The record travels in variants and queued signals, which compare through its metatype.
        const QVariant va = QVariant::fromValue(a);
        const QVariant vb = QVariant::fromValue(b);
        QCOMPARE(va == vb, iguales);
        // The record must also come out of the variant unchanged.
        QCOMPARE(vb.value<Dispositivo>(), b);
    }

    void enTurnoDevuelveElResultado()
    {
        QCOMPARE(Detector::enTurno([] { return QStringLiteral("hecho"); }), QStringLiteral("hecho"));
        // A unique_ptr cannot be copied, so this works only if enTurno() moves the result out.
        auto propio = Detector::enTurno([] { return std::make_unique<int>(7); });
        QCOMPARE(*propio, 7);
        int veces = 0;
        // Work that returns nothing is accepted too, and runs exactly once.
        Detector::enTurno([&veces] { ++veces; });
        QCOMPARE(veces, 1);
        QCOMPARE(Detector::turno().available(), 1);
        // The exception reaches the caller and the turn is given back all the same. The lambda
        // states its return type because one that only throws would be deduced as void, which is
        // the other kind of work.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Detector::enTurno([]() -> int { throw std::runtime_error("roto"); }));
        QCOMPARE(Detector::turno().available(), 1);
    }

    // Two threads ask for the turn together, and the log of entries and exits shows whether their
    // works overlapped.
    void turnoDeUnoEnUno()
    {
        QMutex cerrojo;
        QStringList sucesos;
        // Neither thread goes on until both have arrived, so they really compete for the turn.
        std::latch salida(2);
        auto hilo = [&](const QString &quien, int resultado, int &devuelto) {
            salida.arrive_and_wait();
            devuelto = Detector::enTurno([&] {
                {
                    // Held only for the append. If it lasted through the sleep, this mutex would
                    // keep the other thread out and hide a turn that does not.
                    QMutexLocker l(&cerrojo);
                    sucesos << QStringLiteral("entra ") + quien;
                }
                // Time enough for the other thread to get in if the turn let it; the log would
                // then show two entries in a row.
                QThread::msleep(300);
                QMutexLocker l(&cerrojo);
                sucesos << QStringLiteral("sale ") + quien;
                return resultado;
            });
        };
        int a = 0, b = 0;
        // std::thread copies its arguments, so the result variables need std::ref to be written
        // from the thread.
        std::thread uno(hilo, QStringLiteral("a"), 1, std::ref(a));
        std::thread dos(hilo, QStringLiteral("b"), 2, std::ref(b));
        // Both threads are finished before the log is read, which is why the checks below take no
        // lock.
        uno.join();
        dos.join();
        QCOMPARE(a, 1);
        QCOMPARE(b, 2);
        // Checked before the indexing below, which needs all four entries.
        QCOMPARE(sucesos.size(), 4);
        // Each work leaves before the other enters.
        QCOMPARE(sucesos[0].mid(6), sucesos[1].mid(5));
        QVERIFY(sucesos[0].startsWith(QStringLiteral("entra ")));
        QVERIFY(sucesos[1].startsWith(QStringLiteral("sale ")));
        QVERIFY(sucesos[2].startsWith(QStringLiteral("entra ")));
        // 6 and 5 are the lengths of "entra " and "sale ", so what is compared is the name of the
        // work: the one that entered second is the one that leaves last.
        QCOMPARE(sucesos[2].mid(6), sucesos[3].mid(5));
        // The two entries must be from different works.
        QVERIFY(sucesos[0] != sucesos[2]);
    }

    // Listing must go ahead while someone else has the turn; reading an iPhone must wait for it.
    void listaSinTurnoYLecturaConTurno()
    {
        Banco banco;
        banco.instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco.escenario(QStringLiteral("idevice_id"), QJsonArray{caso({QStringLiteral("-l")}, kUdid + QLatin1Char('\n'))});
        iphoneCompleto(banco);

        // Another reading holds the lock until the test lets it go.
        std::promise<void> soltar;
        // Tells the test that the occupant is inside its turn.
        std::promise<void> dentro;
        std::thread ocupante([&] {
            Detector::enTurno([&] {
                dentro.set_value();
                soltar.get_future().wait();
            });
        });
        // Without this wait the reading could take the turn before the occupant and finish at
        // once.
        dentro.get_future().wait();

        // Both calls get a thread of their own, so the test can watch one finish while the other
        // is still waiting.
        auto lista = std::async(std::launch::async, [] { return Detector::conectados(); });
        auto lectura = std::async(std::launch::async, [] { return Detector::leer(kUdid); });
        // A generous bound: it is reached only if the list is stuck, since wait_for returns as
        // soon as the result is ready.
        const bool listaSinEsperar = lista.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Here running out of time is the success: after 400 ms the reading must still be waiting.
        const bool lecturaEsperando = lectura.wait_for(std::chrono::milliseconds(400)) == std::future_status::timeout;
        // Counted before the turn is released, to show that the waiting reading has not yet asked
        // the iPhone anything.
        const qsizetype preguntasMientras = banco.llamadas(QStringLiteral("ideviceinfo")).size();
        // Everything is released and joined before the first check. A failed QVERIFY returns at
        // once, and destroying a thread not yet joined would end the program.
        soltar.set_value();
        ocupante.join();
        const QStringList udids = lista.get();
        const auto iphone = lectura.get();

        QVERIFY(listaSinEsperar);
        QCOMPARE(udids, QStringList{kUdid});
        QVERIFY(lecturaEsperando);
        QCOMPARE(preguntasMientras, 0);
        QVERIFY(iphone);
        QCOMPARE(iphone->nombre, QStringLiteral("iPhone de Ana"));
        QCOMPARE(iphone->modelo(), QStringLiteral("iPhone 15"));
        QCOMPARE(iphone->bateria, std::optional<int>(80));
        // The occupant and the reading have both given the turn back.
        QCOMPARE(Detector::turno().available(), 1);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(PruebaDetector)
#include "tst_detector.moc"
