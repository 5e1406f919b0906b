#include "AlmacenEnMemoria.h"
#include "Banco.h"

#include "core/Llavero.h"
#include "tasks/Actividad.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kMvt = QStringLiteral("mvt-ios");
const QString kAnalizando = QStringLiteral("Analizando la copia con los indicadores conocidos…");
const QString kNiRastro = QStringLiteral("Ni un rastro de los programas espía conocidos.");
const QString kAviso = QStringLiteral("\u26A0\uFE0F ");

QJsonObject linea(const QString &t) { return {{QStringLiteral("linea"), t}}; }
QJsonObject error(const QString &t) { return {{QStringLiteral("error"), t}}; }
QJsonObject dormir(double s) { return {{QStringLiteral("dormir"), s}}; }

QJsonObject caso(const QJsonArray &pasos, int estado = 0)
{
    return {{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}};
}

} // namespace

class PruebaEspias : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AlmacenEnMemoria> almacen;

    QString copias() const { return banco->home() + QStringLiteral("/Brezal/Ana/Copias de seguridad"); }
    QString destino() const { return banco->home() + QStringLiteral("/Brezal/Ana/Análisis de seguridad"); }
    const QList<Actividad> &diario() { return Diario::compartido().lista(); }

    void hacerCopia() { banco->escribirFichero(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db")); }

    void analizar(Tarea &t, const QJsonArray &pasos, int estado)
    {
        banco->escenario(kMvt, QJsonArray{caso(pasos, estado)});
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        banco->instalarFalsos({kMvt});
        hacerCopia();
    }

    void cleanup()
    {
        qunsetenv("MVT_IOS_BACKUP_PASSWORD");
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void reglasDeLinea_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QStringList>("registro");   // before the closing lines
        QTest::addColumn<int>("marcadas");
        QTest::newRow("Detected con mayuscula") << QStringLiteral("Detected known spyware process")
                                                << QStringList{kAviso + QStringLiteral("Detected known spyware process")} << 1;
        QTest::newRow("malicious") << QStringLiteral("found MALICIOUS domain") << QStringList{kAviso + QStringLiteral("found MALICIOUS domain")} << 1;
        QTest::newRow("error y matched cuenta como marcada")
            << QStringLiteral("error: indicator matched") << QStringList{kAviso + QStringLiteral("error: indicator matched")} << 1;
        QTest::newRow("WARNING al principio") << QStringLiteral("WARNING something odd") << QStringList{QStringLiteral("WARNING something odd")} << 0;
        QTest::newRow("Error corriente") << QStringLiteral("Error parsing Manifest") << QStringList{QStringLiteral("Error parsing Manifest")} << 0;
        QTest::newRow("se tira") << QStringLiteral("Parsing module SMS") << QStringList{} << 0;
    }

    void reglasDeLinea()
    {
        QFETCH(QString, linea);
        QFETCH(QStringList, registro);
        QFETCH(int, marcadas);
        Tarea t;
        analizar(t, {::linea(linea)}, 0);
        if (marcadas > 0) {
            QCOMPARE(t.registro(), registro);
            QCOMPARE(t.detalle(), QStringLiteral("%1 cosas marcadas: míralas").arg(marcadas));
        } else {
            QCOMPARE(t.registro(), registro + QStringList{kNiRastro});
            QCOMPARE(t.detalle(), QStringLiteral("Limpio"));
        }
    }

    void totalExtraido_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("con cifra") << QStringLiteral("INFO Extracted a total of 1532 records from SMS") << QStringLiteral("Extracted a total of 1532");
        QTest::newRow("minusculas") << QStringLiteral("extracted a total of 1532 records") << kAnalizando;
        QTest::newRow("sin cifra") << QStringLiteral("Extracted a total of many") << kAnalizando;
    }

    void totalExtraido()
    {
        QFETCH(QString, linea);
        QFETCH(QString, detalle);
        banco->escenario(kMvt, QJsonArray{caso({::linea(linea), ::linea(QStringLiteral("listo")), dormir(1.5)})});
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!banco->llamadas(kMvt).isEmpty(), 10000);
        QTRY_COMPARE(t.detalle(), detalle);
        QVERIFY(t.enMarcha());
        QVERIFY(t.registro().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
    }

    void finalSegunElEstado_data()
    {
        QTest::addColumn<int>("marcadas");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("detalle");
        QTest::newRow("marcadas y estado 1") << 2 << 1 << false << QStringLiteral("2 cosas marcadas: míralas");
        QTest::newRow("nada y estado 1") << 0 << 1 << false << QStringLiteral("No se pudo completar");
        QTest::newRow("marcadas y estado 0") << 2 << 0 << true << QStringLiteral("2 cosas marcadas: míralas");
        QTest::newRow("nada y estado 0") << 0 << 0 << true << QStringLiteral("Limpio");
    }

    void finalSegunElEstado()
    {
        QFETCH(int, marcadas);
        QFETCH(int, estado);
        QFETCH(bool, bien);
        QFETCH(QString, detalle);
        QJsonArray pasos;
        for (int i = 0; i < marcadas; ++i)
            pasos.append(error(QStringLiteral("Detected suspicious thing %1\n").arg(i)));
        Tarea t;
        analizar(t, pasos, estado);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(bien));
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(diario()[0].estado, bien ? Actividad::Estado::bien : Actividad::Estado::mal);
        QCOMPARE(diario()[0].detalle, detalle);
        QCOMPARE(diario()[0].carpeta, std::optional<QString>(destino()));
        // A scan that did not finish never reads as clean.
        QCOMPARE(t.registro().contains(kNiRastro), estado == 0 && marcadas == 0);
        if (estado != 0)
            QVERIFY(t.registro().last().startsWith(QStringLiteral("El análisis se cortó antes de acabar (código 1)")));
    }

    void laClaveSoloEnSuEntorno_data()
    {
        QTest::addColumn<bool>("guardada");
        QTest::newRow("con clave") << true;
        QTest::newRow("sin clave") << false;
    }

    void laClaveSoloEnSuEntorno()
    {
        QFETCH(bool, guardada);
        const QString clave = QStringLiteral("Secreta-99");
        if (guardada)
            almacen->poner(kServicio, kUdid, clave.toUtf8());
        // One the application inherited must not pass for the iPhone's.
        qputenv("MVT_IOS_BACKUP_PASSWORD", "heredada");
        Tarea t;
        t.ponerOculta(true);
        analizar(t, {linea(QStringLiteral("Error: wrong password ") + clave)}, 0);
        const auto llamadas = banco->llamadas(kMvt);
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas[0].value("argv").toArray());
        QCOMPARE(argv, (QStringList{QStringLiteral("check-backup"), QStringLiteral("--output"), destino(),
                                    copias() + QLatin1Char('/') + kUdid}));
        QCOMPARE(textos(llamadas[0].value("secretos").toArray()),
                 guardada ? QStringList{QStringLiteral("MVT_IOS_BACKUP_PASSWORD")} : QStringList{});
        QVERIFY(!t.oculta());
        QVERIFY(QFileInfo(destino()).isDir());
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(destino()));
        if (guardada)
            for (const QString &l : t.registro())
                QVERIFY2(!l.contains(clave), qPrintable(l));
    }

    void rechazos_data()
    {
        QTest::addColumn<bool>("conCopia");
        QTest::addColumn<bool>("conMvt");
        QTest::addColumn<QString>("udid");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("detalle");
        const QString falta = QStringLiteral("Necesito una copia de seguridad completa para poder mirar dentro. Hazla primero.");
        QTest::newRow("sin copia") << false << true << kUdid << falta << QStringLiteral("Falta la copia de seguridad");
        QTest::newRow("udid que sale de la carpeta") << true << true << QStringLiteral("../Ana/Copias de seguridad/") + kUdid << falta
                                                     << QStringLiteral("Falta la copia de seguridad");
        // The detail is left as the previous task had it.
        QTest::newRow("sin mvt") << true << false << kUdid << QStringLiteral("No encuentro la herramienta de análisis (mvt).")
                                 << QStringLiteral("de la anterior");
    }

    void rechazos()
    {
        QFETCH(bool, conCopia);
        QFETCH(bool, conMvt);
        QFETCH(QString, udid);
        QFETCH(QString, motivo);
        QFETCH(QString, detalle);
        if (!conCopia)
            QFile::remove(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db"));
        if (!conMvt)
            banco->quitarFalso(kMvt);
        Tarea t;
        t.apunta(QStringLiteral("línea de la anterior"));
        t.ponerDetalle(QStringLiteral("de la anterior"));
        t.ponerCarpetaResultado(QStringLiteral("/otra"));
        t.ponerOculta(true);
        QVERIFY(!t.buscarEspias(udid, copias(), destino()));
        QCOMPARE(t.titulo(), QStringLiteral("Buscando programas espía"));
        QCOMPARE(t.registro(), (QStringList{QStringLiteral("línea de la anterior"), motivo}));
        QCOMPARE(t.detalle(), detalle);
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!t.oculta());
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(QStringLiteral("/otra")));
        QVERIFY(diario().isEmpty());
        QVERIFY(banco->llamadas(kMvt).isEmpty());
    }

    void conOtraTareaEnMarchaNoLaToca()
    {
        banco->escenario(kMvt, QJsonArray{caso({dormir(30)})});
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QFile::remove(copias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db"));
        QVERIFY(!t.buscarEspias(kUdid, copias(), destino()));
        QVERIFY(t.enMarcha());
        QCOMPARE(t.detalle(), kAnalizando);
        QCOMPARE(t.registro(), QStringList{Tarea::kYaHayAlgo});
        t.cancelar();
        QCOMPARE(t.registro().last(), QStringLiteral("Cancelado por ti."));
        QTest::qWait(300);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(!t.registro().contains(kNiRastro));
        QCOMPARE(t.detalle(), kAnalizando);
    }

    void mvtQueNoArranca()
    {
        // Found and executable, but its interpreter does not exist.
        banco->quitarFalso(kMvt);
        const QString ruta = banco->bin() + QLatin1Char('/') + kMvt;
        banco->escribirFichero(ruta, "#!/no/existe/python3\n");
        QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Tarea t;
        QVERIFY(t.buscarEspias(kUdid, copias(), destino()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(t.detalle(), QStringLiteral("No se pudo completar"));
        QVERIFY(!t.registro().contains(kNiRastro));
        QCOMPARE(diario()[0].estado, Actividad::Estado::mal);
    }
};

QTEST_GUILESS_MAIN(PruebaEspias)
#include "tst_espias.moc"
