/*
 * Drives the camera roll operations of `Tarea` against a fake engine that replays scripted notices
 * and then exits with a chosen status. Each data row gives the notices and that status;
 * `CorridaDePrueba::jugar` starts the operation through a lambda and hands back what the run left
 * behind: arguments, title, detail, log and outcome. The paths to act on travel in a text file
 * rather than in the arguments, so many checks follow that file: what it holds, where it lives and
 * when it goes. The bench, the journal and the task are rebuilt around every test, because a task
 * takes one run at a time and some tests end with a run just cancelled.
 */
#include "Banco.h"
#include "CorridaDePrueba.h"

#include "core/ListaParaMotor.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

using C = CorridaDePrueba;

// Lets the data rows name the helper without its class, which keeps tables of nested JSON
// readable. One call makes one engine notice, and the order of the array is the order of the
// notices.
QJsonObject aviso(const QJsonObject &o) { return C::aviso(o); }

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

} // namespace

// Each slot gets a fresh bench and task from `init()`. Where a slot has a `_data` partner, Qt Test
// calls `init()` and `cleanup()` around every row and not once for the whole table, so rows cannot
// see each other's runs.
class PruebaTareaCarrete : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    Tarea *tarea = nullptr;

    // The list files left in the private temporary folder.
    QStringList listasQueQuedan() const
    {
        // Searches subfolders too, because a list keeps a fixed file name and two lists can exist
        // together, so their folders have to differ. An empty result means every list has been
        // removed.
        QStringList r;
        QDirIterator it(Entorno::temporalPrivado(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        return r;
    }

    // The lines of the list file the engine was handed, as it read them.
    QStringList listaVista() const
    {
        // Answers with a marker text instead of failing here, since a QVERIFY cannot leave a
        // function that returns a value. The caller's QCOMPARE then prints the marker: with no
        // engine call recorded, the mismatch shows `<sin llamada>` against the expected paths.
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        if (llamadas.isEmpty())
            return {QStringLiteral("<sin llamada>")};
        const QJsonObject listas = llamadas.first().value(QStringLiteral("listas")).toObject();
        // The value is read below through `begin()`, without knowing its key, so there must be
        // exactly one. Without this check an empty object would make `begin()` point at nothing.
        if (listas.size() != 1)
            return {QStringLiteral("<%1 listas>").arg(listas.size())};
        return textos(listas.begin()->toArray());
    }

private Q_SLOTS:
    void init()
    {
        // The bench comes first, since the fake engine is installed through it, and the task is
        // created last, when the journal is reset and the fake is in place.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("motor")});
        tarea = new Tarea;
    }

    void cleanup()
    {
        // The task is a raw pointer, so it is deleted by hand, and before the bench.
        // `ocupadaNoEscribeNiToca` ends right after `cancelar()`, without waiting, so the task may
        // still be dealing with a run of the bench's fake engine at this point.
        delete tarea;
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void elegidas_data()
    {
        // Only a tag that `elegidas()` uses to pick which `Tarea` method to call; it is not the
        // engine's subcommand. A tag other than `copiar` or `borrarDeVerdad` falls through to
        // `borrarElegidas`. The values of a row must follow the order of these columns.
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QStringList>("resumenes");
        QTest::addColumn<bool>("bien");

        // The 40 in this sentence has to match the `quedan_en_carrete` of the row that uses it.
        const QString listo = QStringLiteral(
            "Listo. He borrado lo que marcaste y he tirado la lista de la app Fotos.\n\n👉 REINICIA EL IPHONE. Al arrancar, "
            "la app Fotos se reconstruye con las 40 fotos que quedan; lo borrado no vuelve.");

        // The count comes from `copiados` in the closing notice: 3, although the last progress
        // notice said 1. The error notice in the middle leaves nothing in the log and does not
        // spoil the outcome, unlike in the full deletion below, where its reason is logged.
        QTest::newRow("copia")
            << "copiar" << QJsonArray{aviso({{"tipo", "total"}, {"n", 3}}),
                                      aviso({{"tipo", "progreso"}, {"hechos", 1}, {"copiados", 1}, {"fichero", "IMG_1.HEIC"}}),
                                      aviso({{"tipo", "error"}, {"motivo", "no se oye"}}),
                                      aviso({{"tipo", "fin"}, {"copiados", 3}})}
            << 0 << "3 archivos copiados" << QStringList{} << QStringList{"Copiados 3 archivos al ordenador."} << true;
        QTest::newRow("copia sin cuenta en fin")
            << "copiar" << QJsonArray{aviso({{"tipo", "fin"}})} << 0 << "0 archivos copiados" << QStringList{}
            << QStringList{"Copiados 0 archivos al ordenador."} << true;
        // The detail is set when the `fin` notice arrives, before the exit status is known, so it
        // stays at 2 files. The summary waits for the status: with 1 the callback is not called
        // and the outcome is false.
        QTest::newRow("copia que dice fin y falla: sin resumen")
            << "copiar" << QJsonArray{aviso({{"tipo", "fin"}, {"copiados", 2}})} << 1 << "2 archivos copiados"
            << QStringList{} << QStringList{} << false;
        QTest::newRow("borrado completo")
            << "borrarDeVerdad"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 2}}),
                          aviso({{"tipo", "progreso"}, {"hechos", 1}, {"copiados", 1}, {"fichero", "IMG_1.HEIC"}}),
                          aviso({{"tipo", "error"}, {"motivo", "IMG_2.MOV ocupado"}}),
                          aviso({{"tipo", "fin"}, {"borrados", 2}, {"siguen_ahi", 0}, {"quedan_en_carrete", 40}, {"lista_borrada", true}})}
            << 0 << "Borrado · quedan 40 fotos"
            << QStringList{"IMG_2.MOV ocupado", "Borrados 2 archivos. Quedan 40 fotos en el carrete."}
            << QStringList{listo} << true;
        // Same closing notice as the complete deletion, but the engine exits with 1. The detail
        // and the log line remain, as they come from the notice; the sentence telling the owner to
        // restart must not be heard.
        QTest::newRow("borrado que dice Listo pero falla: nada de Listo")
            << "borrarDeVerdad"
            << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 2}, {"siguen_ahi", 0}, {"quedan_en_carrete", 40}, {"lista_borrada", true}})}
            << 1 << "Borrado · quedan 40 fotos" << QStringList{"Borrados 2 archivos. Quedan 40 fotos en el carrete."}
            << QStringList{} << false;
        // A missing `lista_borrada` counts as false. Nothing is left behind here (`siguen_ahi` is
        // 0), yet the deletion is incomplete because the Fotos list was not removed. The outcome
        // is still true, since that follows the exit status.
        QTest::newRow("borrado sin lista_borrada")
            << "borrarDeVerdad" << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 2}, {"siguen_ahi", 0}, {"quedan_en_carrete", 5}})}
            << 0 << "Borrado incompleto" << QStringList{"Borrados 2 archivos. Quedan 5 fotos en el carrete."}
            << QStringList{"He borrado 2 archivos, pero 0 siguen ahí y no pude tirar la lista de la app Fotos.\n\n"
                           "Desbloquea el iPhone, cierra la app Fotos y prueba otra vez."}
            << true;
        // The other way to be incomplete: the list is gone but 2 files remain. The sentence then
        // drops the part about the list, so the two causes are worded separately.
        QTest::newRow("borrado con dos que siguen")
            << "borrarDeVerdad"
            << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 3}, {"siguen_ahi", 2}, {"quedan_en_carrete", 5}, {"lista_borrada", true}})}
            << 0 << "Borrado incompleto" << QStringList{"Borrados 3 archivos. Quedan 5 fotos en el carrete."}
            << QStringList{"He borrado 3 archivos, pero 2 siguen ahí.\n\nDesbloquea el iPhone, cierra la app Fotos y prueba otra vez."}
            << true;
        // Without `siguen_ahi` the number of files left is taken as 0, which gives the sentence
        // that says it was checked. This operation writes no log line, while the full deletion
        // logs its counts.
        QTest::newRow("borrar solo archivos, siguen_ahi ausente")
            << "borrar"
            << QJsonArray{aviso({{"tipo", "total"}, {"n", 4}}), aviso({{"tipo", "progreso"}, {"hechos", 2}, {"copiados", 2}}),
                          aviso({{"tipo", "fin"}, {"borrados", 4}})}
            << 0 << "4 archivos borrados del iPhone" << QStringList{}
            << QStringList{"Borrados 4 archivos del carrete. Comprobado: ya no están.\n\nLa app Fotos del iPhone puede seguir "
                           "enseñándolas un rato: son entradas viejas de su lista. Para que desaparezcan del todo hay que "
                           "borrarlas desde la propia app Fotos del teléfono."}
            << true;
        QTest::newRow("borrar solo archivos, uno sigue")
            << "borrar" << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 3}, {"siguen_ahi", 1}})} << 0
            << "3 borradas, pero 1 sigue ahí" << QStringList{}
            << QStringList{"He borrado 3, pero 1 sigue en el iPhone. Puede que esté en uso: desbloquéalo y prueba otra "
                           "vez."}
            << true;

        // One of each: the words agree with the number.
        QTest::newRow("copia de una") << "copiar" << QJsonArray{aviso({{"tipo", "fin"}, {"copiados", 1}})} << 0
                                      << "1 archivo copiado" << QStringList{}
                                      << QStringList{"Copiado 1 archivo al ordenador."} << true;
        // The number left drives the grammar in three places: `queda 1 foto` in the detail, the
        // log line, and `la 1 foto que queda` in the summary.
        QTest::newRow("borrado de uno, queda una")
            << "borrarDeVerdad"
            << QJsonArray{aviso({{"tipo", "fin"},
                                 {"borrados", 1},
                                 {"siguen_ahi", 0},
                                 {"quedan_en_carrete", 1},
                                 {"lista_borrada", true}})}
            << 0 << "Borrado · queda 1 foto" << QStringList{"Borrado 1 archivo. Queda 1 foto en el carrete."}
            << QStringList{"Listo. He borrado lo que marcaste y he tirado la lista de la app Fotos.\n\n👉 REINICIA EL "
                           "IPHONE. "
                           "Al arrancar, la app Fotos se reconstruye con la 1 foto que queda; lo borrado no vuelve."}
            << true;
        // The two numbers agree with their own words independently: 1 deleted and 1 left are
        // singular while the 5 photos that remain are plural, all in the same run.
        QTest::newRow("borrado de uno que sigue")
            << "borrarDeVerdad"
            << QJsonArray{aviso({{"tipo", "fin"},
                                 {"borrados", 1},
                                 {"siguen_ahi", 1},
                                 {"quedan_en_carrete", 5},
                                 {"lista_borrada", true}})}
            << 0 << "Borrado incompleto" << QStringList{"Borrado 1 archivo. Quedan 5 fotos en el carrete."}
            << QStringList{"He borrado 1 archivo, pero 1 sigue ahí.\n\nDesbloquea el iPhone, cierra la app Fotos y "
                           "prueba otra vez."}
            << true;
        // The singular reaches the second paragraph as well: `enseñándola`, `una entrada vieja`,
        // `borrarla`. Changing the plural text means changing this one with it.
        QTest::newRow("borrar un archivo solo") << "borrar" << QJsonArray{aviso({{"tipo", "fin"}, {"borrados", 1}})}
                                                << 0 << "1 archivo borrado del iPhone" << QStringList{}
                                                << QStringList{"Borrado 1 archivo del carrete. Comprobado: ya no "
                                                               "está.\n\nLa app Fotos del iPhone puede seguir "
                                                               "enseñándola un rato: es una entrada vieja de su lista. "
                                                               "Para que desaparezca del todo hay que "
                                                               "borrarla desde la propia app Fotos del teléfono."}
                                                << true;
    }

    void elegidas()
    {
        QFETCH(QString, operacion);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QString, detalle);
        QFETCH(QStringList, registro);
        QFETCH(QStringList, resumenes);
        QFETCH(bool, bien);

        // Spaces and a letter outside ASCII are here on purpose: the path must come back from the
        // list file unchanged, which fails if the file is written and read in different encodings
        // or split on blanks.
        const QStringList rutas{QStringLiteral("/DCIM/100APPLE/IMG_1.HEIC"), QStringLiteral("/DCIM/100APPLE/IMG_1.MOV"),
                                QStringLiteral("/DCIM/101APPLE/Ñu con espacios.JPG")};
        const QString destino = banco->raiz() + QStringLiteral("/Fotos");
        // A list and not a flag, so that a summary delivered twice fails the comparison as surely
        // as one that is missing.
        QStringList oidos;
        auto resumen = [&oidos](const QString &t) { oidos << t; };
        // The operation is passed as a lambda because the script and exit status have to be set
        // before it starts. Its bool result is what `empezo` is checked for.
        const C c = C::jugar(*banco, *tarea, pasos, estado, [&] {
            if (operacion == QLatin1String("copiar"))
                return tarea->copiarElegidas(kUdid, rutas, destino, resumen);
            if (operacion == QLatin1String("borrarDeVerdad"))
                return tarea->borrarElegidasDeVerdad(kUdid, rutas, resumen);
            return tarea->borrarElegidas(kUdid, rutas, resumen);
        });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);

        const QString sub = operacion == QLatin1String("copiar")           ? QStringLiteral("copiar-elegidas")
                            : operacion == QLatin1String("borrarDeVerdad") ? QStringLiteral("borrar-elegidas-de-verdad")
                                                                           : QStringLiteral("borrar-elegidas");
        // `value(n)` gives an empty string when the argument is absent, so a short command line
        // fails as a readable comparison and does not stop the program on a bad index.
        QCOMPARE(c.argv.value(0), sub);
        QCOMPARE(c.argv.value(1), kUdid);
        QCOMPARE(QFileInfo(c.argv.value(2)).fileName(), QStringLiteral("zurano-elegidas.txt"));
        // The slash is added so that a sibling folder whose name merely begins like the private
        // one does not pass the check.
        QVERIFY2(c.argv.value(2).startsWith(Entorno::temporalPrivado() + QLatin1Char('/')), qPrintable(c.argv.value(2)));
        // Subcommand, iPhone and list file make 3; a copy adds its destination as the fourth.
        QCOMPARE(c.argv.size(), operacion == QLatin1String("copiar") ? 4 : 3);
        if (operacion == QLatin1String("copiar")) {
            QCOMPARE(c.argv.value(3), destino);
            QCOMPARE(c.carpeta, std::optional<QString>(destino));
            QCOMPARE(c.titulo, QStringLiteral("Copiando lo que has marcado"));
        } else {
            QCOMPARE(c.titulo, QStringLiteral("Borrando lo que has marcado"));
        }
        // Only the full deletion carries the confirmation. The others must leave it unset, which
        // `nullopt` tells apart from an empty value.
        QCOMPARE(c.confirmado,
                 operacion == QLatin1String("borrarDeVerdad") ? std::optional<QString>(QStringLiteral("SI")) : std::nullopt);
        QCOMPARE(listaVista(), rutas);
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.registro, registro);
        QCOMPARE(oidos, resumenes);
        // The outcome is optional: a run that never settled it would differ from both true and
        // false.
        QCOMPARE(c.bien, std::optional<bool>(bien));
        // The list goes with its run.
        QTRY_COMPARE(listasQueQuedan(), QStringList{});
    }

    void listaDeUnaCorridaNoPisaLaDeOtra()
    {
        // The first run hangs on to its list while the second writes its own.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"dormir", 30}}}}}});
        // The empty braces are an empty summary callback: the run must start without anybody to
        // tell.
        QVERIFY(tarea->borrarElegidas(kUdid, {QStringLiteral("/DCIM/A.JPG")}, {}));
        const auto otra = Tarea::apuntarRutas({QStringLiteral("/DCIM/B.JPG")});
        QVERIFY(otra);
        // The engine's record is what gives the path of the first list, so the test waits until
        // the call has been written down.
        QTRY_COMPARE(banco->llamadas(QStringLiteral("motor")).size(), 1);
        const QString primera = textos(banco->llamadas(QStringLiteral("motor")).first().value("argv").toArray()).value(2);
        QVERIFY(primera != otra->ruta());
        QFile f(primera);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A single path is written with no line end after it, so the comparison is exact to the
        // byte.
        QCOMPARE(f.readAll(), QByteArray("/DCIM/A.JPG"));
        tarea->cancelar();
        // Cancelling ends the first run and its list goes with it. The second list belongs to
        // `otra`, still alive in this scope, so it must remain; removing by the shared file name
        // or clearing the whole folder would break the last check.
        QTRY_VERIFY(!QFileInfo::exists(primera));
        QVERIFY(QFileInfo::exists(otra->ruta()));
    }

    void listaQueNoSePuedeEscribir_data()
    {
        QTest::addColumn<bool>("carpetaRota");
        QTest::addColumn<QStringList>("rutas");
        QTest::addColumn<QString>("motivo");
        const QString disco = QStringLiteral("No pude escribir la lista de lo que has marcado, así que no he "
                                             "empezado. Mira si queda sitio en el disco.");
        // What stops the writing is a plain file standing where a parent folder should be, set up
        // in the test body. That fails whatever rights the user running the tests has.
        QTest::newRow("carpeta temporal sin permiso") << true << QStringList{QStringLiteral("/DCIM/A.JPG")} << disco;
        // Not the disk: the name itself cannot go in a list of one path a line.
        QTest::newRow("una ruta con salto de línea")
            << false << QStringList{QStringLiteral("/DCIM/A.JPG"), QStringLiteral("/DCIM/B.JPG\n/DCIM/C.JPG")}
            << Tarea::kNombreConSalto;
        // A carriage return alone is refused too, even at the end of the only path. In the row
        // above one bad path among two is enough to refuse the whole list: `A.JPG` is not copied
        // on its own.
        QTest::newRow("una ruta con retorno de carro")
            << false << QStringList{QStringLiteral("/DCIM/B.JPG\r")} << Tarea::kNombreConSalto;
    }

    void listaQueNoSePuedeEscribir()
    {
        QFETCH(bool, carpetaRota);
        QFETCH(QStringList, rutas);
        QFETCH(QString, motivo);
        if (carpetaRota) {
            // A file where the folder should be: nothing can be made inside it.
            const QString falsa = banco->raiz() + QStringLiteral("/no-es-carpeta");
            banco->escribirFichero(falsa, "x");
            Entorno::ponerTemporalPrivado(falsa + QStringLiteral("/dentro"));
        }
        bool oido = false;
        // The script would end well if it were run, so a false outcome and zero calls can only
        // come from the refusal before the engine starts.
        const C c = C::jugar(*banco, *tarea, {aviso({{"tipo", "fin"}, {"copiados", 1}})}, 0, [&] {
            return tarea->copiarElegidas(kUdid, rutas, banco->raiz(), [&oido](const QString &) { oido = true; });
        });
        QVERIFY(!c.empezo);
        QCOMPARE(c.llamadas, 0);
        QCOMPARE(c.bien, std::optional<bool>(false));
        // A refused list still leaves a title, a false outcome and one log line, so the window has
        // something to show. Compare `ocupadaNoEscribeNiToca`, where the title belongs to the run
        // in progress and must stay.
        QCOMPARE(c.titulo, QStringLiteral("Copiando lo que has marcado"));
        QCOMPARE(c.registro, QStringList{motivo});
        QVERIFY(!oido);
    }

    void ocupadaNoEscribeNiToca()
    {
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"dormir", 30}}}}}});
        QVERIFY(tarea->listarCarrete(kUdid, banco->raiz(), {}));
        // Makes sure the listing is really under way in the engine before the second operation is
        // tried.
        QTRY_COMPARE(banco->llamadas(QStringLiteral("motor")).size(), 1);
        QVERIFY(!tarea->borrarElegidasDeVerdad(kUdid, {QStringLiteral("/DCIM/A.JPG")}, {}));
        QCOMPARE(tarea->titulo(), QStringLiteral("Leyendo el carrete"));
        QCOMPARE(tarea->registro(), QStringList{Tarea::kYaHayAlgo});
        // Checked at once, without polling: the refused deletion must not write a list even for a
        // moment, and a listing uses none of its own.
        QCOMPARE(listasQueQuedan(), QStringList{});
        tarea->cancelar();
    }

    void listar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QList<int>>("entregas");   // files in each hand-over

        // Three entries go in and two come out: the one without `ruta` is dropped without spoiling
        // the rest.
        QTest::newRow("en la línea")
            << QJsonArray{aviso({{"tipo", "carrete"},
                                 {"lista", QJsonArray{QJsonObject{{"ruta", "/D/A.HEIC"}, {"nombre", "A.HEIC"}},
                                                      QJsonObject{{"nombre", "sin ruta"}},
                                                      QJsonObject{{"ruta", "/D/A.MOV"}, {"nombre", "A.MOV"}, {"tipo", "video"}}}}})}
            << "2 archivos en el carrete" << QList<int>{2};
        QTest::newRow("en un fichero de datos") << QJsonArray{C::conFichero(
            QStringLiteral("carrete"), {{"lista", QJsonArray{QJsonObject{{"ruta", "/D/B.JPG"}, {"nombre", "B.JPG"}}}}})}
                                                << "1 archivo en el carrete" << QList<int>{1};
        // An empty roll is still an answer: the callback is called once with 0 files, hence `{0}`.
        // The next row expects `{}`, no call at all.
        QTest::newRow("vacía") << QJsonArray{aviso({{"tipo", "carrete"}, {"lista", QJsonArray{}}})}
                               << "0 archivos en el carrete" << QList<int>{0};
        // A `lista` that is not an array, a line of broken JSON and a notice with no `lista` are
        // all passed over. The detail stays at its starting text because nothing replaced it.
        QTest::newRow("lista que no vale, y líneas rotas")
            << QJsonArray{aviso({{"tipo", "carrete"}, {"lista", "no"}}), C::linea(QStringLiteral("{\"tipo\":")),
                          aviso({{"tipo", "carrete"}})}
            << "Conectando con el iPhone…" << QList<int>{};
    }

    void listar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(QString, detalle);
        QFETCH(QList<int>, entregas);
        QList<int> oidas;
        const QString carpeta = banco->raiz() + QStringLiteral("/Fotos");
        const C c = C::jugar(*banco, *tarea, pasos, 0, [&] {
            return tarea->listarCarrete(kUdid, carpeta, [&oidas](const QList<FotoDelCarrete> &f) { oidas << int(f.size()); });
        });
        QVERIFY(c.acabo);
        // The inner parentheses keep the macro from splitting the braces at their commas. There
        // are only three arguments here, and the third is the folder, not a list file.
        QCOMPARE(c.argv, (QStringList{QStringLiteral("listar-carrete"), kUdid, carpeta}));
        QCOMPARE(c.titulo, QStringLiteral("Leyendo el carrete"));
        QCOMPARE(c.confirmado, std::nullopt);
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(oidas, entregas);
    }
};

QTEST_GUILESS_MAIN(PruebaTareaCarrete)
#include "tst_tareacarrete.moc"
