/*
 * Checks the three security operations of Tarea: reviewing the device, removing a profile and
 * testing the locator. Each data row scripts the engine's notices; operaciones runs the call
 * through CorridaDePrueba::jugar, turns whatever the callback receives into text with comoTexto,
 * and compares it with the row along with title, arguments, detail, log and verdict. A separate
 * test parses notices directly, without a task, to check the identifiers of the resulting records.
 * Banco and Diario are renewed around every test.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QSet>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Contains spaces and ends in something that looks like an option. It must reach the engine as one
// argument, neither split nor reinterpreted.
const QString kPerfil = QStringLiteral("Perfil de la empresa -v");

// Holds only what differs between the operations. Folder and confirmation are absent for all
// three, so operaciones checks those directly.
struct Arranque
{
    QString titulo;
    QStringList argv;
};

// An unknown name yields a default-constructed entry with an empty title and no arguments, so a
// mistyped row fails in the comparisons instead of matching another operation.
Arranque arranqueDe(const QString &op)
{
    const QHash<QString, Arranque> tabla{
        {"seguridad", {"Revisando la seguridad del iPhone", {"seguridad", kUdid}}},
        {"quitar", {"Quitando el perfil", {"quitar-perfil", kUdid, kPerfil}}},
        {"localizador", {"Probando el localizador", {"test-localizador", kUdid}}},
    };
    return tabla.value(op);
}

// Flattens a review into one line, so that a row can state it as a literal and a mismatch prints
// readably. A fixed profile VPN of Acme becomes "VPN/Acme/fijo"; an empty list leaves nothing
// after its label.
QString comoTexto(const RevisionSeguridad &r)
{
    QStringList perfiles;
    for (const auto &p : r.perfiles)
        perfiles << p.nombre() + QLatin1Char('/') + p.organizacion() + QLatin1Char('/')
                        + (p.sePuedeQuitar() ? QStringLiteral("se quita") : QStringLiteral("fijo"));
    return QStringLiteral("perfiles %1 | provisiones %2 | avisos %3")
        .arg(perfiles.join(QStringLiteral("; ")))
        .arg(r.provisiones)
        .arg(r.avisos.join(QStringLiteral("; ")));
}

// The leading count makes an empty list visible as "0 puntos: ", which differs from a callback
// that never came and so left no entry.
QString comoTexto(const QList<PuntoLocalizador> &puntos)
{
    QStringList partes;
    // The four texts go into a single arg call, which replaces all markers at once; a percent sign
    // inside one text cannot be taken for the marker of another.
    for (const auto &p : puntos)
        partes << QStringLiteral("%1/%2/%3/%4").arg(p.titulo, p.bien ? QStringLiteral("bien") : QStringLiteral("mal"), p.texto,
                                                    p.arreglo);
    return QStringLiteral("%1 puntos: ").arg(puntos.size()) + partes.join(QStringLiteral("; "));
}

} // namespace

class PruebaTareaSeguridad : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
    }

    void cleanup()
    {
        // Same order as in the photo tests: journal first, bench last.
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void operaciones_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resultados");
        QTest::addColumn<bool>("bien");

        // Used both as noise beside a valid answer and as the answer itself. The reason it carries
        // becomes the detail only where no valid answer came.
        const QJsonObject error{{"tipo", "error"}, {"motivo", "el perfil es obligatorio"}};
        const QJsonObject dosPerfiles{
            {"tipo", "seguridad"},
            {"perfiles", QJsonArray{QJsonObject{{"nombre", "VPN"}, {"organizacion", "Acme"}, {"se_puede_quitar", false}},
                                    QJsonObject{{"organizacion", 3}}}},
            {"provisiones", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}}};

        // The second profile has no name, a number as organization and no word on removal; it must
        // read as "?", empty and removable. Provisions are reported as the length of their array,
        // 3 here. The error that came before the answer neither reaches the log nor spoils the
        // result.
        QTest::newRow("seguridad, nada raro")
            << "seguridad" << QJsonArray{aviso(error), aviso(dosPerfiles)} << 0 << "2 perfiles, ninguno sospechoso"
            << QStringList{"No he visto nada raro."}
            << QStringList{"perfiles VPN/Acme/fijo; ?//se quita | provisiones 3 | avisos "} << true;
        // "provisiones" is a number here and not an array, so it counts as 0 instead of 4. Each
        // warning gets its own log line, in the order received.
        QTest::newRow("seguridad, dos avisos")
            << "seguridad"
            << QJsonArray{aviso({{"tipo", "seguridad"}, {"provisiones", 4},
                                 {"avisos", QJsonArray{"Perfil de supervisión", "Certificado raíz instalado"}}})}
            << 0 << "2 avisos"
            << QStringList{"Hay 2 cosas que conviene mirar.", "• Perfil de supervisión", "• Certificado raíz instalado"}
            << QStringList{"perfiles  | provisiones 0 | avisos Perfil de supervisión; Certificado raíz instalado"} << true;
        // One element of the wrong type discards its whole list: "B" takes profile "A" with it,
        // and the 2 takes "uno". The callback still receives the review, while status 1 makes the
        // run a failure.
        QTest::newRow("seguridad, listas de otra forma")
            << "seguridad"
            << QJsonArray{aviso({{"tipo", "seguridad"}, {"perfiles", QJsonArray{QJsonObject{{"nombre", "A"}}, "B"}},
                                 {"avisos", QJsonArray{"uno", 2}}})}
            << 1 << "0 perfiles, ninguno sospechoso" << QStringList{"No he visto nada raro."}
            << QStringList{"perfiles  | provisiones 0 | avisos "} << false;
        // The detail stays short, whereas the callback gets a full sentence with the complete
        // profile name.
        QTest::newRow("quitar, hecho")
            << "quitar" << QJsonArray{aviso({{"tipo", "fin"}})} << 0 << "Perfil quitado" << QStringList{}
            << QStringList{"sí: Perfil «" + kPerfil + "» quitado del iPhone."} << true;
        QTest::newRow("quitar, con motivo")
            << "quitar" << QJsonArray{aviso(error)} << 1 << "el perfil es obligatorio" << QStringList{}
            << QStringList{"no: el perfil es obligatorio"} << false;
        // A numeric reason counts as none. Detail and callback then use different stock phrases,
        // so changing one does not cover the other.
        QTest::newRow("quitar, sin motivo")
            << "quitar" << QJsonArray{aviso({{"tipo", "error"}, {"motivo", 5}})} << 1 << Tarea::kFalloSinMotivo
            << QStringList{} << QStringList{"no: No se pudo quitar el perfil."} << false;
        // Without a "puntos" array the notice is no answer: the callback stays silent, and the
        // error's reason becomes the detail. The run fails in spite of status 0.
        QTest::newRow("localizador, sin puntos")
            << "localizador" << QJsonArray{aviso({{"tipo", "test_localizador"}}), aviso(error)} << 0
            << "el perfil es obligatorio" << QStringList{} << QStringList{} << false;
        // An empty array, unlike a missing one, is a valid answer and ends well with 0/0.
        QTest::newRow("localizador, lista vacía")
            << "localizador" << QJsonArray{aviso({{"tipo", "test_localizador"}, {"puntos", QJsonArray{}}})} << 0 << "0/0 bien"
            << QStringList{} << QStringList{"0 puntos: "} << true;
        // Only the boolean true counts, so the first, third and fifth points give 3/5; the text
        // "true" in the second is read as false. Missing texts arrive empty. Failing points do not
        // make the run itself fail.
        QTest::newRow("localizador, cinco")
            << "localizador"
            << QJsonArray{aviso({{"tipo", "test_localizador"},
                                 {"puntos", QJsonArray{QJsonObject{{"titulo", "Buscar"}, {"bien", true}, {"texto", "activo"}},
                                                       QJsonObject{{"bien", "true"}, {"arreglo", "Actívalo"}},
                                                       QJsonObject{{"bien", true}}, QJsonObject{},
                                                       QJsonObject{{"titulo", "Compartir"}, {"bien", true}}}}})}
            << 0 << "3/5 bien" << QStringList{}
            << QStringList{"5 puntos: Buscar/bien/activo/; /mal//Actívalo; /bien//; /mal//; Compartir/bien//"} << true;
    }

    void operaciones()
    {
        QFETCH(QString, operacion);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resultados);
        QFETCH(bool, bien);

        const Arranque esperado = arranqueDe(operacion);
        Tarea t;
        t.ponerCarpetaResultado(QStringLiteral("/antes"));
        QStringList recibidos;
        const C c = C::jugar(*banco, t, pasos, estado, [&] {
            if (operacion == QLatin1String("seguridad"))
                return t.revisarSeguridad(kUdid, [&](const RevisionSeguridad &r) { recibidos << comoTexto(r); });
            if (operacion == QLatin1String("quitar"))
                return t.quitarPerfil(kUdid, kPerfil, [&](bool quitado, const QString &frase) {
                    // The + binds tighter than the <<, so prefix and phrase enter the list as one
                    // entry.
                    recibidos << (quitado ? QStringLiteral("sí: ") : QStringLiteral("no: ")) + frase;
                });
            return t.testLocalizador(kUdid, [&](const QList<PuntoLocalizador> &p) { recibidos << comoTexto(p); });
        });

        // Both are checked first, since the values compared below mean little for a run that did
        // not start or did not end.
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(c.titulo, esperado.titulo);
        QCOMPARE(c.argv, esperado.argv);
        QCOMPARE(c.confirmado, std::nullopt);
        // The review produces no folder: the one left before is not offered.
        QCOMPARE(c.carpeta, std::nullopt);
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        // Comparing the whole list also catches a callback that came twice or not at all.
        QCOMPARE(recibidos, resultados);
        QCOMPARE(c.bien, std::optional<bool>(bien));
    }

    // Identifiers must not be derived from the content. Two profiles with the same name, each
    // parsed twice from the same notice, have to give 2 x 2 = 4 different ones; any repeat would
    // shrink the set.
    void cadaRegistroEsNuevo()
    {
        const auto a = Motor::interpretar(QStringLiteral(R"({"tipo":"seguridad","perfiles":[{"nombre":"VPN"},{"nombre":"VPN"}]})"));
        // The parsed notice is optional and is dereferenced just below, so its presence is checked
        // first.
        QVERIFY(a);
        const RevisionSeguridad una = RevisionSeguridad::desdeAviso(*a);
        const RevisionSeguridad otra = RevisionSeguridad::desdeAviso(*a);
        QSet<QUuid> ids;
        for (const auto *r : {&una, &otra})
            for (const auto &p : r->perfiles)
                ids.insert(p.id());
        QCOMPARE(ids.size(), 4);

        const auto l = Motor::interpretar(QStringLiteral(R"({"tipo":"test_localizador","puntos":[{},{}]})"));
        const auto puntos = PuntoLocalizador::listaDesde(*l);
        // The list is optional too; the && keeps its size from being read when there is none.
        QVERIFY(puntos && puntos->size() == 2);
        QVERIFY(puntos->at(0).id() != puntos->at(1).id());
        QVERIFY(!puntos->at(0).id().isNull());
    }
};

// QCoreApplication is enough here, as no window is involved.
QTEST_GUILESS_MAIN(PruebaTareaSeguridad)
#include "tst_tareaseguridad.moc"
