/*
 * Runs the photo-folder operations of Tarea against a fake "motor" and checks both what they ask
 * of it and what they make of its answers. The main test is a table: a row names an operation and
 * the messages the engine sends, arranqueDe() gives the expected start, empezar() makes the
 * matching call, and C::jugar() plays the run and returns a record to compare field by field. A
 * fake desktop notes what would have been opened. Two further tests cover a map page that is a
 * link to another place and an engine that is not installed.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"
#include "EscritorioFalso.h"

#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

// What each operation starts with. "@" is the test's folder; the photo folder
// is "@/Ana/Fotos" and the files the engine writes go to "@/Ana/Informes".
struct Arranque
{
    // An empty title marks an operation missing from the table; operaciones() stops on it.
    QString titulo;
    // Compared whole, so a swapped, extra or missing argument fails the row.
    QStringList argv;
    QString carpeta;                       // empty: the run produces no folder, whatever was left before
    // Set for "apartarLive" alone. Its arguments are the same as those of "mirarLive", so this
    // answer is what tells moving the videos from just counting them.
    std::optional<QString> confirmado;
};

// An unknown name gives a default Arranque with an empty title, not an error. Paths keep their "@"
// here because the bench root is not known outside the test class.
Arranque arranqueDe(const QString &op)
{
    const QString f = QStringLiteral("@/Ana/Fotos");
    const QHash<QString, Arranque> tabla{
        {"ordenar", {"Ordenando tus fotos", {"organizar", "x", f}, f, {}}},
        {"repetidas", {"Buscando fotos repetidas", {"duplicados", "x", f}, "", {}}},
        {"jpg", {"Convirtiendo a JPG", {"convertir", "x", f}, f + "/JPG", {}}},
        {"sinGps", {"Quitando la localización", {"sin-gps", "x", f}, f + "/Sin localizacion", {}}},
        {"mapa", {"Dibujando el mapa de tus fotos", {"mapa", "x", f, "@/Ana/Informes/mapa.html"}, "@/Ana/Informes", {}}},
        {"separar", {"Separando los vídeos", {"separar", "x", f}, f + "/Vídeos", {}}},
        {"encoger", {"Encogiendo los vídeos", {"encoger", "x", f}, f + "/Vídeos ligeros", {}}},
        {"malas", {"Buscando fotos que a lo mejor no valen",
                   {"borrosas", "x", f, "@/Ana/Informes/fotos-que-no-valen.txt"}, "@/Ana/Informes", {}}},
        {"mirarLive", {"Buscando fotos en vivo", {"live-photos", "x", f}, "", {}}},
        {"apartarLive", {"Apartando los vídeos de las fotos en vivo", {"live-photos", "x", f}, f + "/Live Photos (vídeos)",
                         QStringLiteral("SI")}},
        {"rafagas", {"Buscando fotos en ráfaga", {"rafagas", "x", f, "@/Ana/Informes/rafagas.txt"}, "@/Ana/Informes", {}}},
    };
    return tabla.value(op);
}

// Opens with the full stop that ends the sentence about sizes, so it is joined on without a space.
const QString kCola = QStringLiteral(".\n\nLos originales siguen donde estaban. Si te valen los ligeros, puedes borrar los originales tú.");

} // namespace

class PruebaTareaCarpetaFotos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Kept here so that the tests can read pedidos, the list of things the code asked the desktop
    // to do.
    std::shared_ptr<EscritorioFalso> escritorio;

    // Takes a copy because replace() edits in place. With a root of "/tmp/b", "@/Ana/Fotos"
    // becomes "/tmp/b/Ana/Fotos". Every "@" is replaced, so expected texts can't hold one for
    // another purpose.
    QString en(QString texto) const { return texto.replace(QLatin1Char('@'), banco->raiz()); }

    // Returns what the operation itself returned, or false for a name it does not know. What the
    // callbacks deliver is added to recibidos, which must outlive the run because both lambdas
    // hold a reference to it. Operations that take no callback leave the list empty. A new
    // operation needs an entry here and another in arranqueDe().
    bool empezar(Tarea &t, const QString &op, QStringList &recibidos)
    {
        const QString fotos = en(QStringLiteral("@/Ana/Fotos"));
        const QString informes = en(QStringLiteral("@/Ana/Informes/"));
        // Turns the two numbers into one text that a row can spell out: 3 and 2500000 become "3
        // 2500000".
        auto contar = [&recibidos](qint64 n, qint64 b) { recibidos << QStringLiteral("%1 %2").arg(n).arg(b); };
        auto resumir = [&recibidos](const QString &r) { recibidos << r; };
        if (op == QLatin1String("ordenar"))
            return t.ordenarFotos(fotos);
        if (op == QLatin1String("repetidas"))
            return t.buscarRepetidas(fotos, contar);
        if (op == QLatin1String("jpg"))
            return t.convertirAJPG(fotos);
        if (op == QLatin1String("sinGps"))
            return t.quitarLocalizacion(fotos);
        if (op == QLatin1String("mapa"))
            return t.hacerMapa(fotos, informes + QStringLiteral("mapa.html"));
        if (op == QLatin1String("separar"))
            return t.separarVideos(fotos);
        if (op == QLatin1String("encoger"))
            return t.encogerVideos(fotos, resumir);
        if (op == QLatin1String("malas"))
            return t.buscarFotosMalas(fotos, informes + QStringLiteral("fotos-que-no-valen.txt"), resumir);
        if (op == QLatin1String("mirarLive"))
            return t.mirarLivePhotos(fotos, contar);
        if (op == QLatin1String("apartarLive"))
            return t.apartarLivePhotos(fotos, resumir);
        if (op == QLatin1String("rafagas"))
            return t.buscarRafagas(fotos, informes + QStringLiteral("rafagas.txt"), resumir);
        return false;
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
        // Must be in place before an operation runs, since the map rows end by asking the desktop
        // to open a page.
        escritorio = EscritorioFalso::instalar();
        // The map page the engine would have written.
        banco->escribirFichero(banco->raiz() + QStringLiteral("/Ana/Informes/mapa.html"), "<html></html>");
    }

    void cleanup()
    {
        // Takes the fake out of Escritorio first, so that it is no longer installed when this
        // test's own reference goes.
        Escritorio::poner(nullptr);
        escritorio.reset();
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void operaciones_data()
    {
        // The values streamed into a row must follow the order and the types of these columns.
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        // The whole log in order, so an unexpected line fails the row as well.
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resultados");
        QTest::addColumn<QStringList>("abiertos");
        // Final progress as "hechos/deTotal", for example "4/10".
        QTest::addColumn<QString>("contadores");

        // Added to many rows because operations treat it differently: "ordenar" logs it as "Error:
        // algo falló", "mapa" and "rafagas" log the bare reason, and the others here log nothing.
        // With exit status 0 it does not make the run a failure.
        const QJsonObject error{{"tipo", "error"}, {"motivo", "algo falló"}};

        // Total 10 and 4 done give "4/10", which stays so after the end message. The copied and
        // skipped counts appear in no expected text.
        QTest::newRow("ordenar")
            << "ordenar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 10}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 4}, {"copiados", 3}, {"saltados", 1}}),
                          aviso({{"tipo", "fin"}, {"ordenadas", 8}, {"retoques", 2}, {"sin_fecha", 1}}), aviso(error)}
            << 0 << "8 fotos por año y mes · 2 retoques aparte"
            << QStringList{"10 archivos por revisar.", "Listo. 8 ordenadas, 2 retoques a la carpeta «Retoques».",
                           "1 sin fecha dentro: se ha quedado donde estaba.", "Error: algo falló"}
            << QStringList{} << QStringList{} << "4/10";
        // Missing counts read as 0, and a sin_fecha of 0 adds no line to the log. Without a total
        // the counter ends at "1/0".
        QTest::newRow("ordenar, todo con fecha")
            << "ordenar" << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 1}}), aviso({{"tipo", "fin"}, {"sin_fecha", 0}})}
            << 0 << "0 fotos por año y mes · 0 retoques aparte"
            << QStringList{"Listo. 0 ordenadas, 0 retoques a la carpeta «Retoques»."} << QStringList{} << QStringList{} << "1/0";
        // The engine stops without an end message, so the detail falls back to kSinRespuesta.
        QTest::newRow("ordenar, a medias")
            << "ordenar" << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 2}, {"copiados", 2}})} << 1
            << Tarea::kSinRespuesta << QStringList{} << QStringList{} << QStringList{} << "2/0";

        // Total and progress leave the counters at "0/0" for this operation. The callback still
        // gets its numbers when nothing is repeated.
        QTest::newRow("repetidas, ninguna")
            << "repetidas"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 50}}), aviso({{"tipo", "progreso"}, {"hechos", 3}}), aviso(error),
                          aviso({{"tipo", "duplicados"}, {"repetidos", 0}, {"bytes", 500}})}
            << 0 << "No hay ninguna repetida" << QStringList{} << QStringList{"0 500"} << QStringList{} << "0/0";
        // Sizes use decimal units and a comma: 2500000 bytes are "2,5 MB".
        QTest::newRow("repetidas, tres")
            << "repetidas" << QJsonArray{aviso({{"tipo", "duplicados"}, {"repetidos", 3}, {"bytes", 2500000}})}
            << 0 << "3 repetidas, ocupando 2,5 MB de más" << QStringList{} << QStringList{"3 2500000"} << QStringList{} << "0/0";

        // The total becomes a line of the log here. The counter stays at the last progress, 2 of
        // 4, although the end message reports 4 converted.
        QTest::newRow("jpg")
            << "jpg"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 4}}), aviso({{"tipo", "progreso"}, {"hechos", 2}, {"copiados", 2}}),
                          aviso(error), aviso({{"tipo", "fin"}, {"convertidas", 4}})}
            << 0 << "4 fotos convertidas a JPG"
            << QStringList{"4 fotos en formato HEIC.", "Los originales siguen donde estaban: los JPG van a su propia carpeta."}
            << QStringList{} << QStringList{} << "2/4";
        // Unlike the JPG run, the total moves the counter but logs nothing.
        QTest::newRow("sin localización")
            << "sinGps"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 6}}), aviso({{"tipo", "progreso"}, {"hechos", 2}, {"copiados", 2}}),
                          aviso(error), aviso({{"tipo", "fin"}, {"limpiadas", 6}})}
            << 0 << "6 fotos sin localización"
            << QStringList{"Estas copias ya no dicen dónde se hicieron. Los originales no se han tocado."} << QStringList{}
            << QStringList{} << "2/6";
        // The second error has no reason and leaves an empty line in the log. The 12 are photos
        // looked at, the 5 those with a place.
        QTest::newRow("mapa con sitios")
            << "mapa"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 12}}), aviso({{"tipo", "progreso"}, {"hechos", 12}, {"copiados", 5}}),
                          aviso(error), aviso({{"tipo", "error"}}), aviso({{"tipo", "fin"}, {"puntos", 5}})}
            << 0 << "5 sitios en el mapa" << QStringList{"Mirando dentro de 12 fotos…", "algo falló", ""} << QStringList{}
            << QStringList{"abrir file://@/Ana/Informes/mapa.html"} << "12/12";
        // init() has already written the page, so it is the count of 0 that keeps it from being
        // opened.
        QTest::newRow("mapa sin sitios")
            << "mapa" << QJsonArray{aviso({{"tipo", "fin"}, {"puntos", 0}})} << 0 << "0 sitios en el mapa"
            << QStringList{"Ninguna de tus fotos lleva dónde se hizo."} << QStringList{} << QStringList{} << "0/0";
        // The detail takes its 7 from the end message, not from the 9 files gone through.
        QTest::newRow("separar")
            << "separar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 9}}), aviso({{"tipo", "progreso"}, {"hechos", 9}, {"copiados", 7}}),
                          aviso(error), aviso({{"tipo", "fin"}, {"videos", 7}})}
            << 0 << "7 vídeos en su carpeta" << QStringList{} << QStringList{} << QStringList{} << "9/9";
        // The saving is antes minus despues: 3 GB less 1 GB gives 2 GB. The first size is beyond a
        // 32-bit int, so narrowing it on the way would break this row.
        QTest::newRow("encoger")
            << "encoger"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 2}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 1}, {"copiados", 1}, {"fichero", "IMG_7.MOV"}}), aviso(error),
                          aviso({{"tipo", "fin"}, {"antes", 3000000000.0}, {"despues", 1000000000.0}, {"encogidos", 2}})}
            << 0 << "2 vídeos · 2 GB menos"
            << QStringList{"2 vídeos. Esto tarda: cada uno se vuelve a codificar."}
            << QStringList{"Los vídeos ocupaban 3 GB y ahora 1 GB: te ahorras 2 GB" + kCola} << QStringList{} << "1/2";
        // With nothing shrunk the summary is a sentence of its own, without the advice about the
        // originals.
        QTest::newRow("encoger, nada")
            << "encoger" << QJsonArray{aviso({{"tipo", "fin"}, {"antes", 0}, {"despues", 0}, {"encogidos", 0}})}
            << 0 << "0 vídeos · 0 MB menos" << QStringList{} << QStringList{"No había vídeos que encoger."} << QStringList{}
            << "0/0";
        // A result without encontradas counts as none found.
        QTest::newRow("fotos malas, ninguna")
            << "malas" << QJsonArray{aviso(error), aviso({{"tipo", "borrosas"}})} << 0 << "Ninguna" << QStringList{}
            << QStringList{"No he visto ninguna foto sospechosa de estar movida o vacía."} << QStringList{} << "0/0";
        // Progress without a total gives "30/0".
        QTest::newRow("fotos malas, cinco")
            << "malas"
            << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 30}, {"copiados", 5}}),
                          aviso({{"tipo", "borrosas"}, {"encontradas", 5}})}
            << 0 << "5 señaladas" << QStringList{}
            << QStringList{"He señalado 5 fotos con muy poco detalle: suelen ser movidas, muy oscuras o pantallazos.\n\n"
                           "No he borrado nada. La lista está en el archivo que acabo de guardar, para que las mires tú."}
            << QStringList{} << "30/0";
        // The total of 3 does not reach the counter, and the callback gets its "0 100" even with
        // no pairs.
        QTest::newRow("mirar live, ninguna")
            << "mirarLive" << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}), aviso({{"tipo", "live_plan"}, {"parejas", 0}, {"bytes", 100}})}
            << 0 << "No hay fotos en vivo" << QStringList{} << QStringList{"0 100"} << QStringList{} << "0/0";
        QTest::newRow("mirar live, tres")
            << "mirarLive" << QJsonArray{aviso(error), aviso({{"tipo", "live_plan"}, {"parejas", 3}, {"bytes", 4500000}})}
            << 0 << "3 fotos en vivo · sus vídeos ocupan 4,5 MB" << QStringList{} << QStringList{"3 4500000"} << QStringList{}
            << "0/0";
        // The same 4500000 bytes appear as "4,5 MB" in both the detail and the summary.
        QTest::newRow("apartar live")
            << "apartarLive"
            << QJsonArray{aviso({{"tipo", "progreso"}, {"hechos", 3}, {"copiados", 3}}), aviso(error),
                          aviso({{"tipo", "fin"}, {"apartados", 3}, {"bytes", 4500000}})}
            << 0 << "3 vídeos apartados · 4,5 MB" << QStringList{}
            << QStringList{"He apartado 3 vídeos de fotos en vivo, 4,5 MB en total.\n\nLas fotos siguen donde estaban. Los "
                           "vídeos están ahora en la carpeta «Live Photos (vídeos)»: míralos y, si no los quieres, bórralos "
                           "tú y recuperas ese espacio."}
            << QStringList{} << "3/0";
        // With 0 groups the 4 spare photos are not mentioned: the group count decides the text.
        QTest::newRow("ráfagas, ninguna")
            << "rafagas" << QJsonArray{aviso({{"tipo", "rafagas"}, {"grupos", 0}, {"sobran", 4}})} << 0 << "No hay ráfagas"
            << QStringList{} << QStringList{"No he encontrado fotos hechas en ráfaga."} << QStringList{} << "0/0";
        // The result arrives and then the engine exits with status 1. Detail and summary are still
        // delivered, and it is terminadaBien() that turns out false.
        QTest::newRow("ráfagas, dos")
            << "rafagas"
            << QJsonArray{aviso(error), aviso({{"tipo", "rafagas"}, {"grupos", 2}, {"sobran", 5}, {"bytes", 12000000}})}
            << 1 << "2 ráfagas" << QStringList{"algo falló"}
            << QStringList{"He encontrado 2 ráfagas con 5 fotos de más (12 MB).\n\nEn cada grupo he marcado con (*) la que "
                           "más detalle tiene, que suele ser la mejor. No he borrado nada: la lista está en el archivo que "
                           "acabo de guardar."}
            << QStringList{} << "0/0";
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
        // Catches a row whose operation is missing from arranqueDe() before anything runs.
        QVERIFY(!esperado.titulo.isEmpty());
        Tarea t;
        // A folder left from an earlier run. Rows that expect no folder prove that starting an
        // operation clears it.
        t.ponerCarpetaResultado(QStringLiteral("/antes"));
        QStringList recibidos;
        // The lambda starts the operation from inside jugar(), with recibidos declared beforehand
        // so that it outlives the callbacks.
        const C c = C::jugar(*banco, t, pasos, estado, [&] { return empezar(t, operacion, recibidos); });

        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(c.titulo, esperado.titulo);
        QStringList argv;
        for (const QString &a : esperado.argv)
            argv << en(a);
        QCOMPARE(c.argv, argv);
        QCOMPARE(c.confirmado, esperado.confirmado);
        // Empty in the table stands for no folder at all, so it is compared as nullopt and not as
        // an empty path.
        QCOMPARE(c.carpeta, esperado.carpeta.isEmpty() ? std::nullopt : std::optional<QString>(en(esperado.carpeta)));
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(recibidos, resultados);
        QStringList pedidos;
        for (const QString &p : abiertos)
            pedidos << en(p);
        QCOMPARE(escritorio->pedidos, pedidos);
        QCOMPARE(QStringLiteral("%1/%2").arg(c.hechos).arg(c.deTotal), contadores);
        // Success follows the exit status alone: several rows carry an error message, end with 0
        // and still count as good.
        QCOMPARE(c.bien, std::optional<bool>(estado == 0));
    }

    void mapaQueSaleDeSuCarpetaNoSeAbre()
    {
        // The engine left a link to something elsewhere in place of the page.
        const QString mapa = banco->raiz() + QStringLiteral("/Ana/Informes/mapa.html");
        // Outside "/Ana/Informes", the folder where the page should be.
        const QString fuera = banco->raiz() + QStringLiteral("/fuera/programa.desktop");
        banco->escribirFichero(fuera, "[Desktop Entry]\n");
        // init() left a real page under this name, and a link can't be created over an existing
        // file.
        QVERIFY(QFile::remove(mapa));
        QVERIFY(QFile::link(fuera, mapa));
        Tarea t;
        // With 3 places the page would normally be opened, so the link is the one thing that can
        // stop it.
        const C c = C::jugar(*banco, t, {aviso({{"tipo", "fin"}, {"puntos", 3}})}, 0, [&] {
            return t.hacerMapa(banco->raiz() + QStringLiteral("/Ana/Fotos"), mapa);
        });
        QVERIFY(c.acabo);
        QVERIFY(escritorio->pedidos.isEmpty());
        QCOMPARE(c.registro, QStringList{QStringLiteral("No abro mapa.html: no está donde debía.")});
        // Refusing to open the page does not change the result of the run.
        QCOMPARE(c.detalle, QStringLiteral("3 sitios en el mapa"));
    }

    // The failure is known as soon as encogerVideos() returns, so nothing here waits. The folder
    // is set even so, terminadaBien() holds false instead of being empty, and the summary callback
    // is not called.
    void sinMotorLaCarpetaQuedaPuesta()
    {
        banco->quitarFalso(QStringLiteral("motor"));
        Tarea t;
        int veces = 0;
        QVERIFY(!t.encogerVideos(QStringLiteral("/fotos"), [&](const QString &) { ++veces; }));
        QCOMPARE(t.carpetaResultado(), std::optional<QString>(QStringLiteral("/fotos/Vídeos ligeros")));
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCOMPARE(veces, 0);
    }
};

// Needs no display. The event loop it provides is what lets the waits see the engine's output
// arrive.
QTEST_GUILESS_MAIN(PruebaTareaCarpetaFotos)
#include "tst_tareacarpetafotos.moc"
