/*
 * Checks the clean-up side of the app: reading the inventory of what is kept on the computer,
 * filtering it to the device folder, and the Tarea runs that delete folders, recover the camera
 * roll from a backup and wipe photos on the iPhone. Data rows hold the notices an engine run
 * prints; C::jugar plays them through a Tarea and returns the arguments, confirmation, title,
 * detail, log and outcome, while callbacks collect the summaries. Refusals are tested apart, by
 * calling Tarea directly and checking that no engine ran. init builds bench, journal and task in
 * that order, and cleanup stops a running task before taking them down.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "core/Formato.h"
#include "photos/ParteGuardada.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

// Wraps a notice as a scenario step, for runs played by the bench; linea below gives the bare text
// instead, for feeding the parser directly.
QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Compact form keeps the object on one line. That is needed because inventario joins the rows'
// lines with line breaks and each notice must stay whole.
QString linea(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The explanation is fixed to "algo", which is why that word appears in the expected lines below.
QJsonObject parte(const QString &nombre, const QString &ruta, qint64 bytes = 10, qint64 ficheros = 1)
{
    return {{"nombre", nombre}, {"ruta", ruta}, {"explicacion", "algo"}, {"bytes", bytes}, {"ficheros", ficheros}};
}

// A part as one comparable line: name|explanation|path|bytes|files.
QStringList enLineas(const QList<ParteGuardada> &partes)
{
    // Plain text lets QCOMPARE print what differs, which a list of structs would not.
    QStringList r;
    for (const ParteGuardada &p : partes)
        r << QStringLiteral("%1|%2|%3|%4|%5").arg(p.nombre, p.explicacion, p.ruta).arg(p.bytes).arg(p.ficheros);
    return r;
}

// What a running task shows, to see that a refusal leaves it alone.
struct Foto
{
    // Field order is part of the contract: de fills the struct by position, and swapping
    // neighbours of the same type, such as hechos and deTotal, would compile unnoticed.
    QString titulo, detalle;
    QStringList registro;
    bool enMarcha = false;
    std::optional<bool> bien;
    std::optional<QString> carpeta;
    bool oculta = false;
    qint64 hechos = 0, deTotal = 0;
    quint64 corrida = 0;

    // Takes a copy of the visible state at one moment. A field added to the struct but not filled
    // here would keep its default in both snapshots and always compare equal.
    static Foto de(const Tarea &t)
    {
        return {t.titulo(), t.detalle(), t.registro(), t.enMarcha(), t.terminadaBien(), t.carpetaResultado(),
                t.oculta(), t.hechos(), t.deTotal(), t.corridaEnCurso()};
    }
    // Compares member by member, the run number included, so a run replaced by a similar one is
    // noticed too.
    bool operator==(const Foto &) const = default;
};

} // namespace

class PruebaLimpieza : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Owned by the test: init creates it and cleanup deletes it by hand, so that it goes before
    // the bench.
    Tarea *tarea = nullptr;

    // Resolved, as the kept paths are.
    QString casa() const { return QFileInfo(banco->home()).canonicalFilePath(); }
    // The device folder, the boundary for what may be listed or deleted. It is built on the
    // resolved home, because the kept paths are compared in resolved form.
    QString base() const { return casa() + QStringLiteral("/Brezal/iPhone de Ana"); }
    // The backups lie inside the device folder, so being inside is not enough to make a path
    // harmless; several soloDentro rows aim at this folder.
    QString copias() const { return base() + QStringLiteral("/Copias de seguridad"); }
    // A neighbour of the device folder's parent, used as the place that must stay untouched.
    QString fuera() const { return casa() + QStringLiteral("/Otra cosa"); }

    // The device folder with three parts, and a folder beside it.
    void carpetas()
    {
        // QVERIFY returns from this helper alone, but the failure is recorded, and Qt Test does
        // not run the test function when init has failed.
        for (const char *c : {"Fotos", "Mis datos", "Iconos de apps"})
            QVERIFY(QDir().mkpath(base() + QLatin1Char('/') + QLatin1String(c)));
        QVERIFY(QDir().mkpath(fuera()));
        // A witness: borrarDelOrdenador checks at its end that this file still exists.
        banco->escribirFichero(fuera() + QStringLiteral("/importante.txt"), "no tocar");
    }

    QList<QJsonObject> corridasDe(const QString &sub) const { return banco->llamadasA(QStringLiteral("motor"), sub); }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        // The journal is reset before the task exists and again after it is deleted, so entries do
        // not pass from one test to the next.
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor"), QStringLiteral("idevicebackup2")});
        tarea = new Tarea;
        carpetas();
    }

    void cleanup()
    {
        // Some tests end with a run still going, such as the hanging backup in
        // recuperarMientrasHayCopia, so it is cancelled before the task is deleted.
        if (tarea->enMarcha())
            tarea->cancelar();
        delete tarea;
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- The inventory as the engine writes it -----------------------------

    void inventario_data()
    {
        QTest::addColumn<QStringList>("salida");
        QTest::addColumn<QStringList>("partes");

        const QJsonObject a = parte("Fotos", "/b/Fotos", 300, 3);
        const QJsonObject b = parte("Mis datos", "/b/Mis datos", 20, 2);
        auto inventario = [](const QJsonValue &partes) {
            // Takes any JSON value for the list, so rows can also pass a text or a broken array.
            return linea({{"tipo", "inventario_mac"}, {"partes", partes}});
        };
        // The last usable list wins, and a line that is not JSON between two notices does no harm.
        QTest::newRow("la última lista vale")
            << QStringList{inventario(QJsonArray{a}), "ruido", inventario(QJsonArray{b})} << QStringList{"Mis datos|algo|/b/Mis datos|20|2"};
        // Neither a text in place of the list nor a missing key counts as a list, so the earlier
        // good one stays.
        QTest::newRow("una sin lista no borra la buena")
            << QStringList{inventario(QJsonArray{a, b}), inventario("nada"), linea({{"tipo", "inventario_mac"}})}
            << QStringList{"Fotos|algo|/b/Fotos|300|3", "Mis datos|algo|/b/Mis datos|20|2"};
        // An empty array, unlike the previous case, is a proper list: it replaces the earlier one
        // and leaves nothing.
        QTest::newRow("una lista vacía vacía")
            << QStringList{inventario(QJsonArray{a}), inventario(QJsonArray{})} << QStringList{};
        // One wrong element rejects its whole list, not just itself. Keeping "Mis datos" alone
        // would show an incomplete inventory as if it were complete.
        QTest::newRow("un elemento que no es objeto invalida la lista")
            << QStringList{inventario(QJsonArray{a}), inventario(QJsonArray{b, 7})} << QStringList{"Fotos|algo|/b/Fotos|300|3"};
        // Name and path are required, so the first two parts are dropped. Other fields fall back:
        // the text "500" is not a number and reads 0, and a numeric explanation reads as empty.
        // 6000000000 does not fit in 32 bits and must come through intact.
        QTest::newRow("campos que faltan o mal dados")
            << QStringList{inventario(QJsonArray{
                   QJsonObject{{"nombre", "Sin ruta"}, {"bytes", 5}},
                   QJsonObject{{"ruta", "/b/sin nombre"}},
                   QJsonObject{{"nombre", "Texto"}, {"ruta", "/b/t"}, {"bytes", "500"}, {"ficheros", "3"}, {"explicacion", 4}},
                   QJsonObject{{"nombre", "Grande"}, {"ruta", "/b/g"}, {"bytes", 6000000000.0}, {"ficheros", 12}}})}
            << QStringList{"Texto||/b/t|0|0", "Grande||/b/g|6000000000|12"};
        // A size beyond 64 bits is no size: never the most negative one, shown
        // and added into the totals.
        QTest::newRow("tamaños que no caben")
            << QStringList{inventario(QJsonArray{
                   QJsonObject{{"nombre", "A"}, {"ruta", "/b/a"}, {"bytes", 1e300}, {"ficheros", 1e300}},
                   QJsonObject{{"nombre", "B"}, {"ruta", "/b/b"}, {"bytes", -1e300}, {"ficheros", -1e300}},
                   QJsonObject{{"nombre", "C"}, {"ruta", "/b/c"}, {"bytes", 9223372036854775808.0}, {"ficheros", 2}},
                   QJsonObject{{"nombre", "D"}, {"ruta", "/b/d"}, {"bytes", 9007199254740992.0}, {"ficheros", 3.9}}})}
            << QStringList{"A||/b/a|0|0", "B||/b/b|0|0", "C||/b/c|0|2", "D||/b/d|9007199254740992|3"};
        // Without a usable inventory there is no list at all: not an empty one.
        QTest::newRow("otros avisos y líneas sueltas no cuentan")
            << QStringList{linea({{"tipo", "progreso"}, {"partes", QJsonArray{a}}}), "{roto", "Traceback"} << QStringList{"-"};
        // The "-" marks that no list was found, which is different from an empty expected list.
        QTest::newRow("solo inventarios sin lista") << QStringList{inventario("nada")} << QStringList{"-"};
        QTest::newRow("nada") << QStringList{} << QStringList{"-"};
    }

    // Feeds the lines as one output. In the row of oversized values, 9223372036854775808 is one
    // past the largest signed 64-bit number and reads 0, 9007199254740992 is exact, and 3.9 files
    // become 3.
    void inventario()
    {
        QFETCH(QStringList, salida);
        QFETCH(QStringList, partes);
        const auto leidas = ParteGuardada::desdeSalida(salida.join(QLatin1Char('\n')));
        // No value turns into "-", while an empty list turns into no lines, so the two outcomes
        // cannot be mistaken for each other.
        QCOMPARE(leidas ? enLineas(*leidas) : QStringList{"-"}, partes);
    }

    // --- Only what lies inside the device folder is kept ---------------------

    void soloDentro_data()
    {
        QTest::addColumn<QString>("ruta");   // "~" stands for the device folder, "^" for the home
        QTest::addColumn<QString>("queda");  // the path kept, "" when dropped

        // The plain case: a real folder below the device folder, named directly, keeps its path.
        QTest::newRow("dentro") << "~/Fotos" << "~/Fotos";
        // A path that stands for another folder than the one it names is
        // refused, wherever it leads: deleting it under the part's name would
        // delete that other one (the backups, say).
        QTest::newRow("con .. que vuelve dentro") << "~/Fotos/../Mis datos" << "";
        // Read as text this path names "sub", yet it leads to the backups folder itself.
        QTest::newRow("con .. hacia las copias") << "~/Copias de seguridad/sub/.." << "";
        QTest::newRow("con .. y barra final") << "~/Copias de seguridad/sub/../" << "";
        // A single dot changes nothing about the target, but the path is still refused for not
        // being written plainly.
        QTest::newRow("con . al final") << "~/Fotos/." << "";
        QTest::newRow("con . en medio") << "~/./Fotos" << "";
        QTest::newRow("con dos barras") << "~//Fotos" << "";
        QTest::newRow("con .. que sale") << "~/../Otra cosa" << "";
        // The device folder itself is not one of its parts; accepting it would put everything
        // below it up for deletion.
        QTest::newRow("la carpeta misma") << "~" << "";
        QTest::newRow("la carpeta con barra") << "~/" << "";
        QTest::newRow("fuera") << "^/Otra cosa" << "";
        // Inside by its text, outside by its target.
        QTest::newRow("enlace que sale") << "~/enlace fuera" << "";
        // A part that is a link would stand for its target: deleting it would
        // delete another folder (the backups, say).
        QTest::newRow("enlace que se queda dentro") << "~/enlace dentro" << "";
        QTest::newRow("enlace a las copias") << "~/Miniaturas viejas" << "";
        // The final slash must not hide that the last component is a link.
        QTest::newRow("enlace con barra final") << "~/enlace dentro/" << "";
        // Its target does not exist, so there is nothing to resolve it to.
        QTest::newRow("enlace roto") << "~/enlace roto" << "";
        // A link in the middle is accepted, because the last component is a real folder. What is
        // kept is the resolved path, ~/Fotos/2024, not the one through the link.
        QTest::newRow("carpeta tras un enlace") << "~/enlace dentro/2024" << "~/Fotos/2024";
        // A closing slash on a real folder is the one loose spelling accepted here, and it is
        // removed from the kept path.
        QTest::newRow("carpeta con barra final") << "~/Fotos/" << "~/Fotos";
        // A relative path would depend on the current directory, so it is dropped even though a
        // folder of that name exists in the device folder.
        QTest::newRow("relativa") << "Fotos" << "";
        // A folder that has gone since it was listed cannot be resolved and is dropped.
        QTest::newRow("no existe") << "~/Ya no está" << "";
        QTest::newRow("la raíz") << "/" << "";
    }

    void soloDentro()
    {
        QFETCH(QString, ruta);
        QFETCH(QString, queda);
        // Links are made with the target first and the link's own name second. The same set is
        // built for every row, so a row differs only in the path it tries.
        QVERIFY(QFile::link(fuera(), base() + QStringLiteral("/enlace fuera")));
        QVERIFY(QFile::link(base() + QStringLiteral("/Fotos"), base() + QStringLiteral("/enlace dentro")));
        QVERIFY(QDir().mkpath(base() + QStringLiteral("/Copias de seguridad")));
        QVERIFY(QDir().mkpath(base() + QStringLiteral("/Fotos/2024")));
        // Has to come after the backups folder is made, so that this link has a real target,
        // unlike "enlace roto" below.
        QVERIFY(QFile::link(base() + QStringLiteral("/Copias de seguridad"), base() + QStringLiteral("/Miniaturas viejas")));
        QVERIFY(QFile::link(base() + QStringLiteral("/No existe"), base() + QStringLiteral("/enlace roto")));
        // Expands just the first character: "~/Fotos" becomes the device folder plus "/Fotos",
        // while "Fotos" and "/" pass through unchanged.
        auto expandir = [this](QString r) {
            if (r.startsWith(QLatin1Char('~')))
                r = base() + r.mid(1);
            else if (r.startsWith(QLatin1Char('^')))
                r = casa() + r.mid(1);
            return r;
        };
        ParteGuardada p{QStringLiteral("P"), {}, expandir(ruta), 1, 1};
        const auto quedan = ParteGuardada::dentroDe({p}, base());
        if (queda.isEmpty()) {
            QCOMPARE(quedan.size(), 0);
        } else {
            QCOMPARE(quedan.size(), 1);
            // The expected path is resolved as well, so the comparison does not depend on how the
            // temporary home is spelled.
            QCOMPARE(quedan.first().ruta, QFileInfo(expandir(queda)).canonicalFilePath());
        }
    }

    void dosRutasQueSonLaMisma()
    {
        const ParteGuardada a{QStringLiteral("A"), {}, base() + QStringLiteral("/Fotos"), 1, 1};
        // The final slash is the one difference from A. Both resolve to the same folder, which
        // must not be counted or deleted twice; the first one stays.
        const ParteGuardada b{QStringLiteral("B"), {}, base() + QStringLiteral("/Fotos/"), 2, 2};
        const auto quedan = ParteGuardada::dentroDe({a, b}, base());
        QCOMPARE(quedan.size(), 1);
        QCOMPARE(quedan.first().nombre, QStringLiteral("A"));
    }

    // --- The inventory run ----------------------------------------------------

    void inventarioConElMotor()
    {
        // Two parts lie inside; "Fuera" lies elsewhere and "Salta" gets there through "..". The
        // engine's list is therefore filtered and not taken as it comes.
        const QJsonArray partes{parte("Fotos", base() + "/Fotos", 3000, 3), parte("Fuera", fuera(), 9, 1),
                                parte("Salta", base() + "/../Otra cosa", 9, 1), parte("Mis datos", base() + "/Mis datos", 200, 2)};
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"inventario-mac"}},
                                                {"pasos", QJsonArray{aviso({{"tipo", "inventario_mac"}, {"partes", partes}})}}}});
        const QString titulo = tarea->titulo();
        // Stays without a value until the callback runs, which lets the wait below tell "not yet"
        // from "an empty list".
        std::optional<QList<ParteGuardada>> oido;
        int veces = 0;
        QVERIFY(tarea->mirarQueHayEnElOrdenador(base(), [&](const std::optional<QList<ParteGuardada>> &p) {
            QVERIFY(p.has_value());
            oido = *p;
            ++veces;
        }));
        // No task: the inventory can go on beside any run.
        QVERIFY(!tarea->enMarcha());
        QTRY_VERIFY_WITH_TIMEOUT(oido.has_value(), 15000);
        // The answer must come once per request, not once per notice and again at the end.
        QCOMPARE(veces, 1);
        QCOMPARE(enLineas(*oido), (QStringList{"Fotos|algo|" + base() + "/Fotos|3000|3", "Mis datos|algo|" + base() + "/Mis datos|200|2"}));
        // The title belongs to the visible task, and looking at the inventory must leave it alone.
        QCOMPARE(tarea->titulo(), titulo);
        const auto llamadas = corridasDe(QStringLiteral("inventario-mac"));
        QCOMPARE(llamadas.size(), 1);
        // The second argument is a plain "x" where the iPhone runs pass the device id;
        // borrar-del-mac does the same.
        QCOMPARE(textos(llamadas.first().value("argv").toArray()), (QStringList{"inventario-mac", "x", base()}));
    }

    void inventarioSinMotor()
    {
        banco->quitarFalso(QStringLiteral("motor"));
        bool oido = false;
        // Without the engine the call says so by returning false, and the callback must then never
        // arrive; the pause below gives a late one time to appear.
        QVERIFY(!tarea->mirarQueHayEnElOrdenador(base(), [&](const std::optional<QList<ParteGuardada>> &) { oido = true; }));
        QTest::qWait(300);
        QVERIFY(!oido);
        QVERIFY(!tarea->enMarcha());
    }

    // --- Deleting from the computer --------------------------------------------

    void borrarDelOrdenador_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resumenes");
        QTest::addColumn<qint64>("hechos");

        // Covers each kind of notice once: progress moves the counter without a log line, a
        // failure and loose text are logged, and the end gives detail and summary. The last
        // progress wins, hence 7 although only three paths were handed on.
        QTest::newRow("dos de tres")
            << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 1}, {"fichero", "Fotos"}}),
                          aviso({{"tipo", "fallo"}, {"fichero", "Mis datos"}, {"motivo", "en uso"}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 7}}), C::linea("texto suelto"),
                          aviso({{"tipo", "fin"}, {"borradas", 2}, {"liberado", 5000000}})}
            << 0 << "2 carpetas borradas · " + Formato::tamano(5000000) + " recuperados"
            << QStringList{"No pude con Mis datos: en uso", "texto suelto"}
            << QStringList{"Se han borrado 2 carpetas del ordenador y has recuperado " + Formato::tamano(5000000) + "."}
            << qint64(7);
        // Missing keys read as zero or empty text, so the failure line comes out as "No pude con :
        // " and the summary counts 0 folders.
        QTest::newRow("fin sin claves")
            << QJsonArray{aviso({{"tipo", "fallo"}}), aviso({{"tipo", "fin"}})} << 0
            << "0 carpetas borradas · " + Formato::tamano(0) + " recuperados" << QStringList{"No pude con : "}
            << QStringList{"Se han borrado 0 carpetas del ordenador y has recuperado " + Formato::tamano(0) + "."} << qint64(0);
        // The detail already set by the end notice stays, but the summary is held until the exit
        // status is known and a status of 1 suppresses it.
        QTest::newRow("fin y luego falla: sin resumen")
            << QJsonArray{aviso({{"tipo", "fin"}, {"borradas", 3}, {"liberado", 10}})} << 1
            << "3 carpetas borradas · " + Formato::tamano(10) + " recuperados" << QStringList{} << QStringList{} << qint64(0);
    }

    void borrarDelOrdenador()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resumenes);
        QFETCH(qint64, hechos);

        // One part turned into a link to elsewhere after the inventory: it is
        // not handed on; nor is one whose path goes through "..", wherever it
        // leads.
        QVERIFY(QFile::link(fuera(), base() + QStringLiteral("/Cambiada")));
        // Of six parts three get through: Fotos, Mis datos and the last Iconos, whose closing
        // slash is removed. The link, the outside folder and the path with ".." are dropped, so
        // the filter runs again at deletion time and does not rely on the inventory.
        const QList<ParteGuardada> partes{{"Fotos", {}, base() + "/Fotos", 1, 1},
                                          {"Cambiada", {}, base() + "/Cambiada", 1, 1},
                                          {"Fuera", {}, fuera(), 1, 1},
                                          {"Mis datos", {}, base() + "/Mis datos", 1, 1},
                                          {"Iconos", {}, base() + "/Iconos de apps/../Iconos de apps", 1, 1},
                                          {"Iconos", {}, base() + "/Iconos de apps/", 1, 1}};
        QStringList oidos;
        // The steps and the exit status come from the row; the lambda starts the run under test
        // and its result ends up in empezo.
        const C c = C::jugar(*banco, *tarea, pasos, estado, [&] {
            return tarea->borrarDelOrdenador(base(), partes, [&](const QString &t) { oidos << t; });
        });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        // The paths keep the order of the list, after the subcommand and the "x".
        QCOMPARE(c.argv, (QStringList{"borrar-del-mac", "x", base() + "/Fotos", base() + "/Mis datos", base() + "/Iconos de apps"}));
        // No confirmation is passed here, while the two runs that wipe the iPhone hand over "SI".
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.titulo, QStringLiteral("Borrando del ordenador"));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(oidos, resumenes);
        QCOMPARE(c.hechos, hechos);
        // Out of the paths handed on, whatever the engine counts.
        QCOMPARE(c.deTotal, hechos ? qint64(3) : qint64(0));
        // The exit status decides the outcome. In the first row one folder failed, yet status 0
        // still counts as ended well.
        QCOMPARE(c.bien, std::optional<bool>(estado == 0));
        // Nothing outside the device folder may be touched, even though two of the parts led
        // there.
        QVERIFY(QFile::exists(fuera() + QStringLiteral("/importante.txt")));
    }

    void borrarNadaNoEmpieza()
    {
        const QString titulo = tarea->titulo();
        // An empty list starts no run; calling the engine with no paths would be pointless at
        // best.
        QVERIFY(!tarea->borrarDelOrdenador(base(), {}, {}));
        // The list is not empty, but the filter drops both parts, the second for being the device
        // folder itself. The check for emptiness must therefore come after the filter.
        QVERIFY(!tarea->borrarDelOrdenador(base(), {{"Fuera", {}, fuera(), 1, 1}, {"Base", {}, base(), 1, 1}}, {}));
        QTest::qWait(200);
        QVERIFY(!tarea->enMarcha());
        // A refused deletion leaves the previous title in place.
        QCOMPARE(tarea->titulo(), titulo);
        QCOMPARE(banco->llamadas(QStringLiteral("motor")).size(), 0);
    }

    // --- Recovering the camera roll ----------------------------------------------

    void recuperar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resumenes");

        // Shared ending of the summaries. It starts with the full stop because an optional clause
        // about skipped items may come before it.
        const QString cierre = ".\n\nEstán en «Fotos recuperadas», con las mismas carpetas que tenían en el iPhone.";
        // The "total" notice is logged as what the backup holds, and the error's reason is logged
        // as it stands. Here 28 recovered and 12 skipped add up to the 40 announced.
        QTest::newRow("con saltadas")
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 40}}), aviso({{"tipo", "progreso"}, {"hechos", 3}, {"copiados", 3}}),
                          aviso({{"tipo", "error"}, {"motivo", "una rota"}}),
                          aviso({{"tipo", "fin"}, {"recuperadas", 28}, {"saltadas", 12}, {"bytes", 9000000}})}
            << 0 << "28 fotos recuperadas · " + Formato::tamano(9000000)
            << QStringList{"La copia trae 40 fotos y vídeos.", "una rota"}
            << QStringList{"He sacado 28 fotos y vídeos de la copia (" + Formato::tamano(9000000) + "), y 12 ya estaban" + cierre};
        // Nothing new was recovered, but the skipped ones prove that the backup has a camera roll,
        // so the usual summary is given.
        QTest::newRow("cero recuperadas y doce saltadas")
            << QJsonArray{aviso({{"tipo", "fin"}, {"recuperadas", 0}, {"saltadas", 12}})} << 0
            << "0 fotos recuperadas · " + Formato::tamano(0) << QStringList{}
            << QStringList{"He sacado 0 fotos y vídeos de la copia (" + Formato::tamano(0) + "), y 12 ya estaban" + cierre};
        // Without the skipped count the middle clause disappears, instead of saying that 0 were
        // already there.
        QTest::newRow("sin saltadas")
            << QJsonArray{aviso({{"tipo", "fin"}, {"recuperadas", 5}, {"bytes", 100}})} << 0
            << "5 fotos recuperadas · " + Formato::tamano(100) << QStringList{}
            << QStringList{"He sacado 5 fotos y vídeos de la copia (" + Formato::tamano(100) + ")" + cierre};
        // Both counts at zero is the one case read as a backup without photos, and it changes the
        // detail as well as the summary.
        QTest::newRow("la copia no traía el carrete")
            << QJsonArray{aviso({{"tipo", "fin"}, {"recuperadas", 0}, {"saltadas", 0}})} << 0 << "Esta copia no traía el carrete"
            << QStringList{} << QStringList{"Esta copia de seguridad no incluye las fotos."};
        // As with deletion, a status other than 0 keeps the detail and holds back the summary.
        QTest::newRow("fin y luego falla: sin resumen")
            << QJsonArray{aviso({{"tipo", "fin"}, {"recuperadas", 5}})} << 2 << "5 fotos recuperadas · " + Formato::tamano(0)
            << QStringList{} << QStringList{};
    }

    void recuperar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resumenes);

        // A Manifest.db file in the folder named after the device id is what makes a backup count
        // as present.
        banco->escribirFichero(copias() + "/" + kUdid + "/Manifest.db", "x");
        const QString destino = base() + QStringLiteral("/Fotos recuperadas");
        QStringList oidos, rehusados;
        const C c = C::jugar(*banco, *tarea, pasos, estado, [&] {
            return tarea->recuperarCarrete(kUdid, copias(), destino, [&](const QString &t) { oidos << t; },
                                           [&](const QString &t) { rehusados << t; });
        });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        // The engine receives the backup of this device, not the folder that holds all backups.
        QCOMPARE(c.argv, (QStringList{"recuperar-carrete", kUdid, copias() + "/" + kUdid, destino}));
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.titulo, QStringLiteral("Recuperando las fotos de la copia"));
        // The result folder is published, so the destination can be offered once the run is over.
        QCOMPARE(c.carpeta, std::optional<QString>(destino));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(oidos, resumenes);
        // The refusal callback is separate from the summary one and must stay silent when the run
        // starts.
        QCOMPARE(rehusados, QStringList{});
        QCOMPARE(c.bien, std::optional<bool>(estado == 0));
    }

    void recuperarSinCopia_data()
    {
        QTest::addColumn<QString>("fichero");   // what the backups folder holds
        // These rows come close to a backup without being one: no folder, the wrong file in it, or
        // the right file under another device id.
        QTest::newRow("nada") << "";
        QTest::newRow("solo Info.plist") << kUdid + "/Info.plist";
        QTest::newRow("copia de otro iPhone") << "00008030-111111111111111E/Manifest.db";
        // Writing a file below this path makes Manifest.db a folder, so checking that something of
        // that name exists is not enough.
        QTest::newRow("Manifest.db que es carpeta") << kUdid + "/Manifest.db/dentro";
    }

    void recuperarSinCopia()
    {
        QFETCH(QString, fichero);
        if (!fichero.isEmpty())
            banco->escribirFichero(copias() + "/" + fichero, "x");
        QStringList oidos, rehusados;
        QVERIFY(!tarea->recuperarCarrete(kUdid, copias(), base() + "/Fotos recuperadas", [&](const QString &t) { oidos << t; },
                                         [&](const QString &t) { rehusados << t; }));
        // The refusal comes through its own callback; the summary one stays empty.
        QCOMPARE(rehusados, QStringList{Tarea::kSinCopiaQueRecuperar});
        QCOMPARE(oidos, QStringList{});
        // With the task idle, the refusal is shown in it as a failed attempt: title, detail, log
        // line and bad outcome. recuperarMientrasHayCopia checks the opposite, that a busy task is
        // left alone.
        QCOMPARE(tarea->titulo(), QStringLiteral("Recuperar las fotos"));
        QCOMPARE(tarea->detalle(), QStringLiteral("No hay copia de seguridad"));
        QCOMPARE(tarea->registro(), QStringList{"No hay ninguna copia de seguridad de la que sacarlas."});
        QVERIFY(!tarea->enMarcha());
        QCOMPARE(tarea->terminadaBien(), std::optional<bool>(false));
        // The task has to be visible, or the person would not learn why nothing started.
        QVERIFY(!tarea->oculta());
        QTest::qWait(200);
        QCOMPARE(banco->llamadas(QStringLiteral("motor")).size(), 0);
    }

    // While a backup runs, a recovery is refused and the backup's task is left as it was.
    void recuperarMientrasHayCopia_data()
    {
        QTest::addColumn<bool>("conCopia");
        QTest::newRow("sin copia que recuperar") << false;
        QTest::newRow("con copia") << true;
    }

    void recuperarMientrasHayCopia()
    {
        QFETCH(bool, conCopia);
        if (conCopia)
            banco->escribirFichero(copias() + "/" + kUdid + "/Manifest.db", "x");
        // One line of output and then the process hangs, so the backup is certain to be still
        // running when the recovery is asked for.
        banco->escenario(QStringLiteral("idevicebackup2"),
                         QJsonArray{QJsonObject{{"pasos", QJsonArray{C::linea("Starting backup..."), QJsonObject{{"colgar", true}}}}}});
        QVERIFY(tarea->copiaDeSeguridad(kUdid, copias()));
        // Waiting for the line lets the log settle; a snapshot taken earlier would differ from the
        // later one for reasons unrelated to the refusal.
        QTRY_VERIFY(tarea->registro().contains(QStringLiteral("Starting backup...")));
        const Foto antes = Foto::de(*tarea);
        // Guards the test itself: against an idle task the comparison below would prove nothing.
        QVERIFY(antes.enMarcha);

        QStringList oidos, rehusados;
        QVERIFY(!tarea->recuperarCarrete(kUdid, copias(), base() + "/Fotos recuperadas", [&](const QString &t) { oidos << t; },
                                         [&](const QString &t) { rehusados << t; }));
        // Not const, because the refusal line is taken off the log before the comparison.
        Foto despues = Foto::de(*tarea);
        // Two different refusals meet here. With a backup present, the common start routine adds
        // its line to the log and calls nobody; without one, the missing backup is reported
        // through the callback and the log stays as it was.
        if (conCopia) {
            // The one start routine's refusal: its line, and nothing else.
            QCOMPARE(despues.registro.takeLast(), Tarea::kYaHayAlgo);
            QCOMPARE(rehusados, QStringList{});
        } else {
            QCOMPARE(rehusados, QStringList{Tarea::kSinCopiaQueRecuperar});
        }
        // After that line is removed, everything else must match, including counters, title and
        // run number.
        QVERIFY(despues == antes);
        QCOMPARE(oidos, QStringList{});
        QTest::qWait(200);
        QCOMPARE(corridasDe(QStringLiteral("recuperar-carrete")).size(), 0);
        // The refusal must not have stopped the backup either.
        QVERIFY(tarea->enMarcha());
    }

    // --- The whole photo library ----------------------------------------------

    void borrarBiblioteca_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resumenes");

        // This local name hides the helper function parte within this method. The text is logged
        // on a "total" notice, so the rows without one do not expect it.
        const QString parte = "Voy por partes: carrete, miniaturas, ediciones y la lista de la app Fotos.";
        const QString consejo = ".\n\nSuele ser porque el iPhone está usando esos archivos. Desbloquéalo, cierra la app Fotos y dale otra vez.";
        // Complete success takes three things at once: no photos left, no thumbnails left and the
        // list deleted. Only then does the summary ask for a restart.
        QTest::newRow("todo borrado")
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 9}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 2}, {"fichero", "DCIM"}, {"copiados", 4}}),
                          aviso({{"tipo", "fin"}, {"borrados", 9}, {"quedan_fotos", 0}, {"quedan_miniaturas", 0}, {"lista_borrada", true}})}
            << "Todo borrado · 9 archivos"
            << QStringList{parte, "Borrados 9 archivos en total.", "Comprobación: quedan 0 fotos en el carrete y 0 miniaturas.",
                           "La lista de la app Fotos está borrada."}
            << QStringList{"Listo: 9 archivos borrados. No queda ni una foto, ni una miniatura, ni la lista.\n\n"
                           "👉 REINICIA EL IPHONE AHORA. Al arrancar, la app Fotos se reconstruye vacía."};
        // The text "true" is not the boolean and counts as not deleted, so a malformed answer errs
        // towards "incomplete". The missing counts read as 0 and are still printed.
        QTest::newRow("lista_borrada como texto")
            << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 4}, {"lista_borrada", "true"}})} << "Borrado incompleto"
            << QStringList{"Borrados 4 archivos en total.", "Comprobación: quedan 0 fotos en el carrete y 0 miniaturas.",
                           "No pude borrar la lista de la app Fotos."}
            << QStringList{"He borrado 4 archivos, pero quedan 0 fotos y 0 miniaturas, y la lista de la app Fotos sigue ahí" + consejo};
        // The list is gone, but three thumbnails are enough to make it incomplete. The summary
        // then leaves out the clause about the list.
        QTest::newRow("quedan miniaturas")
            << QJsonArray{aviso({{"tipo", "error"}, {"motivo", "ocupado"}}),
                          aviso({{"tipo", "fin"}, {"borrados", 4}, {"quedan_miniaturas", 3}, {"lista_borrada", true}})}
            << "Borrado incompleto"
            << QStringList{"ocupado", "Borrados 4 archivos en total.", "Comprobación: quedan 0 fotos en el carrete y 3 miniaturas.",
                           "La lista de la app Fotos está borrada."}
            << QStringList{"He borrado 4 archivos, pero quedan 0 fotos y 3 miniaturas" + consejo};
    }

    void borrarBiblioteca()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resumenes);
        QStringList oidos;
        // Every row exits with 0: whether the wipe is complete is judged from the end notice, not
        // from the status.
        const C c = C::jugar(*banco, *tarea, pasos, 0, [&] {
            return tarea->borrarBibliotecaDeFotos(kUdid, [&](const QString &t) { oidos << t; });
        });
        QVERIFY(c.empezo && c.acabo);
        QCOMPARE(c.argv, (QStringList{"borrar-biblioteca-fotos", kUdid}));
        // This run cannot be undone, so the confirmation must reach the engine along with the
        // command.
        QCOMPARE(c.confirmado, std::optional<QString>(QStringLiteral("SI")));
        QCOMPARE(c.titulo, QStringLiteral("Borrando TODAS las fotos del iPhone"));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(oidos, resumenes);
    }

    void vaciarCarrete()
    {
        const C c = C::jugar(*banco, *tarea,
                             {aviso({{"tipo", "progreso"}, {"hechos", 3}}), aviso({{"tipo", "error"}, {"motivo", "x"}}),
                              aviso({{"tipo", "fin"}, {"borrados", 3}, {"liberados", 4000}})},
                             0, [&] { return tarea->borrarTodasLasFotos(kUdid); });
        QVERIFY(c.empezo && c.acabo);
        QCOMPARE(c.argv, (QStringList{"borrar-fotos-iphone", kUdid}));
        QCOMPARE(c.confirmado, std::optional<QString>(QStringLiteral("SI")));
        QCOMPARE(c.titulo, QStringLiteral("Vaciando el carrete del iPhone"));
        QCOMPARE(c.detalle, "3 archivos borrados · " + Formato::tamano(4000) + " libres");
        // The full log is longer than the two lines checked next; the size catches a line added or
        // lost in the rest.
        QCOMPARE(c.registro.size(), 5);
        QCOMPARE(c.registro.first(), "Borrados 3 archivos. Espacio recuperado: " + Formato::tamano(4000) + ".");
        QCOMPARE(c.registro.at(1), QString());

        // A progress before any total counts out of 0; without its "fin" the
        // run did not end well.
        const C antes = C::jugar(*banco, *tarea, {aviso({{"tipo", "progreso"}, {"hechos", 3}})}, 0,
                                 [&] { return tarea->borrarTodasLasFotos(kUdid); });
        QCOMPARE(antes.hechos, 3);
        QCOMPARE(antes.deTotal, 0);
        // An exit status of 0 is not enough: without the end notice the detail says there was no
        // answer and the outcome is bad.
        QCOMPARE(antes.detalle, Tarea::kSinRespuesta);
        QCOMPARE(antes.bien, std::optional<bool>(false));
    }

    void planDelCarrete()
    {
        QList<QPair<qint64, qint64>> oidos;
        // Adds to the list instead of overwriting it, so a second call would be noticed.
        auto oir = [&](qint64 a, qint64 b) { oidos.append({a, b}); };
        const C c = C::jugar(*banco, *tarea, {aviso({{"tipo", "total"}, {"n", 5}}), aviso({{"tipo", "plan"}, {"a_borrar", 120}, {"bytes", 777}})},
                             0, [&] { return tarea->planBorrarTodasLasFotos(kUdid, oir); });
        QCOMPARE(c.argv, (QStringList{"borrar-fotos-iphone", kUdid}));
        // The command is the same one vaciarCarrete uses to delete. The absence of the
        // confirmation is the one difference in what is passed, so sending it here would turn a
        // look into a wipe.
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.titulo, QStringLiteral("Mirando el carrete del iPhone"));
        QCOMPARE(c.detalle, QStringLiteral("120 archivos en el carrete"));
        // The "total" of 5 is not taken as a total here: a look at the camera roll has no progress
        // to measure.
        QCOMPARE(c.deTotal, qint64(0));
        QCOMPARE(oidos, (QList<QPair<qint64, qint64>>{{120, 777}}));

        // The same list serves the second run, so it is emptied first.
        oidos.clear();
        C::jugar(*banco, *tarea, {aviso({{"tipo", "fin"}})}, 0, [&] { return tarea->planBorrarTodasLasFotos(kUdid, oir); });
        // Without a plan notice the callback is not called at all; reporting 0 files would look
        // like an empty camera roll.
        QCOMPARE(oidos.size(), 0);
    }
};

// These tests need an event loop but no window system, so a core application is enough.
QTEST_GUILESS_MAIN(PruebaLimpieza)
#include "tst_limpieza.moc"
