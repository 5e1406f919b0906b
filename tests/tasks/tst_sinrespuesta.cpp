/*
 * Plays the engine operations of Tarea one by one, first without a usable answer and then with it,
 * and checks how each run ends. The names in operaciones() feed the data tables; empezar turns a
 * name into the matching call, and respuestaDe gives the notice that counts as its answer.
 * CorridaDePrueba::jugar ties these together: it takes the steps, the exit status and the start,
 * and returns what was seen of the run. A new operation therefore has to be added under the same
 * name in all three places.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "photos/ParteGuardada.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// The notice that answers each run, as the engine gives it when all went well.
QJsonObject respuestaDe(const QString &op)
{
    // Names must match those in empezar. value() returns an empty string for a name not listed, so
    // an operation missing here would be answered with a notice of empty type and conRespuesta
    // would not be testing its answer.
    static const QHash<QString, QString> tipos{
        {"copiar", "fin"}, {"plan", "plan"}, {"liberar", "fin"}, {"ordenar", "fin"}, {"repetidas", "duplicados"},
        {"jpg", "fin"}, {"sinGps", "fin"}, {"mapa", "fin"}, {"separar", "fin"}, {"encoger", "fin"},
        {"malas", "borrosas"}, {"livePlan", "live_plan"}, {"live", "fin"}, {"rafagas", "rafagas"},
        {"fallos", "crashes"}, {"iconos", "fin"}, {"fondo", "fin"}, {"reiniciar", "fin"}, {"apagar", "fin"},
        {"enviar", "fin"}, {"permisos", "permisos"}, {"historial", "historial"}, {"dormidas", "apps_sin_usar"},
        {"salud", "informe_salud"}, {"bateria", "bateria"}, {"seguridad", "seguridad"}, {"perfil", "fin"},
        {"carrete", "carrete"}, {"copiarElegidas", "fin"}, {"borrarElegidas", "fin"}, {"borrarDeVerdad", "fin"},
        {"borrarDelOrdenador", "fin"}, {"recuperar", "fin"}, {"biblioteca", "fin"}, {"planTodas", "plan"},
        {"todas", "fin"}, {"red", "red"}, {"borrarDatos", "fin"}, {"contrasenas", "contrasenas"},
    };
    return {{"tipo", tipos.value(op)}};
}

} // namespace

// Every engine run that is started for an answer (data, a file, a result)
// and does not get it ends as a failure that says so: never "Terminado"
// under its opening text, never a result handed on as if it were empty.
class PruebaSinRespuesta : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // Paths are placed under the bench's own root, so that operations which move or delete files
    // work on the test's tree.
    QString en(const QString &resto) const { return banco->raiz() + resto; }

    // Starts `op`; `oido` becomes true if any result reaches its caller.
    bool empezar(Tarea &t, const QString &op, bool &oido)
    {
        // These two callbacks serve the operations that hand back a text or a pair of counts;
        // those with other results get a lambda of their own signature below. They all capture
        // oido by reference, so the caller's variable has to outlive the run.
        auto frase = [&oido](const QString &) { oido = true; };
        auto cuenta = [&oido](qint64, qint64) { oido = true; };
        const QString fotos = en("/Ana/Fotos");
        const QString informes = en("/Ana/Informes/");
        const QStringList elegidas{QStringLiteral("/DCIM/100APPLE/IMG_0001.HEIC")};
        if (op == "copiar")
            return t.copiarFotosRapido(kUdid, fotos);
        if (op == "plan")
            return t.planDeLiberacion(kUdid, fotos, [&oido](qint64, qint64, qint64) { oido = true; });
        if (op == "liberar")
            return t.liberarEspacio(kUdid, fotos);
        if (op == "ordenar")
            return t.ordenarFotos(fotos);
        if (op == "repetidas")
            return t.buscarRepetidas(fotos, cuenta);
        if (op == "jpg")
            return t.convertirAJPG(fotos);
        if (op == "sinGps")
            return t.quitarLocalizacion(fotos);
        if (op == "mapa")
            return t.hacerMapa(fotos, informes + "mapa.html");
        if (op == "separar")
            return t.separarVideos(fotos);
        if (op == "encoger")
            return t.encogerVideos(fotos, frase);
        if (op == "malas")
            return t.buscarFotosMalas(fotos, informes + "malas.txt", frase);
        if (op == "livePlan")
            return t.mirarLivePhotos(fotos, cuenta);
        if (op == "live")
            return t.apartarLivePhotos(fotos, frase);
        if (op == "rafagas")
            return t.buscarRafagas(fotos, informes + "rafagas.txt", frase);
        if (op == "fallos")
            return t.traerInformesDeFallos(kUdid, en("/Ana/Informes de fallos"));
        if (op == "iconos")
            return t.traerIconos(kUdid, en("/Ana/Iconos de apps"));
        if (op == "fondo")
            return t.traerFondoDePantalla(kUdid, informes + "fondo.png");
        // Restart and power-off are one call told apart by its flag: true for apagar, false for
        // reiniciar.
        if (op == "reiniciar" || op == "apagar")
            return t.reiniciarIPhone(kUdid, op == "apagar");
        if (op == "enviar")
            return t.enviarAlIPhone(kUdid, {en("/a.jpg")});
        if (op == "permisos")
            return t.revisarPermisos(kUdid, informes + "permisos.txt", [&oido](const InformePermisos &) { oido = true; });
        if (op == "historial")
            return t.apuntarBateria(kUdid, informes + "bateria.json", frase);
        if (op == "dormidas")
            return t.buscarAppsDormidas(kUdid, en("/Ana/Copias de seguridad"),
                                        [&oido](const QList<AppDormida> &, bool, qint64) { oido = true; });
        if (op == "salud")
            return t.informeDeSalud(kUdid, informes + "informe.html", frase);
        if (op == "bateria")
            return t.mirarBateria(kUdid, informes + "bateria.json",
                                  [&oido](const DatosBateria &, const std::optional<DatosBateria::Historial> &) { oido = true; });
        if (op == "seguridad")
            return t.revisarSeguridad(kUdid, [&oido](const RevisionSeguridad &) { oido = true; });
        if (op == "perfil")
            return t.quitarPerfil(kUdid, QStringLiteral("Perfil raro"), [&oido](bool, const QString &) { oido = true; });
        if (op == "carrete")
            return t.listarCarrete(kUdid, fotos, [&oido](const QList<FotoDelCarrete> &) { oido = true; });
        if (op == "copiarElegidas")
            return t.copiarElegidas(kUdid, elegidas, fotos, frase);
        if (op == "borrarElegidas")
            return t.borrarElegidas(kUdid, elegidas, frase);
        if (op == "borrarDeVerdad")
            return t.borrarElegidasDeVerdad(kUdid, elegidas, frase);
        // The part is built with a name and a path alone, and the path lies inside the folder
        // given as first argument.
        if (op == "borrarDelOrdenador") {
            ParteGuardada p;
            p.nombre = QStringLiteral("Fotos");
            p.ruta = en("/Ana/Fotos");
            return t.borrarDelOrdenador(en("/Ana"), {p}, frase);
        }
        if (op == "recuperar")
            return t.recuperarCarrete(kUdid, en("/Ana/Copias de seguridad"), en("/Ana/Fotos recuperadas"), frase);
        if (op == "biblioteca")
            return t.borrarBibliotecaDeFotos(kUdid, frase);
        if (op == "planTodas")
            return t.planBorrarTodasLasFotos(kUdid, cuenta);
        if (op == "todas")
            return t.borrarTodasLasFotos(kUdid);
        // mirarRed returns an optional run id rather than a bool; a value means the run started.
        if (op == "red")
            return t.mirarRed(kUdid, [&oido](const InfoRed &) { oido = true; }).has_value();
        if (op == "borrarDatos")
            return t.borrarDatosDelOrdenador({en("/Ana/Mis datos/Notas.txt")}, en("/Ana/Mis datos"), frase);
        if (op == "contrasenas")
            return t.leerContrasenas(en("/Ana/Copias de seguridad"), kUdid, QStringLiteral("clave"),
                                     [&oido](const Tarea::ResultadoClaves &) { oido = true; });
        // Reached when a name in operaciones() has no branch above. qFatal ends the program, so
        // the return after it does not run.
        qFatal("operación desconocida");
        return false;
    }

    // Both data functions loop over this list: 39 names, which give 78 generated rows in
    // sinRespuesta_data plus 4 written by hand, and 39 in conRespuesta_data.
    static QStringList operaciones()
    {
        return {"copiar",    "plan",     "liberar",        "ordenar",        "repetidas",      "jpg",
                "sinGps",    "mapa",     "separar",        "encoger",        "malas",          "livePlan",
                "live",      "rafagas",  "fallos",         "iconos",         "fondo",          "reiniciar",
                "apagar",    "enviar",   "permisos",       "historial",      "dormidas",       "salud",
                "bateria",   "seguridad", "perfil",        "carrete",        "copiarElegidas", "borrarElegidas",
                "borrarDeVerdad", "borrarDelOrdenador", "recuperar", "biblioteca",  "planTodas",      "todas",
                "red",       "borrarDatos", "contrasenas"};
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // The fake engine goes in before the operations start, and the files written next lie at
        // the paths empezar hands over: the photo folder, the backup of kUdid, the notes to delete
        // and the report.
        banco->instalarFalsos({QStringLiteral("motor")});
        banco->escribirFichero(en("/Ana/Fotos/IMG_0001.HEIC"), "x");
        banco->escribirFichero(en("/Ana/Copias de seguridad/") + kUdid + "/Manifest.db", "x");
        banco->escribirFichero(en("/Ana/Mis datos/Notas.txt"), "── Nota\n");
        banco->escribirFichero(en("/Ana/Informes/informe.html"), "<html></html>");
    }

    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // The engine says nothing, or only something that is no answer, and
    // exits 0; or its answer comes in a payload file that cannot be read.
    void sinRespuesta_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        for (const QString &op : operaciones()) {
            // Exit status 0 with no notice: a success as far as the status tells, which must still
            // end as a failure.
            QTest::addRow("%s: nada", qPrintable(op)) << op << QJsonArray{} << 0 << Tarea::kSinRespuesta;
            // The type is right but the contents are announced in a separate file that cannot be
            // read, so the detail must tell this case from plain silence.
            QJsonObject ilegible = respuestaDe(op);
            // Outside the temporary folders: never read, whatever lies there.
            ilegible["fichero_datos"] = QStringLiteral("/no-esta/respuesta.json");
            QTest::addRow("%s: archivo ilegible", qPrintable(op))
                << op << QJsonArray{C::aviso(ilegible)} << 0 << Tarea::kRespuestaIlegible;
        }
        QTest::newRow("plan: solo una línea suelta")
            << "plan" << QJsonArray{C::linea(QStringLiteral("Traceback (most recent call last):"))} << 0
            << Tarea::kSinRespuesta;
        // A progress notice shows the engine at work, but it is not the fin that liberar waits
        // for.
        QTest::newRow("liberar: solo avance")
            << "liberar" << QJsonArray{C::aviso({{"tipo", "progreso"}, {"hechos", 1}})} << 0 << Tarea::kSinRespuesta;
        // The engine's own reason, when it gave one, is the detail.
        QTest::newRow("plan: con motivo")
            << "plan" << QJsonArray{C::aviso({{"tipo", "error"}, {"motivo", "El iPhone está bloqueado"}})} << 0
            << "El iPhone está bloqueado";
        // A failed exit status with no words from the engine gets the same detail as a silent
        // success.
        QTest::newRow("bateria: se cae sin decir nada") << "bateria" << QJsonArray{} << 1 << Tarea::kSinRespuesta;
    }

    void sinRespuesta()
    {
        QFETCH(QString, operacion);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        Tarea t;
        bool oido = false;
        // The start is passed as a lambda, so that jugar chooses the moment to run it; operacion
        // and oido are captured by reference and live until the test returns.
        const C c = C::jugar(*banco, t, pasos, estado, [&] { return empezar(t, operacion, oido); });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        // One call: a missing answer is not a reason to run the engine a second time.
        QCOMPARE(c.llamadas, 1);
        QCOMPARE(c.bien, std::optional<bool>(false));
        QCOMPARE(c.detalle, detalle);
        QVERIFY(!oido);
        // The journal must tell the same story as the task: an entry marked as failed, with the
        // very same detail.
        const QList<Actividad> &entradas = Diario::compartido().lista();
        QVERIFY(!entradas.isEmpty());
        QCOMPARE(entradas.first().estado, Actividad::Estado::mal);
        QCOMPARE(entradas.first().detalle, detalle);
        // Said in the log too when the engine claimed success; a failed status
        // leaves the engine's own words last there.
        if (estado == 0 && detalle != QStringLiteral("El iPhone está bloqueado"))
            QVERIFY(c.registro.contains(detalle));
        if (estado != 0)
            QVERIFY(!c.registro.contains(detalle));
    }

    // The same runs with their answer end well: the check asks for the
    // answer, not for anything more.
    void conRespuesta_data()
    {
        QTest::addColumn<QString>("operacion");
        for (const QString &op : operaciones())
            QTest::newRow(qPrintable(op)) << op;
    }

    void conRespuesta()
    {
        QFETCH(QString, operacion);
        Tarea t;
        bool oido = false;
        // Compared with the silent rows, what changes is the steps: one notice of the expected
        // type with no other member. That bare notice has to be enough for success, so a check
        // that also demanded contents would fail here.
        const C c = C::jugar(*banco, t, QJsonArray{C::aviso(respuestaDe(operacion))}, 0,
                             [&] { return empezar(t, operacion, oido); });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(c.bien, std::optional<bool>(true));
        // Operations such as copiar take no result callback, so oido says nothing about success
        // here.
        QVERIFY(!c.registro.contains(Tarea::kSinRespuesta));
    }
};

QTEST_MAIN(PruebaSinRespuesta)
#include "tst_sinrespuesta.moc"
