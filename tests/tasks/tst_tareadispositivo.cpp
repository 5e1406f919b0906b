/*
 * Runs the device operations of Tarea against a fake "motor" and checks the command line they
 * build, the folder, log and detail they leave, and the values they hand to their callbacks. Rows
 * in operaciones_data() script the engine's messages, including incomplete and mistyped ones;
 * arranqueDe() holds the expected start, empezar() makes the call, and C::jugar() plays the run.
 * Callback values are flattened to text so that a row can compare them whole. The last test checks
 * that a device identifier holding a path can't lead outside the backups folder.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"
#include "EscritorioFalso.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

// Goes to the engine as the argument after the subcommand, and also names the device's own folder
// inside the backups folder.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// "@" is the test's folder; "@/Ana" the device folder.
struct Arranque
{
    // Left empty for a name that is not in the table, which operaciones() treats as a mistake in
    // the row.
    QString titulo;
    QStringList argv;
    QString carpeta;   // empty: the run produces no folder, whatever was left before
};

// The folder is a separate expectation from the arguments: "iconos", "bateria" and "dormidas" pass
// a path to the engine and yet must leave no result folder. The files of "enviar" are out of
// alphabetical order, so sorting them would fail the row, and one has a space and an accent that
// must arrive as a single argument.
Arranque arranqueDe(const QString &op)
{
    const QString i = QStringLiteral("@/Ana/Informes/");
    const QHash<QString, Arranque> tabla{
        {"fallos", {"Trayendo informes de fallos", {"crashes", kUdid, "@/Ana/Informes de fallos"}, "@/Ana/Informes de fallos"}},
        {"iconos", {"Trayendo los iconos de tus apps", {"iconos", kUdid, "@/Ana/Iconos de apps"}, ""}},
        {"fondo", {"Trayendo tu fondo de pantalla", {"fondo", kUdid, i + "fondo-de-pantalla.png"}, "@/Ana/Informes"}},
        {"reiniciar", {"Reiniciando el iPhone", {"reiniciar", kUdid}, ""}},
        {"apagar", {"Apagando el iPhone", {"apagar", kUdid}, ""}},
        {"enviar", {"Mandando archivos al iPhone", {"enviar", kUdid, "@/b.jpg", "@/a vídeo.mov", "@/c.heic"}, ""}},
        {"enviarNada", {"Mandando archivos al iPhone", {"enviar", kUdid}, ""}},
        {"permisos", {"Mirando qué pide cada app", {"permisos", kUdid, i + "permisos.txt"}, "@/Ana/Informes"}},
        {"bateria", {"Apuntando la salud de la batería", {"bateria-historial", kUdid, i + "bateria.json"}, ""}},
        {"dormidas", {"Mirando qué apps no abres", {"apps-sin-usar", kUdid, "@/Ana/Copias de seguridad/" + kUdid}, ""}},
        {"salud", {"Preparando el informe del iPhone", {"informe-salud", kUdid, i + "informe-del-iphone.html"}, "@/Ana/Informes"}},
    };
    return tabla.value(op);
}

// Flattens the report to lines: the two counts, the spread by permission, the file, then one line
// for each app with seven fields split by "|". An example is
// "es.a|A|Cámara|Cámara|rastrea|2|ads.x,t.y". Absent values stay visible: no file and no tracking
// give "-", and an empty list leaves nothing between the bars.
QString comoTexto(const InformePermisos &p)
{
    QStringList reparto;
    for (auto it = p.reparto.cbegin(); it != p.reparto.cend(); ++it)
        reparto << it.key() + QLatin1Char(':') + QString::number(it.value());
    // The spread keeps its own line even when empty, so "reparto " then ends in a space that the
    // expected text must have too.
    QStringList partes{QStringLiteral("rastreadoras %1 conPermisos %2").arg(p.rastreadoras).arg(p.conPermisos),
                       QStringLiteral("reparto ") + reparto.join(QLatin1Char(',')),
                       QStringLiteral("fichero ") + p.fichero.value_or(QStringLiteral("-"))};
    for (const AppConPermisos &a : p.apps)
        partes << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                      .arg(a.id, a.nombre, a.permisos.join(QLatin1Char(',')), a.delicados.join(QLatin1Char(',')),
                           a.rastrea ? QStringLiteral("rastrea") : QStringLiteral("-"))
                      .arg(a.dominios)
                      .arg(a.listaDominios.join(QLatin1Char(',')));
    return partes.join(QLatin1Char('\n'));
}

// Expected when there is one measurement or the engine gives no count of them; it takes the place
// of the sentence about the trend.
const QString kPrimera = QStringLiteral("\n\nEsta es la primera medición. Repítelo de vez en cuando y podrás ver cómo evoluciona.");
// Expected in the rows at 79% and absent at 85% and above. It comes last, after the trend or the
// first-measurement text.
const QString kCambiarla = QStringLiteral("\n\nPor debajo del 80% Apple considera que toca cambiarla.");
const QString kInformeListo = QStringLiteral(
    "Informe listo. Se ha abierto en el navegador: para guardarlo en PDF, Archivo › Imprimir › Guardar como PDF.");

} // namespace

class PruebaTareaDispositivo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Read by operaciones() to see what was opened or shown during the run.
    std::shared_ptr<EscritorioFalso> escritorio;

    // Works on its own copy and puts the bench root wherever "@" stands, so "@/b.jpg" becomes a
    // file directly under the root.
    QString en(QString texto) const { return texto.replace(QLatin1Char('@'), banco->raiz()); }

    // Picks the call by name and returns what it returned, or false for an unknown name. The
    // callbacks may run after this function has ended: they can use recibidos, which belongs to
    // the caller, but not a local such as informes.
    bool empezar(Tarea &t, const QString &op, QStringList &recibidos)
    {
        const QString informes = en(QStringLiteral("@/Ana/Informes/"));
        auto resumir = [&recibidos](const QString &r) { recibidos << r; };
        if (op == QLatin1String("fallos"))
            return t.traerInformesDeFallos(kUdid, en(QStringLiteral("@/Ana/Informes de fallos")));
        if (op == QLatin1String("iconos"))
            return t.traerIconos(kUdid, en(QStringLiteral("@/Ana/Iconos de apps")));
        if (op == QLatin1String("fondo"))
            return t.traerFondoDePantalla(kUdid, informes + QStringLiteral("fondo-de-pantalla.png"));
        // One method serves both rows; the flag is true for "apagar" and changes the title, the
        // subcommand and the detail.
        if (op == QLatin1String("reiniciar") || op == QLatin1String("apagar"))
            return t.reiniciarIPhone(kUdid, op == QLatin1String("apagar"));
        if (op == QLatin1String("enviar"))
            return t.enviarAlIPhone(kUdid, {en(QStringLiteral("@/b.jpg")), en(QStringLiteral("@/a vídeo.mov")),
                                            en(QStringLiteral("@/c.heic"))});
        // An empty list is not refused: the run starts with the identifier as its last argument.
        if (op == QLatin1String("enviarNada"))
            return t.enviarAlIPhone(kUdid, {});
        if (op == QLatin1String("permisos"))
            return t.revisarPermisos(kUdid, informes + QStringLiteral("permisos.txt"),
                                     [&](const InformePermisos &p) { recibidos << comoTexto(p); });
        if (op == QLatin1String("bateria"))
            return t.apuntarBateria(kUdid, informes + QStringLiteral("bateria.json"), resumir);
        // Passes the folder that holds all backups; the table expects the identifier added to it
        // as a subfolder.
        if (op == QLatin1String("dormidas"))
            return t.buscarAppsDormidas(kUdid, en(QStringLiteral("@/Ana/Copias de seguridad")),
                                        [&](const QList<AppDormida> &apps, bool conTamanos, qint64 sinDato) {
                                            // Gives "id nombre bytes dias" for an app, with "-"
                                            // when the days are not known, so that unknown can't
                                            // be taken for 0 days.
                                            QStringList lista;
                                            for (const AppDormida &a : apps)
                                                lista << QStringLiteral("%1 %2 %3 %4").arg(a.id, a.nombre).arg(a.bytes)
                                                             .arg(a.dias ? QString::number(*a.dias) : QStringLiteral("-"));
                                            // The part after the bar is the flag, printed as 1 or
                                            // 0, and the number of apps without data: "| 1 4".
                                            recibidos << lista.join(QStringLiteral("; ")) + QStringLiteral(" | %1 %2")
                                                                                               .arg(conTamanos).arg(sinDato);
                                        });
        if (op == QLatin1String("salud"))
            return t.informeDeSalud(kUdid, informes + QStringLiteral("informe-del-iphone.html"), resumir);
        return false;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
        // Installed before the test runs, as some operations end by asking the desktop to open or
        // show a file.
        escritorio = EscritorioFalso::instalar();
        // Stands for the page the engine would have written, for the rows that expect it to be
        // opened.
        banco->escribirFichero(banco->raiz() + QStringLiteral("/Ana/Informes/informe-del-iphone.html"), "<html></html>");
    }

    void cleanup()
    {
        // Uninstalled before the last reference held here is dropped, so that the next test starts
        // with its own fake.
        Escritorio::poner(nullptr);
        escritorio.reset();
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void operaciones_data()
    {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        // The detail is the short result of the run, and the log column is the list of its lines
        // in full.
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        // Texts may contain "@": they are expanded before the comparison.
        QTest::addColumn<QStringList>("resultados");
        QTest::addColumn<QStringList>("abiertos");
        QTest::addColumn<QString>("contadores");

        const QJsonObject error{{"tipo", "error"}, {"motivo", "el iPhone no contesta"}};
        // An error without a reason. Operations that log errors add an empty line for it, which is
        // why some rows expect "" in the log.
        const QJsonObject errorMudo{{"tipo", "error"}};

        // The error is logged, but the result that follows sets the detail.
        QTest::newRow("fallos, tres")
            << "fallos" << QJsonArray{aviso(error), aviso({{"tipo", "crashes"}, {"informes", 3}})} << 0
            << "3 informes guardados" << QStringList{"el iPhone no contesta"} << QStringList{} << QStringList{} << "0/0";
        QTest::newRow("fallos, cero")
            << "fallos" << QJsonArray{aviso({{"tipo", "crashes"}, {"informes", 0}})} << 0 << "Ningún fallo registrado"
            << QStringList{} << QStringList{} << QStringList{} << "0/0";
        // A result without a count reads as 0. The error after it reaches the log and does not
        // replace the detail.
        QTest::newRow("fallos, sin cuenta")
            << "fallos" << QJsonArray{aviso({{"tipo", "crashes"}}), aviso(errorMudo)} << 1 << "Ningún fallo registrado"
            << QStringList{""} << QStringList{} << QStringList{} << "0/0";
        // The error leaves no line for this operation. The counter keeps the last progress, 20 of
        // 40, while the detail takes 38 from the end message.
        QTest::newRow("iconos")
            << "iconos"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 40}}), aviso({{"tipo", "progreso"}, {"hechos", 20}, {"copiados", 18}}),
                          aviso(error), aviso({{"tipo", "fin"}, {"iconos", 38}})}
            << 0 << "38 iconos guardados" << QStringList{} << QStringList{} << QStringList{} << "20/40";
        // Without an end message or an error the detail is kSinRespuesta, and the progress made is
        // kept.
        QTest::newRow("iconos a medias")
            << "iconos" << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 2}, {"copiados", 2}})} << 1
            << Tarea::kSinRespuesta << QStringList{} << QStringList{} << QStringList{} << "2/0";
        // The picture is shown in its folder ("mostrar"), not opened. init() creates no such file,
        // so the request does not depend on finding it.
        QTest::newRow("fondo")
            << "fondo" << QJsonArray{aviso({{"tipo", "fin"}})} << 0 << "Fondo guardado" << QStringList{} << QStringList{}
            << QStringList{"mostrar @/Ana/Informes/fondo-de-pantalla.png"} << "0/0";
        // With no result after it, the reason becomes the detail as well as a line of the log, and
        // nothing is shown.
        QTest::newRow("fondo que falla")
            << "fondo" << QJsonArray{aviso(error)} << 1 << "el iPhone no contesta" << QStringList{"el iPhone no contesta"}
            << QStringList{} << QStringList{} << "0/0";
        QTest::newRow("reiniciar")
            << "reiniciar" << QJsonArray{aviso({{"tipo", "fin"}})} << 0 << "Orden de reinicio enviada"
            << QStringList{"El iPhone tardará un minuto en volver."} << QStringList{} << QStringList{} << "0/0";
        // An error before the end message is logged and does not stop the detail from being that
        // of an order sent.
        QTest::newRow("apagar")
            << "apagar" << QJsonArray{aviso(error), aviso({{"tipo", "fin"}})} << 0 << "Orden de apagado enviada"
            << QStringList{"el iPhone no contesta", "El iPhone tardará un minuto en volver."} << QStringList{}
            << QStringList{} << "0/0";
        // The last message is the error, so its reason is the detail, without a line in the log.
        // The second progress names no file and still moves the counter to 2 of 3.
        QTest::newRow("enviar tres")
            << "enviar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}), aviso({{"tipo", "progreso"}, {"hechos", 1}, {"fichero", "b.jpg"}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 2}}), aviso(error)}
            << 1 << "el iPhone no contesta" << QStringList{} << QStringList{} << QStringList{} << "2/3";
        // Sending nothing is a good run that reports 0 files.
        QTest::newRow("enviar nada")
            << "enviarNada" << QJsonArray{aviso({{"tipo", "fin"}, {"enviados", 0}})} << 0
            << "0 archivos en el carrete del iPhone" << QStringList{} << QStringList{} << QStringList{} << "0/0";
        // Mixes good and mistyped data. A permission count that is not a number reads as 0, the
        // app without a name is dropped, and a rastrea that is text and not a boolean counts as
        // no. The engine's own counts are used, with the singular "quiere" for 1, and the error is
        // not logged.
        QTest::newRow("permisos")
            << "permisos"
            << QJsonArray{aviso(error),
                          C::conFichero("permisos",
                                        {{"rastreadoras", 1}, {"con_permisos", 2}, {"reparto", QJsonObject{{"Cámara", 2}, {"NFC", "x"}}},
                                         {"lista", QJsonArray{QJsonObject{{"id", "es.a"}, {"nombre", "A"}, {"permisos", QJsonArray{"Cámara"}},
                                                                          {"delicados", QJsonArray{"Cámara"}}, {"rastrea", true},
                                                                          {"dominios", 2}, {"lista_dominios", QJsonArray{"ads.x", "t.y"}}},
                                                              QJsonObject{{"id", "es.sin-nombre"}},
                                                              QJsonObject{{"id", "es.b"}, {"nombre", "B"}, {"rastrea", "sí"}}}}})}
            << 0 << "2 apps · 1 quiere rastrearte" << QStringList{"Informe guardado en permisos.txt"}
            << QStringList{"rastreadoras 1 conPermisos 2\nreparto Cámara:2,NFC:0\nfichero @/Ana/Informes/permisos.txt\n"
                           "es.a|A|Cámara|Cámara|rastrea|2|ads.x,t.y\nes.b|B|||-|0|"}
            << QStringList{} << "0/0";
        // Without the engine's counts, the line counts the listed apps.
        QTest::newRow("permisos sin cuentas del motor")
            << "permisos"
            << QJsonArray{C::conFichero("permisos",
                                        {{"lista", QJsonArray{QJsonObject{{"id", "es.a"}, {"nombre", "A"},
                                                                          {"permisos", QJsonArray{"Cámara", "Micrófono"}}, {"rastrea", true}},
                                                              QJsonObject{{"id", "es.b"}, {"nombre", "B"}, {"permisos", QJsonArray{"Cámara"}}},
                                                              QJsonObject{{"id", "es.c"}, {"nombre", "C"}, {"rastrea", true}}}}})}
            << 0 << "3 apps · 2 quieren rastrearte" << QStringList{"Informe guardado en permisos.txt"}
            << QStringList{"rastreadoras 2 conPermisos 2\nreparto Cámara:2,Micrófono:1\nfichero @/Ana/Informes/permisos.txt\n"
                           "es.a|A|Cámara,Micrófono||rastrea|0|\nes.b|B|Cámara||-|0|\nes.c|C|||rastrea|0|"}
            << QStringList{} << "0/0";
        // A list that is not an array is taken as empty. The callback still runs, with zeros and
        // the path of the report, although the message names no file.
        QTest::newRow("permisos sin reparto ni lista")
            << "permisos" << QJsonArray{aviso({{"tipo", "permisos"}, {"lista", "nada"}})} << 0 << "0 apps · 0 quieren rastrearte"
            << QStringList{"Informe guardado en permisos.txt"}
            << QStringList{"rastreadoras 0 conPermisos 0\nreparto \nfichero @/Ana/Informes/permisos.txt"} << QStringList{} << "0/0";
        // The fall from 95 to 91 is not mentioned, since one measurement makes no trend.
        QTest::newRow("batería, primera")
            << "bateria"
            << QJsonArray{aviso({{"tipo", "historial"}, {"mediciones", 1}, {"salud", 91}, {"ciclos", 300}, {"desde", "3 de mayo"},
                                 {"salud_inicial", 95}})}
            << 0 << "91% de salud, 300 ciclos" << QStringList{} << QStringList{"Tu batería está al 91% de cuando era nueva, con 300 ciclos de carga." + kPrimera}
            << QStringList{} << "0/0";
        // From 85 to 85 is a fall of 0, which has its own sentence in place of "0 puntos".
        QTest::newRow("batería, igual")
            << "bateria"
            << QJsonArray{aviso({{"tipo", "historial"}, {"mediciones", 3}, {"salud", 85}, {"ciclos", 10}, {"desde", "3 de mayo"},
                                 {"salud_inicial", 85}})}
            << 0 << "85% de salud, 10 ciclos" << QStringList{}
            << QStringList{"Tu batería está al 85% de cuando era nueva, con 10 ciclos de carga.\n\nDesde el 3 de mayo no ha bajado."}
            << QStringList{} << "0/0";
        // The fall is 90 minus 79, 11 points. Being under 80, it also gets the advice to change
        // the battery.
        QTest::newRow("batería, baja")
            << "bateria"
            << QJsonArray{aviso(errorMudo), aviso({{"tipo", "historial"}, {"mediciones", 2}, {"salud", 79}, {"ciclos", 700},
                                                   {"desde", "1 de enero"}, {"salud_inicial", 90}})}
            << 0 << "79% de salud, 700 ciclos" << QStringList{""}
            << QStringList{"Tu batería está al 79% de cuando era nueva, con 700 ciclos de carga.\n\nDesde el 1 de enero ha "
                           "bajado 11 puntos." + kCambiarla}
            << QStringList{} << "0/0";
        // Covers the singular forms: 1 cycle, and 90 minus 89 is 1 point.
        QTest::newRow("batería, un ciclo y un punto")
            << "bateria"
            << QJsonArray{aviso({{"tipo", "historial"}, {"mediciones", 2}, {"salud", 89}, {"ciclos", 1}, {"desde", "1 de enero"},
                                 {"salud_inicial", 90}})}
            << 0 << "89% de salud, 1 ciclo" << QStringList{}
            << QStringList{"Tu batería está al 89% de cuando era nueva, con 1 ciclo de carga.\n\nDesde el 1 de enero ha "
                           "bajado 1 punto."}
            << QStringList{} << "0/0";
        // Without mediciones it counts as the first one, so the point lost from 80 to 79 is left
        // out. Missing cycles read as 0, and both closing texts appear, the first-measurement one
        // before the advice.
        QTest::newRow("batería, sin historia")
            << "bateria" << QJsonArray{aviso({{"tipo", "historial"}, {"salud", 79}, {"desde", "hoy"}, {"salud_inicial", 80}})}
            << 0 << "79% de salud, 0 ciclos" << QStringList{}
            << QStringList{"Tu batería está al 79% de cuando era nueva, con 0 ciclos de carga." + kPrimera + kCambiarla}
            << QStringList{} << "0/0";
        // The 5000000000 bytes do not fit in 32 bits. The second app has no size, which reads as
        // 0, and no days, which stay unknown; the third has no name and is left out.
        QTest::newRow("dormidas")
            << "dormidas"
            << QJsonArray{aviso({{"tipo", "apps_sin_usar"}, {"con_tamanos", true}, {"sin_dato", 4}, {"dormidas", 2}, {"total", 30},
                                 {"lista", QJsonArray{QJsonObject{{"id", "es.a"}, {"nombre", "A"}, {"bytes", 5000000000.0}, {"dias", 400}},
                                                      QJsonObject{{"id", "es.b"}, {"nombre", "B"}},
                                                      QJsonObject{{"id", "es.c"}}}}})}
            << 0 << "2 dormidas de 30" << QStringList{} << QStringList{"es.a A 5000000000 400; es.b B 0 - | 1 4"}
            << QStringList{} << "0/0";
        // Text in place of the flag reads as false and an object in place of the list as empty,
        // yet the callback is still called once.
        QTest::newRow("dormidas, de otra forma")
            << "dormidas" << QJsonArray{aviso({{"tipo", "apps_sin_usar"}, {"con_tamanos", "sí"}, {"lista", QJsonObject{}}})}
            << 0 << "0 dormidas de 0" << QStringList{} << QStringList{" | 0 0"} << QStringList{} << "0/0";
        // The report is opened and the summary handed over in the same run.
        QTest::newRow("informe de salud")
            << "salud" << QJsonArray{aviso({{"tipo", "informe_salud"}, {"salud_bateria", 88}})} << 0
            << "Informe listo · batería al 88%" << QStringList{} << QStringList{kInformeListo}
            << QStringList{"abrir file://@/Ana/Informes/informe-del-iphone.html"} << "0/0";
        // The lock adds a warning after the usual text. A missing battery figure shows as 0%, and
        // the error before the report is not logged.
        QTest::newRow("informe de salud, bloqueado")
            << "salud" << QJsonArray{aviso(error), aviso({{"tipo", "informe_salud"}, {"bloqueado", true}})} << 0
            << "Informe listo · batería al 0%" << QStringList{}
            << QStringList{kInformeListo + "\n\n⚠️ Recuerda: tienes «Buscar mi iPhone» activo. Apágalo antes de vender."}
            << QStringList{"abrir file://@/Ana/Informes/informe-del-iphone.html"} << "0/0";
    }

    void operaciones()
    {
        QFETCH(QString, operacion);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resultados);
        QFETCH(QStringList, abiertos);
        QFETCH(QString, contadores);

        const Arranque esperado = arranqueDe(operacion);
        // A misspelled operation stops here, before empezar() could return false for it.
        QVERIFY(!esperado.titulo.isEmpty());
        Tarea t;
        // Put there so that the rows without a folder show that the old one is forgotten.
        t.ponerCarpetaResultado(QStringLiteral("/antes"));
        QStringList recibidos;
        const C c = C::jugar(*banco, t, pasos, estado, [&] { return empezar(t, operacion, recibidos); });

        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(c.titulo, esperado.titulo);
        QStringList argv;
        for (const QString &a : esperado.argv)
            argv << en(a);
        // Compared after expanding "@", as real paths under the bench.
        QCOMPARE(c.argv, argv);
        // None of the device operations in the table may give the engine a confirmation.
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.carpeta, esperado.carpeta.isEmpty() ? std::nullopt : std::optional<QString>(en(esperado.carpeta)));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        // The permission texts contain the path of the report, so the expected ones need the bench
        // root too.
        QStringList enLaPrueba;
        for (const QString &r : resultados)
            enLaPrueba << en(r);
        QCOMPARE(recibidos, enLaPrueba);
        QStringList pedidos;
        for (const QString &p : abiertos)
            pedidos << en(p);
        QCOMPARE(escritorio->pedidos, pedidos);
        QCOMPARE(QStringLiteral("%1/%2").arg(c.hechos).arg(c.deTotal), contadores);
        // An error message alone does not spoil the run: the exit status decides.
        QCOMPARE(c.bien, std::optional<bool>(estado == 0));
    }

    void dormidasNoSalenDeLaCarpetaDeCopias()
    {
        // A device list that gave a UDID with a path in it still names one
        // folder inside the backups folder.
        Tarea t;
        // The engine says nothing and ends with 0, as only the arguments matter here.
        const C c = C::jugar(*banco, t, {}, 0, [&] {
            return t.buscarAppsDormidas(QStringLiteral("../../etc"), banco->raiz() + QStringLiteral("/Copias"), nullptr);
        });
        QVERIFY(c.acabo);
        // A failed comparison returns from the test, so the index below is reached with three
        // arguments.
        QCOMPARE(c.argv.size(), 3);
        // "../../etc" must end up as the single name "-..-etc": no slash is left and it does not
        // begin with dots, so the path stays directly under "/Copias".
        QCOMPARE(c.argv[2], banco->raiz() + QStringLiteral("/Copias/-..-etc"));
    }
};

// Runs without a display, and its event loop serves the callbacks; the include after it brings in
// the code that Q_OBJECT needs for a class defined in a source file.
QTEST_GUILESS_MAIN(PruebaTareaDispositivo)
#include "tst_tareadispositivo.moc"
